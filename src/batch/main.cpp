// lakereport-batch: the create command without a window, for scripts and
// servers. It runs the same handlers as the window; the options answer what
// the window would ask (the lake chosen, the output file) and every message
// goes to standard error.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/check_command.h"
#include "batch/plot.h"
#include "batch/plot_module.h"
#include "batch/terminal_text.h"
#include "core/block_curve.h"
#include "core/lakereport.h"
#include "core/own_descriptors.h"
#include "core/report_file.h"

namespace lakereport {
namespace {

constexpr const char* kProgram = "lakereport-batch";

constexpr const char* kSynopsis = R"(Usage:
  lakereport-batch [--dir DIR] --lake N [--seed S] [--out FILE] [--plot PICTURE]
  lakereport-batch [--dir DIR] --all [--seed S] --out-dir DIR [--plot-format svg|png|pdf]
  lakereport-batch [--dir DIR] --check [--lake N]
  lakereport-batch --help | --version)";

constexpr const char* kDescription = R"(Writes the twenty-row report of one lake, or of every lake, as the lakereport window does.

Files (read from DIR, by default the current directory):
  lakes.lst   the lake list, one name a line; line N names lake N
  lake.dat    the database: after the N-th line that begins with "****" comes
              the block of lake N, rows of level, volume and area up to an end
              row whose level is negative
Lines end with CR LF. The report has 22 lines with CR LF after each.

--check writes no report: it reads both files as the create command does and
lists every problem of every lake (or of lake N) on standard output, one line
each in file order, then a summary. An error would end the create command of
its lake; a warning lets the report be written but makes it suspect (levels
out of order, volume or area against the level, negative values, a row spread
over lines, blocks beyond the list, long names). For example:
  lake.dat:10: warning: the row is spread over 2 lines
  lake.dat:18: error: "12,5" is not a volume: Invalid numeric input
  1 error, 1 warning in 4 lakes

The picture (--plot, --plot-format) shows the block's area-capacity curves:
level (m) up, volume (mln. m^3) on the lower scale, area (thousand m^2) on
the upper one, with the report's twenty rows marked.)";

constexpr const char* kExitStatus = R"(Exit status:
  0  every report asked for was written (--check: no error was found)
  1  a lake's command ended with a message or an error (nothing written for it;
     --check: an error was found)
  2  usage error)";

// The window's operations answered from the command line. Everything the
// window would show goes to standard error as "file:line: message".
class BatchWindow : public Window {
 public:
  explicit BatchWindow(const DataFolder& folder) : folder_(folder) {}

  int item_index = -1;
  std::string report_file;
  int items = 0;
  bool failed = false;  // a message or an error report was shown

  int combo_item_index() override { return item_index; }
  void append_combo_item(const std::string&) override { ++items; }
  void set_caption(Caption, const std::string&) override {}
  void show_label5() override {}
  bool saving = false;  // the dialog has been answered: the report is being written
  // Where the window would ask for the report's file, the picture of the
  // block is written first: a picture that cannot be written ends the
  // command as a report would, before its report is written.
  std::function<void()> before_report;

  std::optional<std::string> execute_save_dialog() override {
    if (before_report) before_report();
    saving = true;
    return report_file;
  }
  void show_message(const std::string& text, const FilePlace& place, MessageKind kind) override {
    if (kind != MessageKind::kNotice) failed = true;
    print(text, place);
  }
  void show_error_report(const std::string& text, const FilePlace& place) override {
    failed = true;
    print(text, place);
  }

 private:
  void print(const std::string& text, const FilePlace& place) const {
    std::string line;
    if (place.file.empty()) {
      line = std::string(kProgram) + ": ";
    } else {
      // Input files are named as opened; a report file is named as given,
      // also when it has the name of an input file.
      const bool report = saving && place.file == report_file;
      const bool input = !report && (place.file == "lakes.lst" || place.file == "lake.dat");
      line = (input ? folder_.path_of(place.file) : place.file);
      if (place.line > 0) line += ":" + std::to_string(place.line);
      line += ": ";
    }
    line += text;
    print_error_line(line);
  }

  const DataFolder& folder_;
};

// The help text opens with the synopsis, which is the usage: CLI11's own
// one-line usage would only repeat it.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override { return {}; }
};

