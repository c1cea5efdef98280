// The rows of least and greatest level, volume and area among rows of one
// shape, found by comparing the bytes of their tokens: no number is
// converted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/numbers/real48.h"
#include "core/rows/row_shapes.h"

namespace lakereport {

/// Follows the extremes of a run of rows of one RowShape, row after row.
/// Each token is taken as a key: its bytes behind its minus sign as a
/// big-endian number, all bits flipped under a minus sign, so that keys
/// compare as the numbers do, and as their 6-byte reals.
class ShapeExtremes {
 public:
  /// In Found: an extreme that none of the rows taken beats.
  static constexpr std::size_t kEarlier = kNoneBeyond;
  using Found = std::array<std::size_t, kExtremes>;

  /// Starts a run of rows of `shape` with the row at `first`: it is every
  /// extreme.
  void begin(const RowShape& shape, const char* first);
  /// Takes the next `n` rows of the run, row i at starts[i], each with
  /// kShapedRowBytes readable. found[e] is then the i of the first row with
  /// the new least or greatest value of extreme `e` (strictly beyond the
  /// extreme so far: of equal values the first one stays), or kEarlier.
  void take(const char* const* starts, std::size_t n, Found& found);

 private:
  using Key = decimal_tables::Wide;
  // Sets token t (of the level, volume, area) to the bytes from `from` to `to`.
  void set_token(unsigned t, const RowShape& shape, unsigned from, unsigned to);
  // The key of token t of `row`, of any length (plan_.key for 8 bytes or fewer).
  Key wide_key(const char* row, unsigned t) const;
  KeyPlan plan_{};                 // each token behind its minus sign, its first 8 bytes
  std::uint64_t low_masks_[3]{};   // a token's bytes among the next 8
  bool wide_ = false;              // a token of more than 8 bytes
  Key best_[kExtremes] = {};
};

}  // namespace lakereport
