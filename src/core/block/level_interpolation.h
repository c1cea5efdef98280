// The volume and the area of a block at any level: linear interpolation
// between the two rows of the whole block that bracket the level, in double
// precision from the rows' exact values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/rows/row_observer.h"

namespace lakereport {

/// The volume and the area at one level.
struct LevelValues {
  double level = 0;
  double volume = 0;
  double area = 0;
};

/// Sees the data rows of a block as ReadLakeBlock reads them and computes
/// the values at the levels asked for, in one pass: a level equal to a
/// row's takes that row's values exactly; one between two rows next to each
/// other in the block takes volume_a + (level - level_a) / (level_b -
/// level_a) * (volume_b - volume_a), and the same for the area. The block's
/// levels must be strictly falling or strictly rising: `monotone()` says
/// whether they were.
class LevelInterpolation : public RowObserver {
 public:
  explicit LevelInterpolation(std::vector<double> levels);

  void observe(const Row* rows, std::size_t count) override;

  /// Whether any row was seen.
  bool has_rows() const { return rows_ > 0; }
  /// The lowest and the highest level of the block.
  std::int32_t lowest() const { return lowest_; }
  std::int32_t highest() const { return highest_; }
  /// False when a level equalled the one before it or went against the
  /// direction of the first two.
  bool monotone() const { return monotone_; }
  /// The values at each level asked for, in the order asked; none for a
  /// level outside the block's range.
  std::vector<std::optional<LevelValues>> values() const;

 private:
  void take(const Row& row);

  std::vector<double> levels_;            // as asked
  std::vector<std::size_t> by_level_;     // indices of levels_, ascending by level
  std::vector<std::optional<LevelValues>> values_;
  std::size_t rows_ = 0;
  std::int32_t lowest_ = 0;
  std::int32_t highest_ = 0;
  int direction_ = 0;
  bool monotone_ = true;
  std::int32_t previous_level_ = 0;
  double previous_volume_ = 0;
  double previous_area_ = 0;
};

}  // namespace lakereport
