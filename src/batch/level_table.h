// --at and --table: the levels asked for, and the table of the block's
// interpolated volume and area at them in each format.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/data_formats.h"
#include "core/base/byte_source.h"
#include "core/block/level_interpolation.h"

namespace lakereport {

/// The most levels one command computes (--table's rows).
inline constexpr std::size_t kMostLevels = 1000000;

/// The levels of --at LEVEL[,LEVEL...], or the refusal in words in `problem`
/// (a level in metres: decimals allowed, as 123.45, -2 or 1e2).
std::vector<double> levels_at(std::string_view text, std::string& problem);

/// The levels of --table FROM:TO:STEP: FROM, FROM + STEP, ... up to TO
/// (down to TO when TO is below FROM), STEP above 0, at most kMostLevels;
/// or the refusal in words in `problem`.
std::vector<double> levels_of_table(std::string_view text, std::string& problem);

/// The values at the levels as `format`: text (a title naming the lake
/// `name` and saying the values are interpolated, a header, then level,
/// volume and area with 2 decimals in the report's widths, CR LF after each
/// line), CSV (level,volume,area with LF, every number the shortest decimal
/// that reads back to the same double) or one JSON object (lake, name,
/// interpolated: true, rows).
std::string level_table(const std::vector<LevelValues>& values, ReportFormat format, int lake, const std::string& name);

/// Where the levels of lake `lake`'s block first stop falling or rising
/// strictly, in --check's words: "PATH:LINE: level 19 equals the level before
/// it"; empty when they do not.
std::string first_level_fault(const DataFolder& folder, int lake);

}  // namespace lakereport
