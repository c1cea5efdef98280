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

// The `n` rows at `starts` against the extremes `best` so far (keys that
// `key_of` makes: of a row's level, volume and area).
template <typename Key, typename KeyOf>
[[gnu::always_inline]] inline void scan(const char* const* starts, std::size_t n, KeyOf key_of, Key* best,
                                        ShapeExtremes::Found& found) {
  for (std::size_t k = 0; k < n; ++k) {
    const char* const row = starts[k];
    const Key level = key_of(row, 0);
    const Key volume = key_of(row, 1);
    const Key area = key_of(row, 2);
    if (level < best[kLevelMin]) best[kLevelMin] = level, found[kLevelMin] = k;
    if (level > best[kLevelMax]) best[kLevelMax] = level, found[kLevelMax] = k;
    if (volume < best[kVolumeMin]) best[kVolumeMin] = volume, found[kVolumeMin] = k;
    if (volume > best[kVolumeMax]) best[kVolumeMax] = volume, found[kVolumeMax] = k;
    if (area < best[kAreaMin]) best[kAreaMin] = area, found[kAreaMin] = k;
    if (area > best[kAreaMax]) best[kAreaMax] = area, found[kAreaMax] = k;
  }
}

// The rows of tokens of at most 8 bytes, their keys compared in the lanes
// in use (KeyExtremes).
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

[[gnu::always_inline]] inline std::uint64_t ShapeExtremes::Token::narrow(const char* row) const {
  return (load8_first_highest(row + at) & high_mask) ^ flip;
}

[[gnu::always_inline]] inline ShapeExtremes::Key ShapeExtremes::Token::wide(const char* row) const {
  return static_cast<Key>(narrow(row)) << 64 | ((load8_first_highest(row + at + 8) & low_mask) ^ flip);
}

ShapeExtremes::Token ShapeExtremes::token(const RowShape& shape, unsigned from, unsigned to) {
  const bool negative = ((shape.minus >> from) & 1U) != 0;
  Token t;
  t.at = from + (negative ? 1U : 0U);
  t.length = to - t.at;
  t.flip = negative ? ~std::uint64_t{0} : 0;
  t.high_mask = top_bytes(t.length);
  t.low_mask = top_bytes(t.length > 8 ? t.length - 8 : 0);
  return t;
}

void ShapeExtremes::begin(const RowShape& shape, const char* first) {
  const RowTokens& t = shape.tokens;
  tokens_ = {token(shape, 0, t.level_end), token(shape, t.volume_start, t.volume_end),
             token(shape, t.area_start, t.area_end)};
  wide_ = std::any_of(tokens_.begin(), tokens_.end(), [](const Token& k) { return k.length > 8; });
  for (std::size_t i = 0; i < 3; ++i)
    best_[2 * i] = best_[2 * i + 1] = wide_ ? tokens_[i].wide(first) : tokens_[i].narrow(first);
}

void ShapeExtremes::take(const char* const* starts, std::size_t n, Found& found) {
  found.fill(kEarlier);
  const std::array<Token, 3>& t = tokens_;
  if (wide_) {
    scan(starts, n, [&](const char* row, std::size_t i) { return t[i].wide(row); }, best_, found);
    return;
  }
  std::uint64_t best[kExtremes];
  std::copy(std::begin(best_), std::end(best_), best);
  const KeyPlan plan{{t[0].at, t[1].at, t[2].at},
                     {t[0].length, t[1].length, t[2].length},
                     {t[0].high_mask, t[1].high_mask, t[2].high_mask},
                     {t[0].flip, t[1].flip, t[2].flip}};
  with_lanes<ScanNarrow>(starts, n, plan, best, found);
  std::copy(std::begin(best), std::end(best), best_);
}

}  // namespace lakereport
