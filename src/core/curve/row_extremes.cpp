#include "core/curve/row_extremes.h"

#include <cstdint>
#include <cstring>

#include "core/rows/lanes.h"

namespace lakereport {

namespace {

// A row's 6-byte volume lies at byte 4, its area at byte 10.
static_assert(sizeof(Row) == 16 && sizeof(Real48) == 6 && alignof(Real48) == 1);

void find_extremes_plainly(const Row* rows, std::size_t n, std::size_t (&at)[kExtremes]) {
  for (std::size_t& a : at) a = 0;
  std::int32_t level_min = rows[0].level;
  std::int32_t level_max = level_min;
  double volume_min = rows[0].volume.to_double();
  double volume_max = volume_min;
  double area_min = rows[0].area.to_double();
  double area_max = area_min;
  // Strict comparisons: of equal values the first one stays.
  for (std::size_t k = 1; k < n; ++k) {
    const std::int32_t level = rows[k].level;
    const double volume = rows[k].volume.to_double();
    const double area = rows[k].area.to_double();
    if (level < level_min) level_min = level, at[kLevelMin] = k;
    if (level > level_max) level_max = level, at[kLevelMax] = k;
    if (volume < volume_min) volume_min = volume, at[kVolumeMin] = k;
    if (volume > volume_max) volume_max = volume, at[kVolumeMax] = k;
    if (area < area_min) area_min = area, at[kAreaMin] = k;
    if (area > area_max) area_max = area, at[kAreaMax] = k;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(LAKEREPORT_PORTABLE)
#define LAKEREPORT_ROW_EXTREMES_AVX2 1

// A 6-byte real as a number whose order is the values': zero for a zero
// exponent, else the exponent above the fraction, negated for a negative
// value. Of two rows, one in each half: the volume's number in the first
// 64 bits, the area's in the second.
[[gnu::target("avx2")]] inline __m256i numbers_of(__m256i two_rows) {
  const __m256i reals = _mm256_setr_epi8(4, 5, 6, 7, 8, 9, -1, -1, 10, 11, 12, 13, 14, 15, -1, -1,  //
                                         4, 5, 6, 7, 8, 9, -1, -1, 10, 11, 12, 13, 14, 15, -1, -1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i w = _mm256_shuffle_epi8(two_rows, reals);
  const __m256i exponent_zero = _mm256_cmpeq_epi64(_mm256_and_si256(w, _mm256_set1_epi64x(0xFF)), zero);
  const __m256i exponent = _mm256_and_si256(_mm256_slli_epi64(w, 39), _mm256_set1_epi64x((std::int64_t{1} << 47) - 1));
  const __m256i fraction = _mm256_and_si256(_mm256_srli_epi64(w, 8), _mm256_set1_epi64x((std::int64_t{1} << 39) - 1));
  const __m256i magnitude = _mm256_andnot_si256(exponent_zero, _mm256_or_si256(exponent, fraction));
  const __m256i negative = _mm256_cmpgt_epi64(zero, _mm256_slli_epi64(w, 16));
  return _mm256_sub_epi64(_mm256_xor_si256(magnitude, negative), negative);
}

[[gnu::target("avx2")]] inline __m256i two_rows_at(const Row* r) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r));
}

// The least and greatest values of each lane and the first places that
// have them, of 32-bit or of 64-bit lanes.
struct Extremes {
  __m256i least, most, least_at, most_at;
};

template <int kBits>
[[gnu::target("avx2")]] inline __m256i greater(__m256i x, __m256i y) {
  return kBits == 32 ? _mm256_cmpgt_epi32(x, y) : _mm256_cmpgt_epi64(x, y);
}

template <int kBits>
[[gnu::target("avx2")]] inline __m256i blend(__m256i x, __m256i y, __m256i mask) {
  if constexpr (kBits == 32)
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(y), _mm256_castsi256_ps(mask)));
  return _mm256_castpd_si256(_mm256_blendv_pd(_mm256_castsi256_pd(x), _mm256_castsi256_pd(y), _mm256_castsi256_pd(mask)));
}

// Takes `value` at `place` into `e`: only beyond the extremes, so that the
// first of equal ones stays.
template <int kBits>
[[gnu::target("avx2")]] inline void take(Extremes& e, __m256i value, __m256i place) {
  const __m256i below = greater<kBits>(e.least, value);
  const __m256i beyond = greater<kBits>(value, e.most);
  e.least = blend<kBits>(e.least, value, below);
  e.least_at = blend<kBits>(e.least_at, place, below);
  e.most = blend<kBits>(e.most, value, beyond);
  e.most_at = blend<kBits>(e.most_at, place, beyond);
}

