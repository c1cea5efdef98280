#include "core/curve/shape_extremes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/rows/fast_rows.h"
#include "core/rows/row_observer.h"

namespace lakereport {

namespace {

// A token's 16 bytes from its start lie in a row's readable bytes.
static_assert(31 + 16 <= kShapedRowBytes);

// The 8 bytes at `p` as a number, the first byte highest.
[[gnu::always_inline]] inline std::uint64_t big_endian8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// The top `n` bytes of a word.
constexpr std::uint64_t top_bytes(unsigned n) {
  return n >= 8 ? ~std::uint64_t{0} : n == 0 ? 0 : ~std::uint64_t{0} << (8 * (8 - n));
}

using Extreme = ShapeExtremes::Extreme;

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
    if (level < best[Extreme::kLevelMin]) best[Extreme::kLevelMin] = level, found[Extreme::kLevelMin] = k;
    if (level > best[Extreme::kLevelMax]) best[Extreme::kLevelMax] = level, found[Extreme::kLevelMax] = k;
    if (volume < best[Extreme::kVolumeMin]) best[Extreme::kVolumeMin] = volume, found[Extreme::kVolumeMin] = k;
    if (volume > best[Extreme::kVolumeMax]) best[Extreme::kVolumeMax] = volume, found[Extreme::kVolumeMax] = k;
    if (area < best[Extreme::kAreaMin]) best[Extreme::kAreaMin] = area, found[Extreme::kAreaMin] = k;
    if (area > best[Extreme::kAreaMax]) best[Extreme::kAreaMax] = area, found[Extreme::kAreaMax] = k;
  }
}

#if defined(LAKEREPORT_ROW_AVX2)

// The same for tokens of at most 8 bytes, with the keys of a row in three
// 64-bit lanes (level, volume, area): each row's keys are put together with
// one shuffle and compared at once. The keys of one lane have one sign,
// so signed comparisons order them as unsigned ones would.
[[gnu::target("avx2")]] void scan_avx2(const char* const* starts, std::size_t n,
                                       const unsigned (&at)[3], const unsigned (&length)[3],
                                       const std::uint64_t (&flip)[3], std::uint64_t* best,
                                       ShapeExtremes::Found& found) {
  // Lane t takes the 8 bytes at its token, byte j of the token going to
  // byte 7 - j of the lane (the first highest); bytes behind the token are
  // zero.
  alignas(32) std::int8_t control[32];
  for (unsigned t = 0; t < 4; ++t)
    for (unsigned b = 0; b < 8; ++b) {
      const unsigned j = 7 - b;
      control[8 * t + b] =
          t < 3 && j < length[t] ? static_cast<std::int8_t>(8 * (t % 2) + j) : static_cast<std::int8_t>(-128);
    }
  const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(control));
  const __m256i flips = _mm256_set_epi64x(0, static_cast<long long>(flip[2]), static_cast<long long>(flip[1]),
                                          static_cast<long long>(flip[0]));
  __m256i least = _mm256_set_epi64x(0, static_cast<long long>(best[Extreme::kAreaMin]),
                                    static_cast<long long>(best[Extreme::kVolumeMin]),
                                    static_cast<long long>(best[Extreme::kLevelMin]));
  __m256i most = _mm256_set_epi64x(0, static_cast<long long>(best[Extreme::kAreaMax]),
                                   static_cast<long long>(best[Extreme::kVolumeMax]),
                                   static_cast<long long>(best[Extreme::kLevelMax]));
  const auto earlier = static_cast<long long>(ShapeExtremes::kEarlier);
  __m256i least_at = _mm256_set1_epi64x(earlier);
  __m256i most_at = least_at;
  __m256i here = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi64x(1);
  for (std::size_t k = 0; k < n; ++k) {
    const char* const row = starts[k];
    long long level, volume, area;
    std::memcpy(&level, row + at[0], 8);
    std::memcpy(&volume, row + at[1], 8);
    std::memcpy(&area, row + at[2], 8);
    const __m256i bytes = _mm256_blend_epi32(
        _mm256_blend_epi32(_mm256_set1_epi64x(level), _mm256_set1_epi64x(volume), 0x0C), _mm256_set1_epi64x(area),
        0x30);
    const __m256i keys = _mm256_xor_si256(_mm256_shuffle_epi8(bytes, order), flips);
    const __m256i lower = _mm256_cmpgt_epi64(least, keys);
    const __m256i higher = _mm256_cmpgt_epi64(keys, most);
    least = _mm256_blendv_epi8(least, keys, lower);
    least_at = _mm256_blendv_epi8(least_at, here, lower);
    most = _mm256_blendv_epi8(most, keys, higher);
    most_at = _mm256_blendv_epi8(most_at, here, higher);
    here = _mm256_add_epi64(here, one);
  }
  alignas(32) std::uint64_t lanes[4][4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), least);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), most);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), least_at);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[3]), most_at);
  for (std::size_t t = 0; t < 3; ++t) {
    best[2 * t] = lanes[0][t];
    best[2 * t + 1] = lanes[1][t];
    if (lanes[2][t] != ShapeExtremes::kEarlier) found[2 * t] = static_cast<std::size_t>(lanes[2][t]);
    if (lanes[3][t] != ShapeExtremes::kEarlier) found[2 * t + 1] = static_cast<std::size_t>(lanes[3][t]);
  }
}

#endif

}  // namespace

[[gnu::always_inline]] inline std::uint64_t ShapeExtremes::Token::narrow(const char* row) const {
  return (big_endian8(row + at) & high_mask) ^ flip;
}

[[gnu::always_inline]] inline ShapeExtremes::Key ShapeExtremes::Token::wide(const char* row) const {
  return static_cast<Key>(narrow(row)) << 64 | ((big_endian8(row + at + 8) & low_mask) ^ flip);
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
#if defined(LAKEREPORT_ROW_AVX2)
  if (row_lanes() == RowLanes::kAvx2) {
    scan_avx2(starts, n, {t[0].at, t[1].at, t[2].at}, {t[0].length, t[1].length, t[2].length},
              {t[0].flip, t[1].flip, t[2].flip}, best, found);
    std::copy(std::begin(best), std::end(best), best_);
    return;
  }
#endif
  scan(starts, n, [&](const char* row, std::size_t i) { return t[i].narrow(row); }, best, found);
  std::copy(std::begin(best), std::end(best), best_);
}

}  // namespace lakereport
