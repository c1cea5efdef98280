// One row of a block of "lake.dat".
#pragma once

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

}  // namespace lakereport
