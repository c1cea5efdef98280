// The kind of lanes AVX2: bytes classified 32 at a time, on processors that
// have AVX2. Included by lanes.h, which has the other two kinds (none,
// SSE2). Code that uses these members is built for AVX2
// (LAKEREPORT_AVX2_CODE, as with_lanes builds a kernel, everything it calls
// inlined) and runs only where the processor has it; lambdas are left out
// here, as they would not be built for AVX2.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace lakereport {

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

  [[LAKEREPORT_AVX2_CODE]] static inline Classes classes_of(const char* p) {
    const __m256i x = load(p);
    return {bits(blanks(x)), bits(digits(x)), bits(bytes(x, kCR)), bits(bytes(x, '.')), bits(bytes(x, '-'))};
  }

  [[LAKEREPORT_AVX2_CODE]] static inline bool in_ranges(const char* p, const std::uint8_t* low,
                                                        const std::uint8_t* span, unsigned cr) {
    const __m256i x = load(p);
    const __m256i out = _mm256_subs_epu8(_mm256_sub_epi8(x, _mm256_load_si256(reinterpret_cast<const __m256i*>(low))),
                                         _mm256_load_si256(reinterpret_cast<const __m256i*>(span)));
    return _mm256_testz_si256(out, out) != 0 && (bits(bytes(x, kCR)) & ((1U << cr) - 1U)) == 0;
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

  /// As NoLanes::KeyExtremes, with a row's three keys in three 64-bit lanes
  /// (level, volume, area), put together with one shuffle and compared at
  /// once. The keys of one lane have one sign, so signed comparisons order
  /// them as unsigned ones would.
  class KeyExtremes {
   public:
    [[LAKEREPORT_AVX2_CODE]] KeyExtremes(const KeyPlan& plan, const std::uint64_t* best) : at_{} {
      // Lane t takes the 8 bytes at its token, byte j of the token going to
      // byte 7 - j of the lane (the first highest); bytes behind the token
      // are zero.
      alignas(32) std::int8_t control[32];
      for (unsigned t = 0; t < 4; ++t)
        for (unsigned b = 0; b < 8; ++b) {
          const unsigned j = 7 - b;
          control[8 * t + b] = t < 3 && j < plan.length[t] ? static_cast<std::int8_t>(8 * (t % 2) + j)
                                                           : static_cast<std::int8_t>(-128);
        }
      for (unsigned t = 0; t < 3; ++t) at_[t] = plan.at[t];
      order_ = _mm256_load_si256(reinterpret_cast<const __m256i*>(control));
      flips_ = _mm256_set_epi64x(0, static_cast<long long>(plan.flip[2]), static_cast<long long>(plan.flip[1]),
                                 static_cast<long long>(plan.flip[0]));
      least_ = _mm256_set_epi64x(0, static_cast<long long>(best[kAreaMin]), static_cast<long long>(best[kVolumeMin]),
                                 static_cast<long long>(best[kLevelMin]));
      most_ = _mm256_set_epi64x(0, static_cast<long long>(best[kAreaMax]), static_cast<long long>(best[kVolumeMax]),
                                static_cast<long long>(best[kLevelMax]));
      least_at_ = most_at_ = _mm256_set1_epi64x(static_cast<long long>(kNoneBeyond));
      here_ = _mm256_setzero_si256();
    }
    [[LAKEREPORT_AVX2_CODE]] void take(const char* row) {
      long long level, volume, area;
      std::memcpy(&level, row + at_[0], 8);
      std::memcpy(&volume, row + at_[1], 8);
      std::memcpy(&area, row + at_[2], 8);
      const __m256i bytes = _mm256_blend_epi32(
          _mm256_blend_epi32(_mm256_set1_epi64x(level), _mm256_set1_epi64x(volume), 0x0C), _mm256_set1_epi64x(area),
          0x30);
      const __m256i keys = _mm256_xor_si256(_mm256_shuffle_epi8(bytes, order_), flips_);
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
    __m256i order_, flips_, least_, most_, least_at_, most_at_, here_;
  };
};

}  // namespace lakereport
