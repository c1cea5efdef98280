#include "core/curve/shape_extremes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/rows/lanes.h"
#include "core/rows/row_observer.h"

namespace lakereport {

namespace {

// A token's 16 bytes from its start lie in a row's readable bytes.
static_assert(31 + 16 <= kShapedRowBytes);

// The top `n` bytes of a word.
constexpr std::uint64_t top_bytes(unsigned n) {
  return n >= 8 ? ~std::uint64_t{0} : n == 0 ? 0 : ~std::uint64_t{0} << (8 * (8 - n));
}

// The rows of tokens of at most 8 bytes, their keys compared in the lanes
// in use (KeyExtremes: one key at a time with none or SSE2, three at once
// with AVX2).
struct ScanNarrow {
  template <typename Lanes>
  static void run(const char* const* starts, std::size_t n, const KeyPlan& plan, std::uint64_t* best,
                  ShapeExtremes::Found& found) {
    typename Lanes::KeyExtremes extremes(plan, best);
    for (std::size_t k = 0; k < n; ++k) extremes.take(starts[k]);
    extremes.put(best, found.data());
  }
};

}  // namespace

inline ShapeExtremes::Key ShapeExtremes::wide_key(const char* row, unsigned t) const {
  return static_cast<Key>(plan_.key(row, t)) << 64 |
         ((load8_first_highest(row + plan_.at[t] + 8) & low_masks_[t]) ^ plan_.flip[t]);
}

void ShapeExtremes::set_token(unsigned t, const RowShape& shape, unsigned from, unsigned to) {
  const bool negative = ((shape.minus >> from) & 1U) != 0;
  plan_.at[t] = from + (negative ? 1U : 0U);
  plan_.length[t] = to - plan_.at[t];
  plan_.flip[t] = negative ? ~std::uint64_t{0} : 0;
  plan_.mask[t] = top_bytes(plan_.length[t]);
  low_masks_[t] = top_bytes(plan_.length[t] > 8 ? plan_.length[t] - 8 : 0);
}

void ShapeExtremes::begin(const RowShape& shape, const char* first) {
  const RowTokens& t = shape.tokens;
  set_token(0, shape, 0, t.level_end);
  set_token(1, shape, t.volume_start, t.volume_end);
  set_token(2, shape, t.area_start, t.area_end);
  wide_ = std::any_of(std::begin(plan_.length), std::end(plan_.length), [](unsigned n) { return n > 8; });
  for (unsigned i = 0; i < 3; ++i)
    best_[kLevelMin + 2 * i] = best_[kLevelMax + 2 * i] = wide_ ? wide_key(first, i) : plan_.key(first, i);
}

void ShapeExtremes::take(const char* const* starts, std::size_t n, Found& found) {
  found.fill(kEarlier);
  if (wide_) {
    for (std::size_t k = 0; k < n; ++k)
      for (unsigned i = 0; i < 3; ++i) {
        const Key key = wide_key(starts[k], i);
        const std::size_t least = kLevelMin + 2 * i, most = kLevelMax + 2 * i;
        if (key < best_[least]) best_[least] = key, found[least] = k;
        if (key > best_[most]) best_[most] = key, found[most] = k;
      }
    return;
  }
  std::uint64_t best[kExtremes];
  std::copy(std::begin(best_), std::end(best_), best);
  with_lanes<ScanNarrow>(starts, n, plan_, best, found);
  std::copy(std::begin(best), std::end(best), best_);
}

}  // namespace lakereport