// Two rows at a time, one in each half of the vector, the levels first and
// then the volumes and areas. Each half's first 32 bits keep the least and
// greatest level of its column (the even or the odd rows) and the first row
// that has it; each 64-bit lane does so for the numbers of its column (the
// volumes or the areas of the even or of the odd rows).
[[gnu::target("avx2")]] void find_extremes_avx2(const Row* rows, std::size_t n, std::size_t (&at)[kExtremes]) {
  const __m256i step = _mm256_set1_epi64x(2);
  const __m256i first = two_rows_at(rows);
  const __m256i start = _mm256_setr_epi64x(0, 0, 1, 1);
  Extremes levels{first, first, start, start};
  __m256i place = start;
  std::size_t k = 2;
  for (; k + 1 < n; k += 2) {
    place = _mm256_add_epi64(place, step);
    take<32>(levels, two_rows_at(rows + k), place);
  }
  const __m256i first_numbers = numbers_of(first);
  Extremes numbers{first_numbers, first_numbers, start, start};
  place = start;
  for (k = 2; k + 1 < n; k += 2) {
    place = _mm256_add_epi64(place, step);
    take<64>(numbers, numbers_of(two_rows_at(rows + k)), place);
  }
  alignas(32) std::int64_t n_min[4], n_max[4], n_min_at[4], n_max_at[4];
  alignas(32) std::int32_t l_min[8], l_max[8], l_min_at[8], l_max_at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(n_min), numbers.least);
  _mm256_store_si256(reinterpret_cast<__m256i*>(n_max), numbers.most);
  _mm256_store_si256(reinterpret_cast<__m256i*>(n_min_at), numbers.least_at);
  _mm256_store_si256(reinterpret_cast<__m256i*>(n_max_at), numbers.most_at);
  _mm256_store_si256(reinterpret_cast<__m256i*>(l_min), levels.least);
  _mm256_store_si256(reinterpret_cast<__m256i*>(l_max), levels.most);
  _mm256_store_si256(reinterpret_cast<__m256i*>(l_min_at), levels.least_at);
  _mm256_store_si256(reinterpret_cast<__m256i*>(l_max_at), levels.most_at);
  // Of the even rows' and the odd rows' extreme, the more extreme, or the
  // first of equal ones.
  const auto pick = [](auto even, auto even_at, auto odd, auto odd_at, bool least) {
    const bool odd_wins = least ? (odd < even || (odd == even && odd_at < even_at))
                                : (odd > even || (odd == even && odd_at < even_at));
    return static_cast<std::size_t>(odd_wins ? odd_at : even_at);
  };
  at[kLevelMin] = pick(l_min[0], l_min_at[0], l_min[4], l_min_at[4], true);
  at[kLevelMax] = pick(l_max[0], l_max_at[0], l_max[4], l_max_at[4], false);
  at[kVolumeMin] = pick(n_min[0], n_min_at[0], n_min[2], n_min_at[2], true);
  at[kVolumeMax] = pick(n_max[0], n_max_at[0], n_max[2], n_max_at[2], false);
  at[kAreaMin] = pick(n_min[1], n_min_at[1], n_min[3], n_min_at[3], true);
  at[kAreaMax] = pick(n_max[1], n_max_at[1], n_max[3], n_max_at[3], false);
  // An odd row left over comes last: it takes an extreme only beyond it.
  if (k < n) {
    const Row& last = rows[k];
    const auto volume = [&](std::size_t i) { return rows[i].volume.to_double(); };
    const auto area = [&](std::size_t i) { return rows[i].area.to_double(); };
    if (last.level < rows[at[kLevelMin]].level) at[kLevelMin] = k;
    if (last.level > rows[at[kLevelMax]].level) at[kLevelMax] = k;
    if (volume(k) < volume(at[kVolumeMin])) at[kVolumeMin] = k;
    if (volume(k) > volume(at[kVolumeMax])) at[kVolumeMax] = k;
    if (area(k) < area(at[kAreaMin])) at[kAreaMin] = k;
    if (area(k) > area(at[kAreaMax])) at[kAreaMax] = k;
  }
}
#endif

}  // namespace

void find_extremes(const Row* rows, std::size_t n, std::size_t (&at)[kExtremes]) {
#ifdef LAKEREPORT_ROW_EXTREMES_AVX2
  if (n >= 4 && row_lanes() == RowLanes::kAvx2) return find_extremes_avx2(rows, n, at);
#endif
  find_extremes_plainly(rows, n, at);
}

}  // namespace lakereport
