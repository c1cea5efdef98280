/*
 * Keeps the seed and row count of the lake in hand for its JSON report or a message on standard
 * error. Setting up wraps two functions of the environment; after that, start must come before
 * each lake's command, so that no seed of an earlier lake is said again.
 */
#include "batch/report_output.h"

#include <cstdlib>

#include "batch/run_summary.h"
#include "batch/terminal_text.h"

namespace lakereport {

void ReportOutput::set_up(Environment& environment, const WorkingData& data) {
  // The wrappers point to this object, and the report's also to `data`, so both must outlive their
  // use.
  environment.seed_clock = [this, clock = environment.seed_clock] {
    seed_ = clock();
    return *seed_;
  };
  if (format_ == ReportFormat::kText) return;
  environment.write_report = [this, &data, write = environment.write_report](
                                 const std::string& file, std::string_view, const std::vector<std::string>& inputs) {
    const std::string bytes = format_ == ReportFormat::kCsv
                                  ? csv_report(data)
                                  : json_report(data, {lake_, rows_read_, seed_.value_or(0)});
    write(file, bytes, inputs);
  };
}

void ReportOutput::start(int lake) {
  lake_ = lake;
  rows_read_ = 0;
  seed_.reset();
}

void ReportOutput::set_rows_read(const std::string& caption) { rows_read_ = std::strtol(caption.c_str(), nullptr, 10); }

void ReportOutput::written(const std::string& name, bool named) const {
  if (!say_seed_ || !seed_) return;
  print_error_line(std::string("lakereport-batch: ") + (named ? lake_label(lake_, name) + ": " : "") + "seed " +
                   std::to_string(*seed_));
}

}  // namespace lakereport
