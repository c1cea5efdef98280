// Numbers written exactly, for other programs to read: the shortest
// decimal that gives back the same value.
#pragma once

#include <string>

#include "core/numbers/real48.h"

namespace lakereport {

/// The shortest decimal text that the program's real grammar
/// (store_real_token) reads back to the same 6-byte real as `value`, with
/// the fewest significant digits: in fixed notation for magnitudes from
/// 1e-5 up to below 1e15 and as d.ddde±x beyond ("0", "10.773", "0.004",
/// "1000", "-2.5e-07", "1.5e+38").
std::string shortest_real_text(const Real48& value);

/// The shortest decimal text that reads back (strtod) to the same double
/// as `value`, which is finite, in the same notations.
std::string shortest_double_text(double value);

}  // namespace lakereport
