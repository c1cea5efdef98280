/*
 * Turns the report rows of the working data into CSV or JSON text, and maps format names to
 * formats and file extensions. Both writers walk the numbers 1 to kReportRows and let report_row
 * find each one's place in RowTable, so the two outputs hold the same rows in the same order.
 * Volumes and areas start from shortest_real_text in both, in JSON by way of json_value.
 */
#include "batch/data_formats.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "core/display/display_text.h"
#include "core/display/exact_text.h"
#include "core/system/report.h"

namespace lakereport {

namespace {

// A value of the JSON: the double of its shortest text, which the JSON
// writer (shortest round trip of a double) writes with the same digits.
double json_value(const Real48& value) { return std::strtod(shortest_real_text(value).c_str(), nullptr); }

}  // namespace

// The match is exact, so "CSV" gives nullopt.
std::optional<ReportFormat> report_format_named(std::string_view name) {
  if (name == "text") return ReportFormat::kText;
  if (name == "csv") return ReportFormat::kCsv;
  if (name == "json") return ReportFormat::kJson;
  return std::nullopt;
}

std::string_view report_extension(ReportFormat format) {
  switch (format) {
    case ReportFormat::kCsv: return ".csv";
    case ReportFormat::kJson: return ".json";
    case ReportFormat::kText: break;
  }
  return ".txt";
}

std::string csv_report(const WorkingData& data) {
  std::string out = "level,volume,area\n";
  for (int number = 1; number <= kReportRows; ++number) {
    const Row& row = data.RowTable[report_row(data, number)];
    out += std::to_string(row.level) + "," + shortest_real_text(row.volume) + "," + shortest_real_text(row.area) + "\n";
  }
  return out;
}

std::string json_report(const WorkingData& data, const ReportFacts& facts) {
  // ordered_json keeps keys as inserted; plain json would sort "area" before "level".
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (int number = 1; number <= kReportRows; ++number) {
    const Row& row = data.RowTable[report_row(data, number)];
    rows.push_back({{"level", row.level}, {"volume", json_value(row.volume)}, {"area", json_value(row.area)}});
  }
  // dump throws on text that is not UTF-8, hence display_utf8 for the name.
  const nlohmann::ordered_json report = {
      {"lake", facts.lake},
      {"name", display_utf8(data.ReportLakeName)},
      {"rows_read", facts.rows_read},
      {"last_row_repeated", data.RepeatNote},
      {"seed", facts.seed},
      {"rows", rows},
  };
  return report.dump() + "\n";
}

}  // namespace lakereport
