// How lakereport-batch writes each report in the format asked for, and
// says the seed that the clock gave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "batch/data_formats.h"
#include "core/system/environment.h"
#include "core/system/lakereport.h"

namespace lakereport {

class ReportOutput {
 public:
  /// Reports in `format`; the seed is said on standard error unless
  /// `seed_given` (--seed) or `quiet`, or the format is JSON, which holds it.
  ReportOutput(ReportFormat format, bool seed_given, bool quiet)
      : format_(format), say_seed_(!seed_given && !quiet && format != ReportFormat::kJson) {}

  /// Sets `environment` up so that the seed each create command takes is
  /// kept, and its report is written in the format from `data` (the text
  /// report unchanged).
  void set_up(Environment& environment, const WorkingData& data);

  /// Before the create command of `lake`.
  void start(int lake);
  /// The rows of the block read, as the command shows them in Label6.
  void set_rows_read(const std::string& caption);
  /// After a create command that wrote its report: says the seed when the
  /// clock chose it, naming the lake (number and `name`) when `named`.
  void written(const std::string& name, bool named) const;

 private:
  ReportFormat format_;
  bool say_seed_;
  int lake_ = 0;
  long rows_read_ = 0;
  std::optional<std::uint32_t> seed_;
};

}  // namespace lakereport
