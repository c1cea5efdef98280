#include "core/system/window.h"

#include <exception>
#include <new>

namespace lakereport {

std::string error_report_text(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

std::string application_title(std::string_view executable_path) {
  const auto slash = executable_path.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? executable_path : executable_path.substr(slash + 1);
  base = base.substr(0, base.find('.'));
  std::string title(base);
  for (std::size_t i = 1; i < title.size(); ++i) {
    const char c = title[i];
    if (c >= 'A' && c <= 'Z') title[i] = static_cast<char>(c - 'A' + 'a');
  }
  return title;
}

void report_escaped_error(Window& window) {
  try {
    throw;
  } catch (const RaisedError& e) {
    window.show_error_report(error_report_text(e.what()), e.place());
  } catch (const std::bad_alloc&) {
    window.show_error_report(error_report_text("Out of memory"), {});
  } catch (const std::exception& e) {
    window.show_error_report(error_report_text(e.what()), {});
  } catch (...) {
    window.show_error_report(error_report_text("Unknown error"), {});
  }
}

}  // namespace lakereport
