#include "core/row_rules/check_rules.h"

#include <string>

namespace lakereport {

void BlockRules::check(const Row& row, long line, Warnings& out) {
  // Exact values: a 6-byte real fits a double.
  const double volume = row.volume.to_double();
  const double area = row.area.to_double();
  check_signs(volume, area, line, out);
  if (have_previous_) check_step(row.level, volume, area, line, out);
  remember(row.level, volume, area);
}

void BlockRules::check_signs(double volume, double area, long line, Warnings& out) {
  if (volume < 0) out.warn(line, "the volume is negative");
  if (area < 0) out.warn(line, "the area is negative");
}

void BlockRules::check_step(std::int32_t level, double volume, double area, long line, Warnings& out) {
  if (level == previous_level_) {
    out.warn(line, "level " + std::to_string(level) + " equals the level before it");
    return;
  }
  const int step = level > previous_level_ ? 1 : -1;
  if (direction_ == 0) direction_ = step;
  if (step != direction_)
    out.warn(line, "level " + std::to_string(level) + " does not continue the " +
                       (direction_ > 0 ? "rising" : "falling") + " levels: " + std::to_string(previous_level_) +
                       " comes before it");
  check_moves(step > 0, volume, area, line, out);
}

void BlockRules::check_moves(bool rising, double volume, double area, long line, Warnings& out) const {
  warn_against(rising, rising ? volume < previous_volume_ : volume > previous_volume_,
               rising ? area < previous_area_ : area > previous_area_, line, out);
}

void BlockRules::warn_against(bool rising, bool volume, bool area, long line, Warnings& out) {
  if (volume) out.warn(line, against_text(rising, true));
  if (area) out.warn(line, against_text(rising, false));
}

std::string_view BlockRules::against_text(bool rising, bool volume) {
  if (volume) return rising ? "the volume falls while the level rises" : "the volume rises while the level falls";
  return rising ? "the area falls while the level rises" : "the area rises while the level falls";
}

void BlockRules::remember(std::int32_t level, double volume, double area) {
  previous_level_ = level;
  previous_volume_ = volume;
  previous_area_ = area;
  have_previous_ = true;
}

void BlockRules::take(const Row& row) { remember(row.level, row.volume.to_double(), row.area.to_double()); }

void BlockRules::check_lines(const Row* rows, std::size_t count, long first_line, Warnings& out) {
  // Runs of rows that continue the direction, neither number negative,
  // each with the same moves against the level: from row `from` on.
  std::size_t from = 0;
  bool volume = false, area = false;
  auto pass_on = [&](std::size_t end) {
    if (end > from && (volume || area))
      out.warn_rows(first_line + static_cast<long>(from), static_cast<long>(end - from), direction_ > 0, volume, area);
  };
  for (std::size_t i = 0; i < count; ++i) {
    const Row& row = rows[i];
    const double v = row.volume.to_double();
    const double a = row.area.to_double();
    const bool rising = direction_ > 0;
    if (direction_ == 0 || v < 0 || a < 0 || (rising ? row.level <= previous_level_ : row.level >= previous_level_)) {
      pass_on(i);
      check(row, first_line + static_cast<long>(i), out);
      from = i + 1;  // a run begins behind it: that run's first row sets its moves
      continue;
    }
    const bool volume_against = rising ? v < previous_volume_ : v > previous_volume_;
    const bool area_against = rising ? a < previous_area_ : a > previous_area_;
    if (volume_against != volume || area_against != area) {
      pass_on(i);
      from = i;
      volume = volume_against;
      area = area_against;
    }
    remember(row.level, v, a);
  }
  pass_on(count);
}

void BlockRules::Warnings::warn_rows(long line, long rows, bool rising, bool volume, bool area) {
  for (long i = 0; i < rows; ++i) warn_against(rising, volume, area, line + i, *this);
}

}  // namespace lakereport
