// Where the extremes of a run of rows lie.
#pragma once

#include <cstddef>

#include "core/rows/row.h"

namespace lakereport {

/// The places in `rows` (n of them, n >= 1) of the least and greatest
/// level, volume and area, indexed by Extreme: of equal values the first.
/// Values compare as numbers (zero of either sign bit equal to zero).
void find_extremes(const Row* rows, std::size_t n, std::size_t (&at)[kExtremes]);

}  // namespace lakereport
