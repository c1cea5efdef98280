#include "check_rules.h"

#include <string>

namespace lakereport {

std::int64_t order_key(const Real48& value) {
  if (value.is_zero()) return 0;
  const auto& b = value.bytes();
  // Exponent above fraction: the magnitude's order; the sign in front.
  std::int64_t magnitude = b[0];
  for (std::size_t i = 5; i >= 1; --i) magnitude = (magnitude << 8) | (i == 5 ? (b[i] & 0x7F) : b[i]);
  return value.is_negative() ? -magnitude : magnitude;
}

void BlockRules::check(const Row& row, const Warn& warn) {
  if (row.volume.is_negative()) warn("the volume is negative");
  if (row.area.is_negative()) warn("the area is negative");
  if (have_previous_) {
    const std::int32_t before = previous_.level;
    if (row.level == before) {
      warn("level " + std::to_string(row.level) + " equals the level before it");
    } else {
      const int step = row.level > before ? 1 : -1;
      if (direction_ == 0) direction_ = step;
      if (step != direction_)
        warn("level " + std::to_string(row.level) + " does not continue the " +
             (direction_ > 0 ? "rising" : "falling") + " levels: " + std::to_string(before) + " comes before it");
      // Volume and area move as the level does.
      const char* against = step > 0 ? " falls while the level rises" : " rises while the level falls";
      auto moves_against = [&](const Real48& now, const Real48& then) {
        const std::int64_t change = order_key(now) - order_key(then);
        return step > 0 ? change < 0 : change > 0;
      };
      if (moves_against(row.volume, previous_.volume)) warn(std::string("the volume") + against);
      if (moves_against(row.area, previous_.area)) warn(std::string("the area") + against);
    }
  }
  previous_ = row;
  have_previous_ = true;
}

}  // namespace lakereport