// An option's number: decimal digits alone, from `low` to `high`. Leading
// zeros count for nothing ("010" is ten, not an octal eight); a sign, a blank,
// "0x" or an exponent is refused with one line that says what is accepted.
// The value is passed on without its leading zeros.
CLI::Validator decimal_number(std::uint64_t low, std::uint64_t high, const std::string& what) {
  const std::string accepted = what + " from " + std::to_string(low) + " to " + std::to_string(high);
  return CLI::Validator(
      [low, high, accepted](std::string& text) -> std::string {
        const std::string refusal = "\"" + text + "\" is not " + accepted;
        if (text.empty()) return refusal;
        const std::size_t first = text.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : text.substr(first);
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc{} || end != digits.data() + digits.size() || value < low || value > high) return refusal;
        text = digits;
        return {};
      },
      accepted);
}

struct Options {
  std::string dir;
  int lake = 0;
  bool all = false;
  bool check = false;
  std::optional<std::uint64_t> seed;
  std::string out = "-";
  std::string out_dir;
  std::string plot;
  std::string plot_format;
};

// A picture of the block to write beside the report.
struct Picture {
  std::string path;
  PictureFormat format;
};

// How messages name the report's file when it is standard output.
constexpr const char* kStandardOutputName = "/dev/stdout";

// The report of --out -: written to standard output as it was set up (a
// report sent to a file with ">>" is appended to it), never over an input file.
void write_report_to_standard_output(const std::string& name, std::string_view bytes,
                                     const std::vector<std::string>& inputs) {
  write_report_to_descriptor(STDOUT_FILENO, name, bytes, inputs);
}

std::string lake_file_name(int lake) {
  char name[32];
  std::snprintf(name, sizeof name, "lake-%03d.txt", lake);
  return name;
}

// One create command for `lake`, its report going to `file` and, when asked
// for, the picture of its block to `picture` (written first). True when
// both were written.
bool create_report(WorkingData& data, Environment& environment, BatchWindow& window, int lake,
                   const std::string& file, const std::optional<Picture>& picture = std::nullopt) {
  window.failed = false;
  window.saving = false;
  window.item_index = lake - 1;
  window.report_file = file;
  BlockCurve curve;
  if (picture) {
    environment.row_observer = &curve;
    window.before_report = [&] { write_block_picture(picture->path, picture->format, data, curve); };
  }
  run_guarded(window, [&] { ComboBox1Change(data, window); });
  run_guarded(window, [&] { Button1Click(data, environment, window); });
  environment.row_observer = nullptr;
  window.before_report = nullptr;
  return !window.failed;
}

int run(const Options& options) {
  WorkingData data;
  Environment environment;
  environment.folder = std::make_shared<DataFolder>(options.dir);
  if (options.seed) {
    const auto seed = static_cast<std::uint32_t>(*options.seed);
    environment.seed_clock = [seed] { return seed; };
  }
  const bool to_standard_output = !options.all && options.out == "-";
  if (to_standard_output) environment.write_report = write_report_to_standard_output;
  BatchWindow window(*environment.folder);
  run_guarded(window, [&] { FormCreate(data, environment, window); });
  if (window.failed) return 1;

  if (!options.all) {
    if (options.lake > window.items) {
      print_error_line(environment.folder->path_of("lakes.lst") + ": there is no lake " + std::to_string(options.lake) +
                       ": the list holds " + std::to_string(window.items) + (window.items == 1 ? " lake" : " lakes"));
      return 1;
    }
    const std::string file = to_standard_output ? kStandardOutputName : options.out;
    std::optional<Picture> picture;
    if (!options.plot.empty()) picture = Picture{options.plot, *picture_format_of(options.plot)};
    return create_report(data, environment, window, options.lake, file, picture) ? 0 : 1;
  }

  std::error_code error;
  std::filesystem::create_directories(options.out_dir, error);
  if (error) {
    print_error_line(options.out_dir + ": cannot create the folder: " + error.message());
    return 1;
  }
  bool all_written = true;
  const int lakes = window.items;
  for (int lake = 1; lake <= lakes; ++lake) {
    const std::filesystem::path file = std::filesystem::path(options.out_dir) / lake_file_name(lake);
    std::optional<Picture> picture;
    if (const auto format = picture_format_named(options.plot_format))
      picture = Picture{std::filesystem::path(file).replace_extension(picture_extension(*format)).string(), *format};
    if (!create_report(data, environment, window, lake, file.string(), picture)) {
      print_error_line(std::string(kProgram) + ": lake " + std::to_string(lake) + " skipped");
      all_written = false;
    }
  }
  return all_written ? 0 : 1;
}

