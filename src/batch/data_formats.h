// The report as data for other programs: CSV and JSON with every value
// exact.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/system/lakereport.h"

namespace lakereport {

enum class ReportFormat { kText, kCsv, kJson };

/// The format named "text", "csv" or "json"; none for another name.
std::optional<ReportFormat> report_format_named(std::string_view name);

/// The extension of the files of --all in `format`: ".txt", ".csv", ".json".
std::string_view report_extension(ReportFormat format);

/// The report's twenty rows of `data` (after FitRowsToTwenty) as CSV: the
/// header "level,volume,area", then one line each in the report's order,
/// the levels as integers, the volumes and areas as shortest_real_text;
/// every line ends in LF.
std::string csv_report(const WorkingData& data);

/// What the JSON report tells besides the rows.
struct ReportFacts {
  int lake = 0;
  /// The rows of the block read (as Label6 shows them).
  long rows_read = 0;
  std::uint32_t seed = 0;
};

/// The report of `data` as one JSON object on one line, ended by LF:
/// "lake", "name" (ReportLakeName as the window shows it), "rows_read",
/// "last_row_repeated" (RepeatNote), "seed", and "rows", the twenty rows in
/// the report's order as objects of "level", "volume" and "area", the same
/// values as the CSV's.
std::string json_report(const WorkingData& data, const ReportFacts& facts);

}  // namespace lakereport
