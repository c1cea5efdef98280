/*
 * Compares each data row with the one before it and warns of every breach without stopping. The
 * previous row's values and the direction persist between calls and are not reset here, so rows
 * must come in file order.
 */
#include "core/check/check_rules.h"

#include <string>

namespace lakereport {

void BlockRules::check(const Row& row, long line, Warnings& out) {
  // Exact values: a 6-byte real fits a double.
  const double volume = row.volume.to_double();
  const double area = row.area.to_double();
  if (volume < 0) out.warn(line, "the volume is negative");
  if (area < 0) out.warn(line, "the area is negative");
  if (have_previous_) {
    const std::int32_t before = previous_level_;
    if (row.level == before) {
      out.warn(line, "level " + std::to_string(row.level) + " equals the level before it");
    } else {
      const int step = row.level > before ? 1 : -1;
      // The first change of level fixes the direction: after 10, 12, 11 the 11 draws a warning,
      // but a following 13 does not, as it rises from 11.
      if (direction_ == 0) direction_ = step;
      if (step != direction_)
        out.warn(line, "level " + std::to_string(row.level) + " does not continue the " +
                           (direction_ > 0 ? "rising" : "falling") + " levels: " + std::to_string(before) +
                           " comes before it");
      // Volume and area move as the level does.
      if (step > 0 ? volume < previous_volume_ : volume > previous_volume_)
        out.warn(line, step > 0 ? "the volume falls while the level rises" : "the volume rises while the level falls");
      if (step > 0 ? area < previous_area_ : area > previous_area_)
        out.warn(line, step > 0 ? "the area falls while the level rises" : "the area rises while the level falls");
    }
  }
  // Comes after the comparisons, and for faulty rows too, so the next row meets its direct
  // neighbour.
  take(row);
}

void BlockRules::take(const Row& row) {
  previous_level_ = row.level;
  previous_volume_ = row.volume.to_double();
  previous_area_ = row.area.to_double();
  have_previous_ = true;
}

// Requires row i to lie on line first_line + i.
void BlockRules::check_lines(const Row* rows, std::size_t count, long first_line, Warnings& out) {
  for (std::size_t i = 0; i < count; ++i) check(rows[i], first_line + static_cast<long>(i), out);
}

}  // namespace lakereport
