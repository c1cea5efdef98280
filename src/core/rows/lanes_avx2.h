// The kind of lanes AVX2: bytes classified 32 at a time, on processors that
// have AVX2. Included by lanes.h, which has the other two kinds (none,
// SSE2). Code that uses these members is built for AVX2
// (LAKEREPORT_AVX2_CODE, as with_lanes builds a kernel, everything it calls
// inlined) and runs only where the processor has it; lambdas are left out
// here, as they would not be built for AVX2.
#pragma once

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace lakereport {

/// The shuffles that put the digits of a token of 16 bytes at the end of
/// them, the point taken out: entry [at][count] for a point at byte `at`
/// (16: none) and `count` digits; the bytes in front of them zero.
using DigitOrders = std::array<std::array<std::array<std::int8_t, 16>, 17>, 17>;
constexpr DigitOrders digit_orders() {
  DigitOrders table{};
  for (unsigned at = 0; at <= 16; ++at)
    for (unsigned count = 0; count <= 16; ++count)
      for (unsigned j = 0; j < 16; ++j) {
        const int i = static_cast<int>(j + count) - 16;  // the digit's place among the digits
        const int from = i < 0 ? 16 : i < static_cast<int>(at) ? i : i + 1;
        table[at][count][j] = static_cast<std::int8_t>(from < 16 ? from : -128);
      }
  return table;
}

struct Avx2Lanes : Sse2Lanes {  // the SSE2 members that have no 32-byte form
  static constexpr RowLanes kKind = RowLanes::kAvx2;
  static bool available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
  }

  [[LAKEREPORT_AVX2_CODE]] static inline std::uint32_t bits(__m256i lanes) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes));
  }
  [[LAKEREPORT_AVX2_CODE]] static inline std::uint64_t bits(__m256i low, __m256i high) {
    return bits(low) | std::uint64_t{bits(high)} << 32;
  }
  [[LAKEREPORT_AVX2_CODE]] static inline __m256i blanks(__m256i x) {
    return _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(32)), x);
  }
  [[LAKEREPORT_AVX2_CODE]] static inline __m256i digits(__m256i x) {
    const __m256i v = _mm256_sub_epi8(x, _mm256_set1_epi8('0'));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(9)), v);
  }
  [[LAKEREPORT_AVX2_CODE]] static inline __m256i bytes(__m256i x, char c) {
    return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(c));
  }
  [[LAKEREPORT_AVX2_CODE]] static inline __m256i signs(__m256i x) {
    return _mm256_or_si256(bytes(x, '+'), bytes(x, '-'));
  }
  [[LAKEREPORT_AVX2_CODE]] static inline __m256i exponents(__m256i x) {
    return bytes(_mm256_or_si256(x, _mm256_set1_epi8(0x20)), 'e');  // 'E' as 'e'
  }
  [[LAKEREPORT_AVX2_CODE]] static inline __m256i load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }

  [[LAKEREPORT_AVX2_CODE]] static inline ByteMasks masks_of(const char* p) {
    const __m256i x0 = load(p);
    const __m256i x1 = load(p + 32);
    ByteMasks m;
    m.blank = bits(blanks(x0), blanks(x1));
    m.digit = bits(digits(x0), digits(x1));
    m.point = bits(bytes(x0, '.'), bytes(x1, '.'));
    m.sign = bits(signs(x0), signs(x1));
    m.exponent = bits(exponents(x0), exponents(x1));
    m.cr = bits(bytes(x0, kCR), bytes(x1, kCR));
    return m;
  }

  [[LAKEREPORT_AVX2_CODE]] static inline std::uint64_t deposit(std::uint64_t bits, std::uint64_t mask) {
    return _pdep_u64(bits, mask);
  }
  [[LAKEREPORT_AVX2_CODE]] static inline std::uint64_t extract(std::uint64_t bits, std::uint64_t mask) {
    return _pext_u64(bits, mask);
  }

  [[LAKEREPORT_AVX2_CODE]] static inline bool lies_in(const char* p, const std::uint8_t* low, const std::uint8_t* span,
                                                      unsigned cr) {
    const __m256i x0 = load(p);
    const __m256i x1 = load(p + 32);
    const __m256i* l = reinterpret_cast<const __m256i*>(low);
    const __m256i* s = reinterpret_cast<const __m256i*>(span);
    const __m256i out = _mm256_or_si256(_mm256_subs_epu8(_mm256_sub_epi8(x0, _mm256_load_si256(l)), _mm256_load_si256(s)),
                                        _mm256_subs_epu8(_mm256_sub_epi8(x1, _mm256_load_si256(l + 1)), _mm256_load_si256(s + 1)));
    return _mm256_testz_si256(out, out) != 0 && (bits(bytes(x0, kCR), bytes(x1, kCR)) & ((std::uint64_t{1} << cr) - 1)) == 0;
  }

  /// The digits of the tokens at `a` and `b` -- each digits with at most
  /// one point, ended by a blank within 16 bytes -- as numbers, value[0]
  /// and value[1], with how many of each lie behind its point: the 16 bytes
  /// of each token in a lane, its digits moved to the lane's end behind
  /// zeros and its point taken out by one shuffle, then combined in pairs,
  /// fours and eights. False, with nothing set, where a token is longer
  /// than 15 bytes.
  [[LAKEREPORT_AVX2_CODE]] static inline bool two_decimals(const char* a, const char* b, std::uint64_t* value,
                                                           std::int32_t* fraction) {
    const __m256i x = _mm256_sub_epi8(
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(b), reinterpret_cast<const __m128i*>(a)),
        _mm256_set1_epi8('0'));
    const std::uint32_t digit = bits(_mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(9)), x));
    const std::uint32_t point = bits(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('.' - '0')));
    const std::uint32_t other = ~(digit | point);
    const auto end_a = static_cast<unsigned>(std::countr_zero(other | 0x10000U));
    const auto end_b = static_cast<unsigned>(std::countr_zero((other >> 16) | 0x10000U));
    if ((end_a | end_b) >= 16) return false;
    const std::uint32_t point_a = point & ((1U << end_a) - 1U);
    const std::uint32_t point_b = (point >> 16) & ((1U << end_b) - 1U);
    const auto at_a = static_cast<unsigned>(std::countr_zero(point_a | 0x10000U));
    const auto at_b = static_cast<unsigned>(std::countr_zero(point_b | 0x10000U));
    fraction[0] = point_a != 0 ? static_cast<std::int32_t>(end_a - at_a - 1) : 0;
    fraction[1] = point_b != 0 ? static_cast<std::int32_t>(end_b - at_b - 1) : 0;
    static constexpr DigitOrders kOrders = digit_orders();
    const __m256i order =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(kOrders[at_b][end_b - (point_b != 0)].data()),
                            reinterpret_cast<const __m128i*>(kOrders[at_a][end_a - (point_a != 0)].data()));
    const __m256i d = _mm256_shuffle_epi8(x, order);
    const __m256i pairs = _mm256_maddubs_epi16(d, _mm256_set1_epi16(1 << 8 | 10));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(1 << 16 | 100));
    const __m256i eights = _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), _mm256_set1_epi32(1 << 16 | 10000));
    // Each 64-bit lane: the first eight digits' value, then the last eight's.
    const __m256i whole = _mm256_add_epi64(_mm256_mul_epu32(eights, _mm256_set1_epi64x(100000000)),
                                           _mm256_srli_epi64(eights, 32));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(value),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(whole, 0x08)));
    return true;
  }

  /// Four reals value[k] * 10^-fraction[k] (fraction[k] at most 22) as
  /// token_words::store_decimal stores them, in the layout of Real48's 6
  /// bytes, each in the low bytes of word[k] (0 for a value of 0): each
  /// value below 2^52 taken as a double by its bits, scaled by `tenths`
  /// (10^-k, the doubles nearest), the top 40 of the product's 53 bits
  /// kept, rounded. False, with nothing set, where a value is 2^52 or more
  /// or a product lies too near the point at which its 40-bit rounding
  /// turns (store_decimal decides those).
  [[LAKEREPORT_AVX2_CODE]] static inline bool four_reals(const std::uint64_t* value, const std::int32_t* fraction,
                                                         const double* tenths, std::uint64_t* word) {
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(value));
    const __m256d exact = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(m, _mm256_set1_epi64x(0x4330000000000000))),
                                        _mm256_set1_pd(0x1p52));
    const __m256d scale =
        _mm256_mask_i32gather_pd(_mm256_setzero_pd(), tenths, _mm_loadu_si128(reinterpret_cast<const __m128i*>(fraction)),
                                 _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
    const __m256i q = _mm256_castpd_si256(_mm256_mul_pd(exact, scale));
    const __m256i from_turn = _mm256_sub_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(0x1FFF)), _mm256_set1_epi64x(0xFFC));
    const __m256i odd = _mm256_or_si256(
        _mm256_srli_epi64(m, 52),  // (not zero for 2^52 or more)
        _mm256_and_si256(_mm256_cmpgt_epi64(from_turn, _mm256_set1_epi64x(-1)),
                         _mm256_cmpgt_epi64(_mm256_set1_epi64x(9), from_turn)));
    if (_mm256_testz_si256(odd, odd) == 0) return false;
    // The top 40 of the 53 bits, rounded; a carry out of them halves them
    // and raises the exponent.
    const __m256i significand = _mm256_or_si256(_mm256_and_si256(q, _mm256_set1_epi64x((std::int64_t{1} << 52) - 1)),
                                                _mm256_set1_epi64x(std::int64_t{1} << 52));
    __m256i top = _mm256_add_epi64(_mm256_srli_epi64(significand, 13),
                                   _mm256_and_si256(_mm256_srli_epi64(significand, 12), _mm256_set1_epi64x(1)));
    const __m256i carry = _mm256_srli_epi64(top, 40);
    top = _mm256_srlv_epi64(top, carry);
    // Real48: the exponent byte (biased by 129, from the double's 1023),
    // then the 39 bits behind the top one.
    const __m256i exponent = _mm256_add_epi64(_mm256_sub_epi64(_mm256_srli_epi64(q, 52), _mm256_set1_epi64x(1023 - 129)),
                                              carry);
    const __m256i fields = _mm256_or_si256(
        exponent, _mm256_slli_epi64(_mm256_and_si256(top, _mm256_set1_epi64x((std::int64_t{1} << 39) - 1)), 8));
    const __m256i zero = _mm256_cmpeq_epi64(m, _mm256_setzero_si256());
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(word), _mm256_andnot_si256(zero, fields));
    return true;
  }

  /// As Sse2Lanes::carry, eight positions at a time (and four for the rest).
  template <std::size_t N>
  [[LAKEREPORT_AVX2_CODE]] static inline void carry(std::uint32_t* position, const std::uint32_t* removed,
                                                    std::size_t count) {
    static_assert(N % 4 == 0);
    constexpr std::size_t kWide = N / 8;
    constexpr bool kNarrow = N % 8 != 0;
    __m256i wide[kWide];
    __m128i narrow = _mm_setzero_si128();
    for (std::size_t k = 0; k < kWide; ++k) wide[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(position + 8 * k));
    if constexpr (kNarrow) narrow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(position + 8 * kWide));
    for (std::size_t i = 0; i < count; ++i) {
      const __m256i below = _mm256_set1_epi32(static_cast<int>(removed[i] - 1U));
      for (__m256i& lane : wide) lane = _mm256_sub_epi32(lane, _mm256_cmpgt_epi32(lane, below));
      if constexpr (kNarrow) narrow = _mm_sub_epi32(narrow, _mm_cmpgt_epi32(narrow, _mm256_castsi256_si128(below)));
    }
    for (std::size_t k = 0; k < kWide; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(position + 8 * k), wide[k]);
    if constexpr (kNarrow) _mm_storeu_si128(reinterpret_cast<__m128i*>(position + 8 * kWide), narrow);
  }

  [[LAKEREPORT_AVX2_CODE]] static inline Compared compare(const char* p, const char* q) {
    const __m256i a = load(p);
    const __m256i b = load(q);
    return {bits(_mm256_cmpeq_epi8(a, b)), bits(_mm256_cmpgt_epi8(a, b)), bits(digits(a))};
  }

  [[LAKEREPORT_AVX2_CODE]] static inline LineMasks line_masks_of(const char* p) {
    const __m256i x0 = load(p);
    const __m256i x1 = load(p + 32);
    const std::uint64_t cr = bits(bytes(x0, kCR), bytes(x1, kCR));
    return {cr, bits(bytes(x0, kLF), bytes(x1, kLF)), bits(_mm256_or_si256(bytes(x0, kCtrlZ), bytes(x1, kCtrlZ))),
            __builtin_popcountll(cr)};
  }

  // A row's 6-byte volume lies at byte 4, its area at byte 10.
  static_assert(sizeof(Row) == 16 && sizeof(Real48) == 6 && alignof(Real48) == 1);

  // A 6-byte real as a number whose order is the values': zero for a zero
  // exponent, else the exponent above the fraction, negated for a negative
  // value. Of two rows, one in each half: the volume's number in the first
  // 64 bits, the area's in the second.
  [[LAKEREPORT_AVX2_CODE]] static inline __m256i numbers_of(__m256i two_rows) {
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

  [[LAKEREPORT_AVX2_CODE]] static inline __m256i two_rows_at(const Row* r) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r));
  }

  // The least and greatest values of each lane and the first places that
  // have them, of 32-bit or of 64-bit lanes.
  struct LaneExtremes {
    __m256i least, most, least_at, most_at;
  };

  template <int kBits>
  [[LAKEREPORT_AVX2_CODE]] static inline __m256i greater(__m256i x, __m256i y) {
    return kBits == 32 ? _mm256_cmpgt_epi32(x, y) : _mm256_cmpgt_epi64(x, y);
  }

  template <int kBits>
  [[LAKEREPORT_AVX2_CODE]] static inline __m256i blend(__m256i x, __m256i y, __m256i mask) {
    if constexpr (kBits == 32)
      return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(y), _mm256_castsi256_ps(mask)));
    return _mm256_castpd_si256(_mm256_blendv_pd(_mm256_castsi256_pd(x), _mm256_castsi256_pd(y), _mm256_castsi256_pd(mask)));
  }

  // Takes `value` at `place` into `e`: only beyond the extremes, so that the
  // first of equal ones stays.
  template <int kBits>
  [[LAKEREPORT_AVX2_CODE]] static inline void take(LaneExtremes& e, __m256i value, __m256i place) {
    const __m256i below = greater<kBits>(e.least, value);
    const __m256i beyond = greater<kBits>(value, e.most);
    e.least = blend<kBits>(e.least, value, below);
    e.least_at = blend<kBits>(e.least_at, place, below);
    e.most = blend<kBits>(e.most, value, beyond);
    e.most_at = blend<kBits>(e.most_at, place, beyond);
  }

  // Of the even rows' and the odd rows' extreme, the more extreme, or the
  // first of equal ones.
  template <typename T>
  static std::size_t pick(T even, T even_at, T odd, T odd_at, bool least) {
    const bool odd_wins = least ? (odd < even || (odd == even && odd_at < even_at))
                                : (odd > even || (odd == even && odd_at < even_at));
    return static_cast<std::size_t>(odd_wins ? odd_at : even_at);
  }

  /// As NoLanes::row_extremes, two rows at a time from 4 rows on, one in
  /// each half of the vector, the levels first and then the volumes and
  /// areas. Each half's first 32 bits keep the least and greatest level of
  /// its column (the even or the odd rows) and the first row that has it;
  /// each 64-bit lane does so for the numbers of its column (the volumes or
  /// the areas of the even or of the odd rows).
  [[LAKEREPORT_AVX2_CODE]] static inline void row_extremes(const Row* rows, std::size_t n,
                                                           std::size_t (&at)[kExtremes]) {
    if (n < 4) return NoLanes::row_extremes(rows, n, at);
    const __m256i step = _mm256_set1_epi64x(2);
    const __m256i first = two_rows_at(rows);
    const __m256i start = _mm256_setr_epi64x(0, 0, 1, 1);
    LaneExtremes levels{first, first, start, start};
    __m256i place = start;
    std::size_t k = 2;
    for (; k + 1 < n; k += 2) {
      place = _mm256_add_epi64(place, step);
      take<32>(levels, two_rows_at(rows + k), place);
    }
    const __m256i first_numbers = numbers_of(first);
    LaneExtremes numbers{first_numbers, first_numbers, start, start};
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
    at[kLevelMin] = pick(l_min[0], l_min_at[0], l_min[4], l_min_at[4], true);
    at[kLevelMax] = pick(l_max[0], l_max_at[0], l_max[4], l_max_at[4], false);
    at[kVolumeMin] = pick(n_min[0], n_min_at[0], n_min[2], n_min_at[2], true);
    at[kVolumeMax] = pick(n_max[0], n_max_at[0], n_max[2], n_max_at[2], false);
    at[kAreaMin] = pick(n_min[1], n_min_at[1], n_min[3], n_min_at[3], true);
    at[kAreaMax] = pick(n_max[1], n_max_at[1], n_max[3], n_max_at[3], false);
    // An odd row left over comes last: it takes an extreme only beyond it.
    if (k < n) {
      const Row& last = rows[k];
      const double volume = last.volume.to_double(), area = last.area.to_double();
      if (last.level < rows[at[kLevelMin]].level) at[kLevelMin] = k;
      if (last.level > rows[at[kLevelMax]].level) at[kLevelMax] = k;
      if (volume < rows[at[kVolumeMin]].volume.to_double()) at[kVolumeMin] = k;
      if (volume > rows[at[kVolumeMax]].volume.to_double()) at[kVolumeMax] = k;
      if (area < rows[at[kAreaMin]].area.to_double()) at[kAreaMin] = k;
      if (area > rows[at[kAreaMax]].area.to_double()) at[kAreaMax] = k;
    }
  }

  /// As NoLanes::KeyExtremes, with a row's three keys in three 64-bit lanes
  /// (level, volume, area), put together with one shuffle and compared at
  /// once. The keys of one lane have one sign, so signed comparisons order
  /// them as unsigned ones would. Wide keys (WideKeyPlan) take the 16 bytes
  /// at each token, level and area in one register and the volume twice in
  /// another, each shuffled so that byte 2j and 2j + 1 are the high and the
  /// low nibble of the key's byte j, and joined by a multiply-add and a pack:
  /// the lanes are then level, volume, area, volume.
  template <typename Plan>
  class KeyExtremesOf {
    static constexpr bool kWide = std::is_same_v<Plan, WideKeyPlan>;

   public:
    [[LAKEREPORT_AVX2_CODE]] KeyExtremesOf(const Plan& plan, const std::uint64_t* best) : at_{} {
      alignas(32) std::int8_t control[2][32] = {};
      if constexpr (kWide) {
        for (unsigned t = 0; t < 3; ++t)
          for (unsigned b = 0; b < 16; ++b) {
            const int i = static_cast<int>(plan.length[t]) - static_cast<int>(b) - (b % 2 == 0 ? 2 : 0);
            const auto from = static_cast<std::int8_t>(i < 0 ? -128 : plan.from[t][i]);
            if (t == 1) control[1][b] = control[1][16 + b] = from;
            else control[0][t == 0 ? b : 16 + b] = from;
          }
      } else {
        // Lane t takes the 8 bytes at its token, byte j of the token going
        // to byte 7 - j of the lane (the first highest); bytes behind the
        // token are zero.
        for (unsigned t = 0; t < 4; ++t)
          for (unsigned b = 0; b < 8; ++b) {
            const unsigned j = 7 - b;
            control[0][8 * t + b] = t < 3 && j < plan.length[t] ? static_cast<std::int8_t>(8 * (t % 2) + j)
                                                                : static_cast<std::int8_t>(-128);
          }
      }
      for (unsigned t = 0; t < 3; ++t) at_[t] = plan.at[t];
      order_ = _mm256_load_si256(reinterpret_cast<const __m256i*>(control[0]));
      order_volume_ = _mm256_load_si256(reinterpret_cast<const __m256i*>(control[1]));
      flips_ = _mm256_set_epi64x(kWide ? static_cast<long long>(plan.flip[1]) : 0, static_cast<long long>(plan.flip[2]),
                                 static_cast<long long>(plan.flip[1]), static_cast<long long>(plan.flip[0]));
      least_ = _mm256_set_epi64x(0, static_cast<long long>(best[kAreaMin]), static_cast<long long>(best[kVolumeMin]),
                                 static_cast<long long>(best[kLevelMin]));
      most_ = _mm256_set_epi64x(0, static_cast<long long>(best[kAreaMax]), static_cast<long long>(best[kVolumeMax]),
                                static_cast<long long>(best[kLevelMax]));
      least_at_ = most_at_ = _mm256_set1_epi64x(static_cast<long long>(kNoneBeyond));
      here_ = _mm256_setzero_si256();
    }
    [[LAKEREPORT_AVX2_CODE]] void take(const char* row) {
      __m256i keys;
      if constexpr (kWide) {
        const __m128i level = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at_[0]));
        const __m128i volume = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at_[1]));
        const __m128i area = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at_[2]));
        const __m256i low4 = _mm256_set1_epi8(15), nibble_pairs = _mm256_set1_epi16(0x0110);
        const __m256i level_area = _mm256_and_si256(
            _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(level), area, 1), order_), low4);
        const __m256i volumes = _mm256_and_si256(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(volume), order_volume_), low4);
        keys = _mm256_xor_si256(_mm256_packus_epi16(_mm256_maddubs_epi16(level_area, nibble_pairs),
                                                    _mm256_maddubs_epi16(volumes, nibble_pairs)),
                                flips_);
      } else {
        long long level, volume, area;
        std::memcpy(&level, row + at_[0], 8);
        std::memcpy(&volume, row + at_[1], 8);
        std::memcpy(&area, row + at_[2], 8);
        const __m256i bytes = _mm256_blend_epi32(
            _mm256_blend_epi32(_mm256_set1_epi64x(level), _mm256_set1_epi64x(volume), 0x0C), _mm256_set1_epi64x(area),
            0x30);
        keys = _mm256_xor_si256(_mm256_shuffle_epi8(bytes, order_), flips_);
      }
      const __m256i lower = _mm256_cmpgt_epi64(least_, keys);
      const __m256i higher = _mm256_cmpgt_epi64(keys, most_);
      least_ = _mm256_blendv_epi8(least_, keys, lower);
      least_at_ = _mm256_blendv_epi8(least_at_, here_, lower);
      most_ = _mm256_blendv_epi8(most_, keys, higher);
      most_at_ = _mm256_blendv_epi8(most_at_, here_, higher);
      here_ = _mm256_add_epi64(here_, _mm256_set1_epi64x(1));
    }
    [[LAKEREPORT_AVX2_CODE]] void put(std::uint64_t* best, std::size_t* found) const {
      alignas(32) std::uint64_t lanes[4][4];
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), least_);
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), most_);
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), least_at_);
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[3]), most_at_);
      for (std::size_t t = 0; t < 3; ++t) {
        best[kLevelMin + 2 * t] = lanes[0][t];
        best[kLevelMax + 2 * t] = lanes[1][t];
        found[kLevelMin + 2 * t] = static_cast<std::size_t>(lanes[2][t]);
        found[kLevelMax + 2 * t] = static_cast<std::size_t>(lanes[3][t]);
      }
    }

   private:
    unsigned at_[3];
    __m256i order_, order_volume_, flips_, least_, most_, least_at_, most_at_, here_;
  };
  using KeyExtremes = KeyExtremesOf<KeyPlan>;
  using WideKeyExtremes = KeyExtremesOf<WideKeyPlan>;
};

}  // namespace lakereport
