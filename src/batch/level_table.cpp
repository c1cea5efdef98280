#include "batch/level_table.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/check/check.h"
#include "core/display/display_text.h"
#include "core/display/exact_text.h"
#include "core/system/report.h"

namespace lakereport {

namespace {

// A level in metres: the whole text a finite decimal number.
bool level_of(std::string_view text, double& level) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), level);
  return !text.empty() && error == std::errc{} && end == text.data() + text.size() && std::isfinite(level);
}

// `value` with 2 decimals as the report writes them: rounded half away
// from zero from its exact digits, a minus sign whenever it is negative
// (-0.004 gives -0.00), blanks in front up to `width`.
std::string two_decimals(double value, std::size_t width) {
  // The exact value's digits, far enough for the third decimal to decide.
  char exact[512];
  const int length = std::snprintf(exact, sizeof exact, "%.60f", std::fabs(value));
  std::string digits(exact, static_cast<std::size_t>(length));
  const std::size_t point = digits.find('.');
  const bool up = digits[point + 3] >= '5';
  std::string kept = digits.substr(0, point) + digits.substr(point + 1, 2);  // hundredths
  for (std::size_t i = kept.size(); up && i-- > 0;) {
    if (kept[i] == '9') {
      kept[i] = '0';
      if (i == 0) kept.insert(kept.begin(), '1');
    } else {
      ++kept[i];
      break;
    }
  }
  std::string text = (value < 0 ? "-" : "") + kept.substr(0, kept.size() - 2) + "." + kept.substr(kept.size() - 2);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

std::vector<double> levels_at(std::string_view text, std::string& problem) {
  std::vector<double> levels;
  for (std::size_t from = 0;;) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    double level = 0;
    if (!level_of(text.substr(from, comma - from), level)) {
      problem = "\"" + std::string(text.substr(from, comma - from)) + "\" is not a level in metres (such as 123.45)";
      return {};
    }
    levels.push_back(level);
    if (comma == text.size()) return levels;
    from = comma + 1;
  }
}

std::vector<double> levels_of_table(std::string_view text, std::string& problem) {
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  double from = 0, to = 0, step = 0;
  if (second == std::string_view::npos || !level_of(text.substr(0, first), from) ||
      !level_of(text.substr(first + 1, second - first - 1), to) || !level_of(text.substr(second + 1), step)) {
    problem = "\"" + std::string(text) + "\" is not FROM:TO:STEP in metres (such as 120:130:0.5)";
    return {};
  }
  if (!(step > 0)) {
    problem = "the step of \"" + std::string(text) + "\" must be above 0";
    return {};
  }
  // The rows: FROM + i * STEP, a last one within a millionth of a step of TO.
  const double count = std::floor(std::abs(to - from) / step + 1e-6) + 1;
  if (count > static_cast<double>(kMostLevels)) {
    problem = "\"" + std::string(text) + "\" gives more than " + std::to_string(kMostLevels) + " levels";
    return {};
  }
  std::vector<double> levels;
  const double sign = to < from ? -1 : 1;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) levels.push_back(from + sign * static_cast<double>(i) * step);
  return levels;
}

std::string level_table(const std::vector<LevelValues>& values, ReportFormat format, int lake, const std::string& name) {
  if (format == ReportFormat::kCsv) {
    std::string out = "level,volume,area\n";
    for (const LevelValues& v : values)
      out += shortest_double_text(v.level) + "," + shortest_double_text(v.volume) + "," + shortest_double_text(v.area) + "\n";
    return out;
  }
  if (format == ReportFormat::kJson) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const LevelValues& v : values) rows.push_back({{"level", v.level}, {"volume", v.volume}, {"area", v.area}});
    const nlohmann::ordered_json table = {
        {"lake", lake}, {"name", display_utf8(name)}, {"interpolated", true}, {"rows", rows}};
    return table.dump() + "\n";
  }
  // The report's style: its title's start, its header and widths without
  // the number column, CR LF.
  std::string out = std::string(kTitleStart) + name + "  (interpolated between the rows of its block)\r\n";
  out += std::string(kColumnHeader.substr(kNumberWidth)) + "\r\n";
  for (const LevelValues& v : values)
    out += two_decimals(v.level, kLevelWidth) + two_decimals(v.volume, kVolumeWidth) + two_decimals(v.area, kAreaWidth) +
           "\r\n";
  return out;
}

std::string first_level_fault(const DataFolder& folder, int lake) {
  // --check's finding of the first row whose level breaks the direction.
  class FirstLevelFault : public FindingSink {
   public:
    std::string line;
    void report(const Finding& finding) override {
      const std::string_view text = finding.text;
      if (!line.empty() || finding.file != kDatabaseFile || !text.starts_with("level ") ||
          (text.find(" equals the level before it") == std::string_view::npos &&
           text.find(" does not continue the ") == std::string_view::npos))
        return;
      line = std::to_string(finding.line) + ": " + std::string(text);
    }
  } sink;
  check_lake_files(folder, lake, sink);
  return sink.line.empty() ? std::string() : folder.path_of(kDatabaseFile) + ":" + sink.line;
}

}  // namespace lakereport