// Whether `target` ("-" or a name of descriptor 1) is standard output while
// that was closed when the program started: then it is said, for `what` ("the
// report", "the findings"), and nothing is to be written.
bool standard_output_closed(bool output_open, const std::string& target, const char* what) {
  if (output_open || (target != "-" && descriptor_spelled(target) != 1)) return false;
  print_error_line(std::string(kProgram) + ": cannot write " + what + ": " + closed_descriptor_text(1));
  return true;
}

}  // namespace
}  // namespace lakereport

int main(int argc, char** argv) {
  using lakereport::Options;
  const bool output_open = lakereport::open_standard_descriptors();
  Options options;
  CLI::App app(std::string(lakereport::kSynopsis) + "\n\n" + lakereport::kDescription, lakereport::kProgram);
  app.formatter(std::make_shared<lakereport::HelpFormatter>());
  app.footer(lakereport::kExitStatus);
  app.set_version_flag("--version", std::string(lakereport::kProgram) + " " LAKEREPORT_VERSION);
  app.add_option("--dir", options.dir, "folder of lakes.lst and lake.dat (default: the current directory)")
      ->option_text("DIR");
  auto* lake = app.add_option("--lake", options.lake, "the lake on line N of lakes.lst (1 is the first)")
                   ->transform(lakereport::decimal_number(1, lakereport::kMaxLakes, "a lake number"))
                   ->option_text("N");
  auto* all = app.add_flag("--all", options.all, "one report for each lake of lakes.lst");
  auto* check = app.add_flag("--check", options.check, "check the files of every lake (or of lake N) and write no report");
  auto* seed = app.add_option("--seed", options.seed, "state of the random generator before the first draw (default: the clock)")
      ->transform(lakereport::decimal_number(0, 4294967295, "a seed"))
      ->option_text("S");
  auto* out = app.add_option("--out", options.out, "report file, - for standard output (the default)")
                  ->option_text("FILE");
  auto* out_dir =
      app.add_option("--out-dir", options.out_dir, "folder for lake-001.txt, lake-002.txt, ... (created when missing)")
          ->option_text("DIR");
  auto* plot = app.add_option("--plot", options.plot, "also a picture of the lake's block: FILE.svg, FILE.png or FILE.pdf")
                   ->option_text("PICTURE")
                   ->check(CLI::Validator(
                       [](const std::string& name) {
                         return lakereport::picture_format_of(name) ? std::string()
                                                                    : "the picture's name must end in .svg, .png or .pdf";
                       },
                       "", "picture name"));
  auto* plot_format =
      app.add_option("--plot-format", options.plot_format, "also a picture of each block: lake-001.svg, ... (or png, pdf)")
          ->option_text("svg|png|pdf")
          ->check(CLI::IsMember({"svg", "png", "pdf"}));
  lake->excludes(all);
  plot->needs(lake);
  plot_format->needs(all);
  out->excludes(all);
  out_dir->excludes(lake);
  all->needs(out_dir);
  check->excludes(all)->excludes(out)->excludes(out_dir)->excludes(seed)->excludes(plot);
  out_dir->needs(all);
  try {
    app.parse(argc, argv);
    if (!lake->count() && !all->count() && !check->count()) throw CLI::RequiredError("--lake, --all or --check");
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    lakereport::print_error_line(std::string(lakereport::kProgram) + ": " + e.what());
    std::cerr << lakereport::kSynopsis << "\nRun with --help for more.\n";
    return 2;
  }
  if (options.check) {
    if (lakereport::standard_output_closed(output_open, "-", "the findings")) return 1;
    return lakereport::run_check(lakereport::DataFolder(options.dir), options.lake, stdout);
  }
  if (!options.all && lakereport::standard_output_closed(output_open, options.out, "the report")) return 1;
  return lakereport::run(options);
}
