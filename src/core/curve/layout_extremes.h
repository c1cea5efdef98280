// The rows of least and greatest level, volume and area among rows whose
// tokens lie alike, found by comparing the bytes of their tokens: no number
// is converted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/rows/lanes.h"
#include "core/rows/row.h"

namespace lakereport {

/// Two different decimals of at most this many digits, with their point at
/// the same place, are two different 6-byte reals: they lie at least a unit
/// of their last digit apart, while a value below 10^11 such units is
/// rounded by less than a fifth of one (2^39 > 5 * 10^11).
inline constexpr unsigned kMostDigitsKeptApart = 11;

/// Follows the extremes of a run of rows whose tokens lie alike, row after
/// row: the bytes up to the blank behind the third token are blanks,
/// digits, points and signs at the same places as in the run's first row,
/// with the same signs and exponent letters. The level is digits alone
/// (at most 9), each real a sign, 1 to kMostDigitsKeptApart digits with at
/// most one point, and perhaps an exponent (a letter, a sign, 1 or 2
/// digits, the mantissa's first digit no 0). Each token is then taken as a
/// key, its bytes read as a big-endian number (of their low 4 bits in every
/// token where one has more than 8 or an exponent; an exponent's in front
/// of its mantissa's), bits flipped
/// under a minus sign: keys compare as the numbers do, and as the 6-byte
/// reals they are stored as (equal keys, equal reals; a greater key, a
/// greater real).
class LayoutExtremes {
 public:
  /// In Found: an extreme that none of the rows taken beats.
  static constexpr std::size_t kEarlier = kNoneBeyond;
  using Found = std::array<std::size_t, kExtremes>;
  /// Where a row's tokens lie, from its first byte: token t from at[t] to end[t].
  struct Places {
    unsigned at[3];
    unsigned end[3];
  };

  /// Starts a run with the row at `first` (its first byte above 32, its
  /// bytes up to its line end and 64 more readable): false, and no run,
  /// where its tokens are not of the kinds above.
  bool begin(const char* first);
  /// Takes the next rows of the run, row i at starts[i], for as long as
  /// their tokens lie as the first row's, and gives how many it took.
  /// found[e] is then the i of the first row with the new least or greatest
  /// value of extreme `e` (strictly beyond the extreme so far: of equal
  /// values the first one stays), or kEarlier.
  std::size_t take(const char* const* starts, std::size_t n, Found& found);
  /// Where the tokens of the run's rows lie.
  const Places& places() const { return places_; }

  using Key = std::uint64_t;
  /// The layout and keys of a run: what take() compares each row with.
  struct Plan {
    // Byte i of a row of the run lies from low[i] to low[i] + span[i]: a
    // blank of 0 to 32, a digit (1 to 9 for a mantissa's first, 0 to 2 for
    // the first of an exponent's two), the first row's point, sign or
    // exponent letter; anything behind the blank behind the third token.
    alignas(32) std::array<std::uint8_t, 64> low{};
    alignas(32) std::array<std::uint8_t, 64> span{};
    // Where every token's key is of at most 8 bytes of one run: the keys
    // as KeyPlan takes them (lanes.h); or else as WideKeyPlan does, of the
    // bytes' low 4 bits. Compared three at a time.
    bool narrow = false;
    KeyPlan narrow_keys{};
    WideKeyPlan wide_keys{};
  };

 private:
  // The extremes so far: those of the row at `first`.
  void start_keys(const char* first);

  Plan plan_;
  bool planned_ = false;
  Places places_{};
  Key best_[kExtremes] = {};
};

}  // namespace lakereport
