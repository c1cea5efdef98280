// Bringing a block to exactly twenty rows: random thinning that keeps the
// first and the last row, or padding with copies of the last row.
#pragma once

#include <cstdint>

namespace lakereport {

/// The generator's draw: advances `state` to state * 134775813 + 1
/// (mod 2^32) and returns floor(state * n / 2^32), a number from 0 to n - 1.
std::uint32_t draw(std::uint32_t& state, std::uint32_t n);

}  // namespace lakereport
