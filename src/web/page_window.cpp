/*
 * Carries the core's window operations over to the page's JavaScript. Plain calls return at once,
 * while the save dialog and the message boxes suspend the C++ code until the page's promise
 * settles. Captions alone are held back: set_caption only stores the text, and apply_captions
 * sends it later, before a dialog or box opens or when it is called from outside.
 */
#include "web/page_window.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "core/display/display_text.h"

namespace {

// The page's side of each operation (page.js, the object `lakereportPage`).
// Texts go to the page as UTF-8 (display_utf8); a text that comes back is
// a string made with malloc, or null.

EM_JS(int, page_combo_index, (), { return lakereportPage.comboIndex(); });
EM_JS(int, page_append_item, (const char* text), { return lakereportPage.appendItem(UTF8ToString(text)); });
EM_JS(void, page_set_caption, (int control, const char* text),
      { lakereportPage.setCaption(control, UTF8ToString(text)); });
EM_JS(void, page_show_label5, (), { lakereportPage.showLabel5(); });

EM_ASYNC_JS(char*, page_save_dialog, (), {
  const name = await lakereportPage.saveDialog();
  return name === null ? 0 : allocateUTF8(name);
});
EM_ASYNC_JS(void, page_message_box, (const char* title, const char* text, int stop_icon), {
  await lakereportPage.messageBox(UTF8ToString(title), UTF8ToString(text), stop_icon !== 0);
});

std::string taken_text(char* text) {
  // Frees the page's string on return, and also when making the copy throws; text must not be
  // null.
  const std::unique_ptr<char, decltype(&std::free)> owner(text, &std::free);
  return std::string(text);
}

}  // namespace

namespace lakereport::web {

int PageWindow::combo_item_index() { return page_combo_index(); }

void PageWindow::append_combo_item(const std::string& text) {
  if (page_append_item(display_utf8(text).c_str()) == 0) throw std::runtime_error("Unable to insert a line");
}

void PageWindow::set_caption(Caption control, const std::string& text) {
  pending_captions_[static_cast<std::size_t>(control)] = text;
}

void PageWindow::apply_captions() {
  for (std::size_t i = 0; i < pending_captions_.size(); ++i) {
    // An empty slot means unchanged since the last call; a caption set to an empty text still
    // holds a value and is sent.
    if (!pending_captions_[i]) continue;
    page_set_caption(static_cast<int>(i), display_utf8(*pending_captions_[i]).c_str());
    pending_captions_[i].reset();
  }
}

void PageWindow::show_label5() { page_show_label5(); }

std::optional<std::string> PageWindow::execute_save_dialog() {
  // The captions must be sent first, or the user would see old ones behind the dialog while the
  // handler waits.
  apply_captions();
  char* name = page_save_dialog();
  if (name == nullptr) return std::nullopt;
  return taken_text(name);
}

void PageWindow::show_message(const std::string& text, const FilePlace&, MessageKind) {
  apply_captions();
  page_message_box(title_.c_str(), display_utf8(text).c_str(), 0);
}

void PageWindow::show_error_report(const std::string& text, const FilePlace&) {
  apply_captions();
  page_message_box(title_.c_str(), display_utf8(text).c_str(), 1);
}

}  // namespace lakereport::web
