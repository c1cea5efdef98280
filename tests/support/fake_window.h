// The test double of the window, shared by the tests and the fuzz targets:
// records what the handlers do to it and answers the save dialog from a
// queue.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/system/lakereport.h"

namespace lakereport::testing {

class FakeWindow : public Window {
 public:
  int item_index = -1;
  std::vector<std::string> items;
  std::map<Caption, std::string> captions{{Caption::Panel6, "name of lake"},
                                          {Caption::Label5, "Label5"},
                                          {Caption::Label6, "0"},
                                          {Caption::Label7, "0"}};
  std::vector<std::pair<Caption, std::string>> caption_log;  // every caption set, in order
  bool label5_visible = false;
  std::vector<std::string> messages;
  std::vector<FilePlace> message_places;
  std::vector<MessageKind> message_kinds;
  std::vector<std::string> error_reports;
  std::vector<FilePlace> error_places;
  std::deque<std::optional<std::string>> dialog_answers;  // nullopt: cancel
  int dialogs_shown = 0;
  int refuse_items_after = -1;  // >= 0: append fails once that many items are in the list
  std::function<void(Caption, const std::string&)> on_caption;  // sees every caption as it is set

  int combo_item_index() override { return item_index; }
  void append_combo_item(const std::string& text) override {
    if (refuse_items_after >= 0 && static_cast<int>(items.size()) >= refuse_items_after)
      throw std::runtime_error("Unable to insert a line");
    items.push_back(text);
  }
  void set_caption(Caption control, const std::string& text) override {
    if (on_caption) on_caption(control, text);
    captions[control] = text;
    caption_log.emplace_back(control, text);
  }
  void show_label5() override { label5_visible = true; }
  std::optional<std::string> execute_save_dialog() override {
    ++dialogs_shown;
    if (dialog_answers.empty()) return std::nullopt;
    auto answer = dialog_answers.front();
    dialog_answers.pop_front();
    return answer;
  }
  void show_message(const std::string& text, const FilePlace& place, MessageKind kind) override {
    messages.push_back(text);
    message_places.push_back(place);
    message_kinds.push_back(kind);
  }
  void show_error_report(const std::string& text, const FilePlace& place) override {
    error_reports.push_back(text);
    error_places.push_back(place);
  }
};

}  // namespace lakereport::testing
