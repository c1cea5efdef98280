/*
 * Fills in the requested levels in one forward pass: the constructor sorts the requests once, and
 * each row is then compared with the one before it, which the object remembers across calls.
 * Batches must therefore arrive in block order, but may be cut anywhere. Results are complete only
 * after the last row.
 */
#include "core/block/level_interpolation.h"

#include <algorithm>
#include <numeric>

#include "core/rows/row.h"

namespace lakereport {

LevelInterpolation::LevelInterpolation(std::vector<double> levels)
    : levels_(std::move(levels)), by_level_(levels_.size()), values_(levels_.size()) {
  std::iota(by_level_.begin(), by_level_.end(), std::size_t{0});
  // Sorting indices instead of the levels keeps values_ in the order asked while first_at can
  // search by halves.
  std::sort(by_level_.begin(), by_level_.end(), [this](std::size_t a, std::size_t b) { return levels_[a] < levels_[b]; });
}

void LevelInterpolation::observe(const Row* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) take(rows[i]);
}

void LevelInterpolation::take(const Row& row) {
  // Exact values: a 6-byte real fits a double.
  const double volume = row.volume.to_double();
  const double area = row.area.to_double();
  const double level = row.level;
  const auto first_at = [this](double from) {
    return std::lower_bound(by_level_.begin(), by_level_.end(), from,
                            [this](std::size_t index, double value) { return levels_[index] < value; });
  };
  if (rows_ == 0) {
    lowest_ = highest_ = row.level;
  } else {
    lowest_ = std::min(lowest_, row.level);
    highest_ = std::max(highest_, row.level);
    const int step = row.level > previous_level_ ? 1 : row.level < previous_level_ ? -1 : 0;
    // Levels 10, 8, 9 step -1, then 1, which clears the flag for good.
    if (step == 0 || (direction_ != 0 && step != direction_)) monotone_ = false;
    if (direction_ == 0) direction_ = step;
    if (step != 0) {
      // The levels asked for between the row before and this one.
      const double low = std::min<double>(previous_level_, level);
      const double high = std::max<double>(previous_level_, level);
      for (auto at = first_at(low); at != by_level_.end() && levels_[*at] <= high; ++at) {
        const double wanted = levels_[*at];
        // The range includes both ends, so the previous row's own level turns up again here and
        // must keep its exact values.
        if (values_[*at]) continue;
        // The divisor is not 0, since step is not; 15 wanted between levels 10 and 20 gives 0.5,
        // so volumes 100 and 300 yield 200.
        const double t = (wanted - previous_level_) / (level - previous_level_);
        values_[*at] = LevelValues{wanted, previous_volume_ + t * (volume - previous_volume_),
                                   previous_area_ + t * (area - previous_area_)};
      }
    }
  }
  // A level asked for that is this row's own takes its values exactly.
  for (auto at = first_at(level); at != by_level_.end() && levels_[*at] == level; ++at)
    values_[*at] = LevelValues{level, volume, area};
  previous_level_ = row.level;
  previous_volume_ = volume;
  previous_area_ = area;
  ++rows_;
}

std::vector<std::optional<LevelValues>> LevelInterpolation::values() const { return values_; }

}  // namespace lakereport
