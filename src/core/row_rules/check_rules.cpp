/*
 * Compares each row with the one in front, whose numbers and the block's direction are kept
 * between calls, so rows must come in file order. check() judges a single row; check_lines()
 * judges simple rows in its own loop, collects their moves as codes and hands the others to
 * check(). The codes come back through warn_moves() and warn_rows() to warn_against(), so both
 * ways give the same texts by default.
 */
#include "core/row_rules/check_rules.h"

#include <array>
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
    // Without a step there is no way to compare volume and area with, and the direction stays as
    // it was.
    return;
  }
  const int step = level > previous_level_ ? 1 : -1;
  // Set once and not changed by a later step the other way.
  if (direction_ == 0) direction_ = step;
  if (step != direction_)
    out.warn(line, "level " + std::to_string(level) + " does not continue the " +
                       (direction_ > 0 ? "rising" : "falling") + " levels: " + std::to_string(previous_level_) +
                       " comes before it");
  // The row's own step counts here, not the block's direction: after levels 5, 6 a level 4 is
  // judged as falling, so a volume that grows there is warned of.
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

// Leaves the direction alone, unlike check().
void BlockRules::take(const Row& row) { remember(row.level, row.volume.to_double(), row.area.to_double()); }

void BlockRules::check_lines(const Row* rows, std::size_t count, long first_line, Warnings& out) {
  // Stretches of rows that continue the direction, neither number negative:
  // each row's moves against the level are its code, from row `from` on.
  constexpr std::size_t kStretch = 256;
  std::array<std::uint8_t, kStretch> codes;
  std::size_t from = 0, n = 0;
  unsigned any = 0;  // the codes' bits
  // The codes held are those of the `n` rows from row `from` on, without a gap.
  auto pass_on = [&] {
    if (any != 0)
      out.warn_moves(first_line + static_cast<long>(from), static_cast<long>(n), direction_ > 0, codes.data());
    from += n;
    n = 0;
    any = 0;
  };
  // The row in front, in locals the loop keeps in registers: the members
  // are written where check() reads them, and at the end.
  std::int32_t level = previous_level_;
  double volume = previous_volume_, area = previous_area_;
  for (std::size_t i = 0; i < count; ++i) {
    const Row& row = rows[i];
    const double v = row.volume.to_double();
    const double a = row.area.to_double();
    const bool rising = direction_ > 0;
    // The first row of a block comes here too: the direction is 0 until two rows have differed in
    // level.
    if (direction_ == 0 || v < 0 || a < 0 || (rising ? row.level <= level : row.level >= level)) {
      // Goes before check(), so that warnings leave in line order.
      pass_on();
      previous_level_ = level;
      previous_volume_ = volume;
      previous_area_ = area;
      check(row, first_line + static_cast<long>(i), out);
      level = previous_level_;
      volume = previous_volume_;
      area = previous_area_;
      // Row i has no code, so the next stretch begins behind it.
      from = i + 1;
      continue;
    }
    const bool volume_against = rising ? v < volume : v > volume;
    const bool area_against = rising ? a < area : a > area;
    // In a rising block, volume 5 to 4 and area 7 to 6 give 1 | 2 = 3.
    const auto code =
        static_cast<std::uint8_t>(static_cast<unsigned>(volume_against) | static_cast<unsigned>(area_against) << 1);
    codes[n++] = code;
    any |= code;
    level = row.level;
    volume = v;
    area = a;
    if (n == kStretch) pass_on();
  }
  pass_on();
  // have_previous_ needs no setting: a direction other than 0 means that an earlier check() set
  // it.
  previous_level_ = level;
  previous_volume_ = volume;
  previous_area_ = area;
}

void BlockRules::Warnings::warn_rows(long line, long rows, bool rising, bool volume, bool area) {
  for (long i = 0; i < rows; ++i) warn_against(rising, volume, area, line + i, *this);
}

void BlockRules::Warnings::warn_moves(long line, long rows, bool rising, const std::uint8_t* codes) {
  for (long i = 0; i < rows;) {
    long end = i + 1;
    while (end < rows && codes[end] == codes[i]) ++end;
    if (codes[i] != 0) warn_rows(line + i, end - i, rising, (codes[i] & 1U) != 0, (codes[i] & 2U) != 0);
    i = end;
  }
}

}  // namespace lakereport
