#include "core/check_rules.h"

#include <bit>
#include <cstring>
#include <string>

namespace lakereport {

std::int64_t order_key(const Real48& value) {
  // Byte 0 the exponent (0: zero), then the fraction, least significant
  // byte first, with the sign in its top bit.
  const auto& b = value.bytes();
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Two loads straight into registers (six bytes copied to the stack
    // would be read back before the copy is done).
    std::uint32_t low = 0;
    std::uint16_t high = 0;
    std::memcpy(&low, b.data(), 4);
    std::memcpy(&high, b.data() + 4, 2);
    word = low | (std::uint64_t{high} << 32);
  } else {
    for (std::size_t i = 0; i < 6; ++i) word |= std::uint64_t{b[i]} << (8 * i);
  }
  const std::uint64_t exponent = word & 0xFF;
  if (exponent == 0) return 0;
  // The exponent above the fraction orders the magnitudes.
  const auto magnitude = static_cast<std::int64_t>((exponent << 39) | ((word >> 8) & ((std::uint64_t{1} << 39) - 1)));
  return (word >> 47) != 0 ? -magnitude : magnitude;
}

void BlockRules::check(const Row& row, long line, Warnings& out) {
  const std::int64_t volume = order_key(row.volume);
  const std::int64_t area = order_key(row.area);
  if (volume < 0) out.warn(line, "the volume is negative");
  if (area < 0) out.warn(line, "the area is negative");
  if (have_previous_) {
    const std::int32_t before = previous_level_;
    if (row.level == before) {
      out.warn(line, "level " + std::to_string(row.level) + " equals the level before it");
    } else {
      const int step = row.level > before ? 1 : -1;
      if (direction_ == 0) direction_ = step;
      if (step != direction_)
        out.warn(line, "level " + std::to_string(row.level) + " does not continue the " +
                           (direction_ > 0 ? "rising" : "falling") + " levels: " + std::to_string(before) +
                           " comes before it");
      // Volume and area move as the level does.
      if (step > 0 ? volume < previous_volume_ : volume > previous_volume_)
        out.warn(line, step > 0 ? "the volume falls while the level rises" : "the volume rises while the level falls");
      if (step > 0 ? area < previous_area_ : area > previous_area_)
        out.warn(line, step > 0 ? "the area falls while the level rises" : "the area rises while the level falls");
    }
  }
  previous_level_ = row.level;
  previous_volume_ = volume;
  previous_area_ = area;
  have_previous_ = true;
}

void BlockRules::check_lines(const Row* rows, std::size_t count, long first_line, Warnings& out) {
  for (std::size_t i = 0; i < count; ++i) check(rows[i], first_line + static_cast<long>(i), out);
}

}  // namespace lakereport
