// lakereport in the browser: the page's entry points. The page (page.js)
// builds the form from form_table_json, hands in the two input files before
// each handler that opens them, and runs the core's handlers through these
// functions; the handlers reach the page through PageWindow and the
// Environment made here.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/system/lakereport.h"
#include "web/form_json.h"
#include "web/page_folder.h"
#include "web/page_window.h"

namespace {

using namespace lakereport;

EM_ASYNC_JS(char*, page_write_report, (const char* name, const char* bytes, std::size_t size), {
  const failure = await lakereportPage.writeReport(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
  return failure === null ? 0 : allocateUTF8(failure);
});

// Hands the report to the page, which saves it; a failure the page names
// becomes the error that ends the command.
void write_report_in_page(const std::string& file, std::string_view bytes, const std::vector<std::string>&) {
  char* failure = page_write_report(file.c_str(), bytes.data(), bytes.size());
  if (failure == nullptr) return;
  const std::string text(failure);
  std::free(failure);
  throw std::runtime_error(text);
}

struct Page {
  WorkingData data;
  std::shared_ptr<web::PageFolder> folder = std::make_shared<web::PageFolder>();
  // Made in page_start: a default Environment would bring in the writer of
  // report files, which the page has no use for.
  std::optional<Environment> environment;
  std::unique_ptr<web::PageWindow> window;
};

Page& page() {
  static Page instance;
  return instance;
}

template <typename Handler>
void run_handler(Handler&& handler) {
  Page& p = page();
  run_guarded(*p.window, [&] { handler(p); });
  p.window->apply_captions();
}

}  // namespace

extern "C" {

/// Sets up the working data and the environment. `page_file` names the
/// page's file, from which the application title is made as from an
/// executable's path; `seed_fixed` non-zero seeds every create command with
/// `seed` instead of the clock.
EMSCRIPTEN_KEEPALIVE void page_start(const char* page_file, std::uint32_t seed, int seed_fixed) {
  Page& p = page();
  std::function<std::uint32_t()> clock = utc_milliseconds_since_midnight;
  if (seed_fixed != 0) clock = [seed] { return seed; };
  p.environment.emplace(Environment{p.folder, std::move(clock), write_report_in_page, nullptr});
  p.window = std::make_unique<web::PageWindow>(application_title(page_file));
}

/// The form's table as JSON, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* page_form_table() {
  static std::string json;
  json = web::form_table_json();
  return json.c_str();
}

/// Room for `size` bytes of an input file, for page_set_input.
EMSCRIPTEN_KEEPALIVE char* page_input_buffer(std::size_t size) {
  return static_cast<char*>(std::malloc(size == 0 ? 1 : size));
}

/// The bytes of input file `name` as the page read them; takes `bytes`,
/// which came from page_input_buffer.
EMSCRIPTEN_KEEPALIVE void page_set_input(const char* name, char* bytes, std::size_t size) {
  page().folder->set_file(name, std::string(bytes, size));
  std::free(bytes);
}

/// Input file `name` could not be read: opening it fails with `code`.
EMSCRIPTEN_KEEPALIVE void page_set_input_failure(const char* name, int code) {
  page().folder->set_failure(name, code);
}

EMSCRIPTEN_KEEPALIVE void page_form_create() {
  run_handler([](Page& p) { FormCreate(p.data, *p.environment, *p.window); });
}

EMSCRIPTEN_KEEPALIVE void page_combo_box1_change() {
  run_handler([](Page& p) { ComboBox1Change(p.data, *p.window); });
}

EMSCRIPTEN_KEEPALIVE void page_button1_click() {
  run_handler([](Page& p) { Button1Click(p.data, *p.environment, *p.window); });
}

}  // extern "C"
