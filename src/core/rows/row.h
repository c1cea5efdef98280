// One row of a block of "lake.dat".
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/numbers/real48.h"

namespace lakereport {

/// One row of a block: level, volume and area. Always moved or copied whole.
struct Row {
  std::int32_t level = 0;
  Real48 volume;
  Real48 area;
  friend bool operator==(const Row&, const Row&) = default;
};
static_assert(sizeof(Row) == 16);

/// The extremes of a run of rows: the least and the greatest level, volume
/// and area.
enum Extreme : std::size_t { kLevelMin, kLevelMax, kVolumeMin, kVolumeMax, kAreaMin, kAreaMax, kExtremes };

}  // namespace lakereport
