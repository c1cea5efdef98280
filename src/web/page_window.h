// The window operations over the page's controls. The controls, the boxes
// and the save dialog are the page's own (page.js); each operation calls
// the page, and the boxes and the save dialog wait for the user's answer
// while the handler that opened them stays where it is.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/system/window.h"

namespace lakereport::web {

class PageWindow : public Window {
 public:
  /// `title`: the application title, the caption of both boxes.
  explicit PageWindow(std::string title) : title_(std::move(title)) {}

  int combo_item_index() override;
  void append_combo_item(const std::string& text) override;
  void set_caption(Caption control, const std::string& text) override;
  void show_label5() override;
  std::optional<std::string> execute_save_dialog() override;
  void show_message(const std::string& text, const FilePlace& place, MessageKind kind) override;
  void show_error_report(const std::string& text, const FilePlace& place) override;

  /// Shows the captions set since the last call. A handler may set a
  /// caption millions of times (Label7 counts the rows thinned); only the
  /// last text can ever be seen, so the controls take it when the handler
  /// ends or a box opens.
  void apply_captions();

 private:
  std::string title_;
  std::array<std::optional<std::string>, 4> pending_captions_;  // by Caption
};

}  // namespace lakereport::web
