// The rules that a block's data rows should follow for a report to be
// trusted, checked row after row: the levels strictly fall or strictly rise,
// volume and area move with the level, and neither is negative.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "row.h"

namespace lakereport {

/// Checks the data rows of one block in file order (the end row is not
/// given to it). Each problem goes to `warn` with the text of the warning.
class BlockRules {
 public:
  using Warn = std::function<void(std::string_view text)>;

  /// Checks `row` against the rows before it.
  void check(const Row& row, const Warn& warn);

 private:
  bool have_previous_ = false;
  Row previous_;
  int direction_ = 0;  // +1 rising, -1 falling, 0 not known yet
};

/// A key that orders 6-byte reals as their values do.
std::int64_t order_key(const Real48& value);

}  // namespace lakereport
