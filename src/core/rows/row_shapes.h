// The shape of a row of "lake.dat" in its first 32 bytes: which bytes are
// blanks (0 to 32), digits, CRs, points and minus signs (Classes, from the
// vector layer), and where the three tokens of a row that lies on one line
// begin and end. Shared by the fast row path, the checker and the curve.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/text_bytes.h"
#include "core/numbers/number_tokens.h"
#include "core/rows/lanes.h"
#include "core/rows/row.h"
#include "core/rows/token_words.h"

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

/// The numbers of the row at `p` whose tokens lie at `t`, converted as the
/// step-by-step reading converts them: 8 digits at a time (token_words.h),
/// or else by the grammar. False when one does not convert. The 16 bytes
/// behind each token must be readable.
inline bool convert_row_tokens(const char* p, const RowTokens& t, Row& row) {
  const char* level = p;
  const char* volume = p + t.volume_start;
  const char* area = p + t.area_start;
  if (token_words::read_level_at(level, row.level) && token_words::read_real_at(volume, row.volume) &&
      token_words::read_real_at(area, row.area))
    return true;
  return parse_integer_token(std::string_view(p, t.level_end), row.level) &&
         store_real_token(std::string_view(p + t.volume_start, t.volume_end - t.volume_start), row.volume) ==
             RealTokenResult::kStored &&
         store_real_token(std::string_view(p + t.area_start, t.area_end - t.area_start), row.area) ==
             RealTokenResult::kStored;
}

/// Two different decimals of at most this many digits, with their point at
/// the same place, are two different 6-byte reals: they lie at least a unit
/// of their last digit apart, while a value below 10^11 such units is
/// rounded by less than a fifth of one (2^39 > 5 * 10^11).
inline constexpr unsigned kMostDigitsKeptApart = 11;

/// A shape of rows that the reader passes by their bytes: where the blanks
/// (the CR included), points and minus signs of a row lie up to its first
/// CR, and where its tokens lie. Every row of such a shape holds an
/// unsigned decimal level of 1 to 8 digits and two reals of digits (1 to
/// kMostDigitsKeptApart of them), at most one point and a minus sign only
/// in front. Two rows of one shape have their tokens at the same places
/// with as many digits, so their numbers compare as the tokens' bytes do,
/// read as big-endian numbers (reversed under a minus sign), and as the
/// 6-byte reals they are stored as: equal bytes, equal reals; greater
/// bytes, a greater real.
struct RowShape {
  std::uint32_t blank = 0;
  std::uint32_t point = 0;
  std::uint32_t minus = 0;
  RowTokens tokens{};
  friend bool operator==(const RowShape&, const RowShape&) = default;
};

}  // namespace lakereport
