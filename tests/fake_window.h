// A test double of the window: records what the handlers do to it and
// answers the save dialog from a queue.
#pragma once

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lakereport.h"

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
  std::vector<std::string> error_reports;
  std::vector<FilePlace> error_places;
  std::deque<std::optional<std::string>> dialog_answers;  // nullopt: cancel
  int dialogs_shown = 0;
  int refuse_items_after = -1;  // >= 0: append fails once that many items are in the list

  int combo_item_index() override { return item_index; }
  void append_combo_item(const std::string& text) override {
    if (refuse_items_after >= 0 && static_cast<int>(items.size()) >= refuse_items_after)
      throw std::runtime_error("Unable to insert a line");
    items.push_back(text);
  }
  void set_caption(Caption control, const std::string& text) override {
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
  void show_message(const std::string& text, const FilePlace& place) override {
    messages.push_back(text);
    message_places.push_back(place);
  }
  void show_error_report(const std::string& text, const FilePlace& place) override {
    error_reports.push_back(text);
    error_places.push_back(place);
  }
};

/// Serves its bytes up to `fail_from` (the end of the bytes when not given);
/// a read from there on fails with EIO, as a disk with a bad sector there
/// would.
class FailingSource : public ByteSource {
 public:
  explicit FailingSource(std::string bytes, std::size_t fail_from = std::string::npos)
      : bytes_(std::move(bytes)), fail_from_(std::min(fail_from, bytes_.size())) {}
  long read_at(char* dst, std::size_t n, std::uint64_t offset) override {
    if (offset >= fail_from_) return -EIO;
    const std::size_t take = std::min(n, fail_from_ - static_cast<std::size_t>(offset));
    std::copy_n(bytes_.data() + offset, take, dst);
    return static_cast<long>(take);
  }

 private:
  std::string bytes_;
  std::size_t fail_from_;
};

/// Hands out its bytes in pieces of at most `piece` bytes a read.
class PiecewiseSource : public ByteSource {
 public:
  PiecewiseSource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  long read_at(char* dst, std::size_t n, std::uint64_t offset) override {
    const std::size_t from = std::min(bytes_.size(), static_cast<std::size_t>(offset));
    const std::size_t take = std::min({n, piece_, bytes_.size() - from});
    std::copy_n(bytes_.data() + from, take, dst);
    return static_cast<long>(take);
  }

 private:
  std::string bytes_;
  std::size_t piece_;
};

/// A data folder whose files are served from memory; a missing name is
/// "File not found", a name mapped to an error code fails with that code,
/// and a name in `failing` serves its bytes and then fails with EIO.
class MemoryFolder : public DataFolder {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, int> failures;
  std::map<std::string, std::string> failing;
  std::map<std::string, std::size_t> failing_from;  // where a file in `failing` fails, when not at its end
  int open(const std::string& name, std::unique_ptr<ByteSource>& out) const override {
    if (auto f = failures.find(name); f != failures.end()) return f->second;
    if (auto f = failing.find(name); f != failing.end()) {
      const auto from = failing_from.find(name);
      out = std::make_unique<FailingSource>(f->second, from == failing_from.end() ? std::string::npos : from->second);
      return kOk;
    }
    auto it = files.find(name);
    if (it == files.end()) return kFileNotFound;
    out = memory_source(it->second);
    return kOk;
  }
};

/// Working data that read from the given in-memory files.
inline WorkingData data_with(std::shared_ptr<MemoryFolder> folder) {
  WorkingData data;
  data.folder = std::move(folder);
  data.seed_clock = [] { return 0U; };
  return data;
}

}  // namespace lakereport::testing
