// The few window operations the handlers use. The Qt window, the page, the
// batch command, the checker's loading of the list and the test double each
// implement them, so the same handlers run against all of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/file_errors.h"

namespace lakereport {

/// The controls whose captions the handlers set.
enum class Caption { Panel6, Label5, Label6, Label7 };

/// What one of the program's own messages means for the handler that shows it.
enum class MessageKind {
  kStop,    // the handler ends with it
  kNotice,  // the handler goes on: the user is only told something
};

class Window {
 public:
  virtual ~Window() = default;

  /// ComboBox1's selected item index, counted from 0; -1 when none is selected.
  virtual int combo_item_index() = 0;
  /// Appends an item to ComboBox1's list. May raise "Unable to insert a line".
  virtual void append_combo_item(const std::string& text) = 0;
  /// Sets the caption of a panel or label to the given bytes.
  virtual void set_caption(Caption control, const std::string& text) = 0;
  /// Makes Label5 visible.
  virtual void show_label5() = 0;
  /// Runs SaveDialog1: the confirmed file name, or nothing when cancelled.
  virtual std::optional<std::string> execute_save_dialog() = 0;
  /// The simple message box with one of the program's own messages;
  /// `place` names the file (and line) the message is about, where known.
  virtual void show_message(const std::string& text, const FilePlace& place, MessageKind kind) = 0;
  /// The error report of an error that ended a handler; `text` already
  /// follows the full-stop rule.
  virtual void show_error_report(const std::string& text, const FilePlace& place) = 0;
};

/// The error report's text for an error message: a full stop is appended
/// when the message is not empty and its last byte sorts after ".".
std::string error_report_text(std::string_view message);

/// The application title from the executable's path: without its folder and
/// without everything from the first full stop on, the first byte unchanged
/// and all others in lower case ("C:\\BIN\\ABC.EXE" and "/usr/bin/ABC" give "Abc").
std::string application_title(std::string_view executable_path);

/// Shows the error that is being handled by the error report of `window`.
/// Call it only inside a catch block.
void report_escaped_error(Window& window);

/// Runs a handler; an error that escapes it is shown by the error report of
/// `window`, and the handler's state stays as the handler left it.
template <typename Handler>
void run_guarded(Window& window, Handler&& handler) {
  try {
    handler();
  } catch (...) {
    report_escaped_error(window);
  }
}

}  // namespace lakereport
