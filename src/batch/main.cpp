// lakereport-batch: the create command without a window, for scripts and
// servers. It runs the same handlers as the window; the options answer what
// the window would ask (the lake chosen, the output file) and every message
// goes to standard error.
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <variant>
#include <string>
#include <string_view>
#include <vector>

#include "batch/check_command.h"
#include "batch/check_json.h"
#include "batch/lake_choice.h"
#include "batch/level_table.h"
#include "batch/options.h"
#include "batch/outputs.h"
#include "batch/plot.h"
#include "batch/progress.h"
#include "batch/report_output.h"
#include "batch/run_summary.h"
#include "batch/terminal_text.h"
#include "core/base/own_descriptors.h"
#include "core/block/level_interpolation.h"
#include "core/curve/block_curve.h"
#include "core/display/exact_text.h"
#include "core/system/lakereport.h"

namespace lakereport {
namespace {

constexpr const char* kProgram = "lakereport-batch";

// The window's operations answered from the command line. Everything the
// window would show goes to standard error as "file:line: message".
class BatchWindow : public Window {
 public:
  explicit BatchWindow(const DataFolder& folder) : folder_(folder) {}

  int item_index = -1;
  std::string report_file;
  std::vector<std::string> names;  // the items of the list
  bool failed = false;  // a message or an error report was shown
  bool silent = false;  // messages are not printed

  int combo_item_index() override { return item_index; }
  void append_combo_item(const std::string& name) override { names.push_back(name); }
  ReportOutput* report_output = nullptr;  // told the rows read

  void set_caption(Caption caption, const std::string& text) override {
    if (caption == Caption::Label6 && report_output) report_output->set_rows_read(text);
  }
  void show_label5() override {}
  bool saving = false;  // the dialog has been answered: the report is being written

  std::optional<std::string> execute_save_dialog() override {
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
    if (silent) return;
    std::string line;
    if (place.file.empty()) {
      line = std::string(kProgram) + ": ";
    } else {
      // Input files are named as opened; a report file is named as given,
      // also when it has the name of an input file.
      const bool report = saving && place.file == report_file;
      const bool input = !report && (place.file == kLakesFile || place.file == kDatabaseFile);
      line = (input ? folder_.path_of(place.file) : place.file);
      if (place.line > 0) line += ":" + std::to_string(place.line);
      line += ": ";
    }
    line += text;
    print_error_line(line);
  }

