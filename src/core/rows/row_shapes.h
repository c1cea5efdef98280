// The shape of a row of "lake.dat" in its first 32 bytes: which bytes are
// blanks (0 to 32), digits, CRs, points and minus signs (Classes, from the
// vector layer), and where the three tokens of a row that lies on one line
// begin and end, for the fast row path.
#pragma once

#include <cstdint>

#include "core/rows/lanes.h"

namespace lakereport {

/// The bits from `from` to `to` - 1 (to < 32).
constexpr std::uint32_t bits_between(unsigned from, unsigned to) { return (1U << to) - (1U << from); }

/// Where the three tokens of a row lie: the level from byte 0 to
/// `level_end`, the volume from `volume_start` to `volume_end`, the area
/// from `area_start` to `area_end` (each end the blank behind the token).
struct RowTokens {
  unsigned level_end;
  unsigned volume_start;
  unsigned volume_end;
  unsigned area_start;
  unsigned area_end;
  friend bool operator==(const RowTokens&, const RowTokens&) = default;
};

/// The tokens of a row whose first CR is byte `cr` (< 32), from where its
/// blanks, points and minus signs lie below it (places_of): false unless
/// the row begins with a token, holds three before the CR, a minus sign
/// only at a token's start, no point in the level and at most one in each
/// real.
inline bool row_tokens(std::uint32_t blank, std::uint32_t point, std::uint32_t minus, unsigned cr, RowTokens& out) {
  const RowPlaces p = places_of(blank | ~std::uint64_t{0} << cr, 0);  // nothing from the CR on
  if (p.level != 0 || p.area >= 64) return false;
  const RowTokens t{p.level_end, p.volume, p.volume_end, p.area, p.area_end};
  const std::uint32_t starts = 1U | (1U << t.volume_start) | (1U << t.area_start);
  const std::uint32_t tokens = ~blank & bits_between(0, t.area_end);
  const std::uint32_t volume_point = point & bits_between(t.volume_start, t.volume_end);
  const std::uint32_t area_point = point & bits_between(t.area_start, t.area_end);
  if ((minus & tokens & ~starts) != 0 || (point & bits_between(0, t.level_end)) != 0 ||
      (volume_point & (volume_point - 1)) != 0 || (area_point & (area_point - 1)) != 0)
    return false;
  out = t;
  return true;
}

}  // namespace lakereport