  const DataFolder& folder_;
};

// How messages name the report's file when it is standard output.
constexpr const char* kStandardOutputName = "/dev/stdout";

// One create command for `lake`, its report going to `file` and, when asked
// for, the picture of its block to `picture`, as a pair written by the
// report writer of `outputs`. True when both were written.
bool create_report(WorkingData& data, Environment& environment, BatchWindow& window, int lake,
                   const std::string& file, LakeOutputs& outputs, const std::optional<Picture>& picture = std::nullopt) {
  window.failed = false;
  window.saving = false;
  window.item_index = lake - 1;
  window.report_file = file;
  outputs.picture = picture;
  outputs.curve.reset();
  if (picture) environment.row_observer = &outputs.curve.emplace();
  run_guarded(window, [&] { ComboBox1Change(data, window); });
  run_guarded(window, [&] { Button1Click(data, environment, window); });
  environment.row_observer = nullptr;
  outputs.curve.reset();
  return !window.failed;
}

// The lake list of `environment`'s folder, as FormCreate reads it into the
// window; its messages are printed unless `silent`. False when it ended
// with a message or an error.
bool read_lake_names(WorkingData& data, Environment& environment, BatchWindow& window, bool silent = false) {
  window.silent = silent;
  run_guarded(window, [&] { FormCreate(data, environment, window); });
  window.silent = false;
  return !window.failed;
}

// --check, with its progress line on a terminal.
int check(const Options& options) {
  ProgressCounts counts;
  const bool shown = ProgressLine::wanted(options.quiet);
  counts.count_blocks = shown;  // the lakes done, only where they are shown
  WorkingData data;
  Environment environment;
  environment.folder = std::make_shared<CountingFolder>(options.dir, counts);
  BatchWindow window(*environment.folder);
  int lake = options.lake;
  if (!options.lake_name.empty()) {
    if (!read_lake_names(data, environment, window)) return 1;
    lake = pick_lake(window.names, options.lake_name, environment.folder->path_of(kLakesFile));
    if (lake == 0) return 1;
  }
  if (shown && window.names.empty()) read_lake_names(data, environment, window, true);
  counts.bytes_read = 0;
  ProgressLine progress(counts, shown, true, lake != 0 ? lake : static_cast<long>(window.names.size()));
  // Findings written to the terminal that the progress line is on go
  // around it.
  std::FILE* out = progress.active() && isatty(STDOUT_FILENO) == 1 ? stream_around_status_line(STDOUT_FILENO) : nullptr;
  const int status = options.format == "json" ? run_check_json(*environment.folder, lake, out ? out : stdout)
                                              : run_check(*environment.folder, lake, out ? out : stdout);
  if (out) std::fclose(out);
  return status;
}

// --at, --table: instead of the report, the values at the levels asked for,
// read from lake `lake`'s whole block and written to `file` by `write`.
int write_level_table(WorkingData& data, Environment& environment, BatchWindow& window, int lake,
                      const std::string& file, const Options& options, const ReportWriter& write) {
  LevelInterpolation interpolation(options.levels);
  environment.row_observer = &interpolation;
  window.item_index = lake - 1;
  bool read = false;
  run_guarded(window, [&] { ComboBox1Change(data, window); });
  run_guarded(window, [&] { read = ReadLakeBlock(data, environment, window); });
  environment.row_observer = nullptr;
  if (!read || window.failed) return 1;
  const DataFolder& folder = *environment.folder;
  const std::string& name = window.names[static_cast<std::size_t>(lake) - 1];
  if (!interpolation.monotone()) {
    print_error_line(first_level_fault(folder, lake));
    return 1;
  }
  std::vector<LevelValues> values;
  for (std::size_t i = 0; i < options.levels.size(); ++i) {
    if (const auto v = interpolation.values()[i]) {
      values.push_back(*v);
      continue;
    }
    // A block of its end row alone has no range to name.
    std::string range = "which holds no data rows";
    if (interpolation.has_rows())
      range = "whose levels run from " + std::to_string(interpolation.lowest()) + " to " +
              std::to_string(interpolation.highest());
    print_error_line(std::string(kProgram) + ": " + lake_label(lake, name) + ": level " +
                     shortest_double_text(options.levels[i]) + " is outside its block, " + range);
    return 1;
  }
  const std::string bytes = level_table(values, *report_format_named(options.format), lake, name);
  window.saving = true;
  window.report_file = file;
  run_guarded(window, [&] { write(file, bytes, {folder.path_of(kLakesFile), folder.path_of(kDatabaseFile)}); });
  return window.failed ? 1 : 0;
}

int run(const Options& options) {
  WorkingData data;
  Environment environment;
  ProgressCounts counts;
  environment.folder = std::make_shared<CountingFolder>(options.dir, counts);
  if (options.seed) {
    const auto seed = static_cast<std::uint32_t>(*options.seed);
    environment.seed_clock = [seed] { return seed; };
  }
  const bool to_standard_output = !options.all && options.out == "-";
  LakeOutputs lake_outputs;
  lake_outputs.report_fd = to_standard_output ? STDOUT_FILENO : -1;
  environment.write_report = lake_outputs_writer(lake_outputs, data);
  const ReportWriter write_file = environment.write_report;  // bytes as given
  ReportOutput output(*report_format_named(options.format), options.seed.has_value(), options.quiet);
  output.set_up(environment, data);
  BatchWindow window(*environment.folder);
  window.report_output = &output;
  if (!read_lake_names(data, environment, window)) return 1;
  const int lakes = static_cast<int>(window.names.size());
  // Every file of an --all run is checked against the inputs and the others
  // before the first is written.
  const std::string_view extension = report_extension(*report_format_named(options.format));
  const std::optional<PictureFormat> format = picture_format_named(options.plot_format);
  if (options.all) {
    const DataFolder& folder = *environment.folder;
    run_guarded(window, [&] {
      refuse_shared_run_files(options.out_dir, lakes, extension, format,
                              {folder.path_of(kLakesFile), folder.path_of(kDatabaseFile)});
    });
    if (window.failed) return 1;
  }
  ProgressLine progress(counts, ProgressLine::wanted(options.quiet), options.all, options.all ? lakes : 0);
  // One lake's report may go to the terminal that the line is on: the line
  // ends before it is written.
  if (!options.all) environment.write_report = finishing_first(progress, environment.write_report);

  if (!options.all) {
    const int lake = options.lake_name.empty()
                         ? options.lake
                         : pick_lake(window.names, options.lake_name, environment.folder->path_of(kLakesFile));
    if (lake == 0) return 1;
    if (lake > lakes) {
      print_error_line(environment.folder->path_of(kLakesFile) + ": there is no lake " + std::to_string(lake) +
                       ": the list holds " + std::to_string(lakes) + (lakes == 1 ? " lake" : " lakes"));
      return 1;
    }
    const std::string file = to_standard_output ? kStandardOutputName : options.out;
    if (!options.levels.empty())
      return write_level_table(data, environment, window, lake, file, options, finishing_first(progress, write_file));
    std::optional<Picture> picture;
    if (!options.plot.empty()) picture = Picture{options.plot, *picture_format_of(options.plot)};
    output.start(lake);
    if (!create_report(data, environment, window, lake, file, lake_outputs, picture)) return 1;
    output.written(window.names[static_cast<std::size_t>(lake) - 1], false);
    return 0;
  }

  std::error_code error;
  std::filesystem::create_directories(options.out_dir, error);
  if (error) {
    print_error_line(options.out_dir + ": cannot create the folder: " + error.message());
    return 1;
  }
  std::vector<FailedLake> failed;
  for (int lake = 1; lake <= lakes; ++lake) {
    progress.set_done(lake - 1);
    const LakeFiles files = lake_files(options.out_dir, lake, extension, format);
    const std::string& name = window.names[static_cast<std::size_t>(lake) - 1];
    output.start(lake);
    if (create_report(data, environment, window, lake, files.report, lake_outputs, files.picture)) {
      output.written(name, true);
    } else {
      print_error_line(std::string(kProgram) + ": " + lake_label(lake, name) + " skipped");
      failed.push_back({lake, name});
    }
  }
  progress.finish();
  if (!options.quiet)
    print_error_line(std::string(kProgram) + ": " +
                     all_summary(lakes, failed, options.out_dir, !options.plot_format.empty()));
  return failed.empty() ? 0 : 1;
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
  // A file beyond the file size limit (ulimit -f) is a failed write, not the
  // end; so is a pipe whose reader has gone (EPIPE), for the findings and
  // any other text on standard output too.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  const bool output_open = lakereport::open_standard_descriptors();
  // Memory that runs out where no handler catches it (--check's findings, the
  // options, the levels of --at) ends the command as the handlers' error
  // report does, not by an abort.
  try {
    auto read = lakereport::read_options(argc, argv);
    if (const int* status = std::get_if<int>(&read)) return *status;
    const lakereport::Options& options = std::get<lakereport::Options>(read);
    if (options.check) {
      if (lakereport::standard_output_closed(output_open, "-", "the findings")) return 1;
      return lakereport::check(options);
    }
    if (!options.all && lakereport::standard_output_closed(output_open, options.out, "the report")) return 1;
    return lakereport::run(options);
  } catch (const std::bad_alloc&) {
    lakereport::print_error_line(std::string(lakereport::kProgram) + ": " +
                                 lakereport::error_report_text("Out of memory"));
    return 1;
  }
}
