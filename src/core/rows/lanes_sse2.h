// The kind of lanes SSE2: bytes classified 16 at a time, on any x86-64.
// Included by lanes.h, which has the other two kinds (none, AVX2).
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace lakereport {

// Classifies text 16 bytes at a time and packs the answers into integer masks in which bit i
// stands for byte i, so that the row templates taking a `Lanes` parameter can work on 64 bytes
// with plain bit arithmetic. The small helpers yield lanes of 0xFF or 0, `bits` turns those into
// mask bits, and the larger functions loop over four loads. Nothing is kept between calls.
struct Sse2Lanes {
  static constexpr RowLanes kKind = RowLanes::kSse2;
  static bool available() { return true; }

  [[gnu::always_inline]] static inline std::uint64_t bits(__m128i lanes, unsigned at) {
    // The cast to 16 bits and the widening come before the shift: shifted as an int, the run at 48
    // would be lost.
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lanes))} << at;
  }
  // x <= 32 as unsigned bytes: min(x, 32) == x; a digit: x - '0' <= 9.
  [[gnu::always_inline]] static inline __m128i blanks(__m128i x) {
    return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(32)), x);
  }
  [[gnu::always_inline]] static inline __m128i digits(__m128i x) {
    // Bytes below '0' wrap to large values: '/' becomes 255 and fails the test against 9, so one
    // comparison checks both ends.
    const __m128i v = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(9)), v);
  }
  [[gnu::always_inline]] static inline __m128i bytes(__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); }
  [[gnu::always_inline]] static inline __m128i load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }

  // All 64 bytes from `p` on are read, whatever they hold, so they must be readable even where a
  // row ends sooner.
  [[gnu::always_inline]] static inline ByteMasks masks_of(const char* p) {
    ByteMasks m;
    for (unsigned i = 0; i < 64; i += 16) {
      const __m128i x = load(p + i);
      m.blank |= bits(blanks(x), i);
      m.digit |= bits(digits(x), i);
      m.point |= bits(bytes(x, '.'), i);
      m.sign |= bits(_mm_or_si128(bytes(x, '+'), bytes(x, '-')), i);
      m.exponent |= bits(bytes(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'e'), i);  // 'E' as 'e'
      m.cr |= bits(bytes(x, kCR), i);
    }
    return m;
  }

  /// As NoLanes::lies_in.
  [[gnu::always_inline]] static inline bool lies_in(const char* p, const std::uint8_t* low, const std::uint8_t* span,
                                                    unsigned cr) {
    __m128i out = _mm_setzero_si128();
    std::uint64_t crs = 0;
    for (unsigned i = 0; i < 4; ++i) {
      const __m128i x = load(p + 16 * i);
      // These loads need 16-byte alignment, which LineRanges gives its arrays; the text itself may
      // begin anywhere.
      const __m128i l = _mm_load_si128(reinterpret_cast<const __m128i*>(low + 16 * i));
      const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(span + 16 * i));
      // The saturating subtraction leaves 0 only where x - l <= s. For a digit's range (low '0',
      // span 9), '7' gives 7 - 9, held at 0, while '/' gives 255 - 9 = 246. A span of 255 lets any
      // byte pass.
      out = _mm_or_si128(out, _mm_subs_epu8(_mm_sub_epi8(x, l), s));
      crs |= bits(bytes(x, kCR), 16 * i);
    }
    // A blank's range, 0 to 32, also admits a CR, which would end the line sooner; hence no CR may
    // lie below `cr`, which must be under 64 for the shift.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(out, _mm_setzero_si128())) == 0xFFFF &&
           (crs & ((std::uint64_t{1} << cr) - 1)) == 0;
  }

  [[gnu::always_inline]] static inline Compared compare(const char* p, const char* q) {
    const __m128i a0 = load(p);
    const __m128i a1 = load(p + 16);
    const __m128i b0 = load(q);
    const __m128i b1 = load(q + 16);
    auto both = [](__m128i x, __m128i y) { return static_cast<std::uint32_t>(bits(x, 0) | bits(y, 16)); };
    return {both(_mm_cmpeq_epi8(a0, b0), _mm_cmpeq_epi8(a1, b1)), both(_mm_cmpgt_epi8(a0, b0), _mm_cmpgt_epi8(a1, b1)),
            both(digits(a0), digits(a1))};
  }

  [[gnu::always_inline]] static inline LineMasks line_masks_of(const char* p) {
    LineMasks m{0, 0, 0, 0};
    __m128i ends = _mm_setzero_si128();
    __m128i count = _mm_setzero_si128();  // a true lane is -1
    for (unsigned i = 0; i < 64; i += 16) {
      const __m128i x = load(p + i);
      m.cr |= bits(bytes(x, kCR), i);
      m.lf |= bits(bytes(x, kLF), i);
      ends = _mm_or_si128(ends, bytes(x, kCtrlZ));
      count = _mm_sub_epi8(count, bytes(x, kCR));
    }
    // The four runs are folded together: a kCtrlZ at byte 5 or at byte 37 sets bit 5, so this
    // tells whether there is one, not where.
    m.end = bits(ends, 0);
    // Sums the eight counts of each half. CRs at bytes 3, 19 and 40 leave 2 in lane 3 and 1 in
    // lane 8, so the halves give 2 + 1 = 3.
    const __m128i sums = _mm_sad_epu8(count, _mm_setzero_si128());
    m.crs = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    return m;
  }

  // Four positions at a time, kept in their lanes. Positions and rows stay
  // below 2^31, so the signed comparison p > r - 1 is p >= r; a true lane
  // is -1.
  template <std::size_t N>
  [[gnu::always_inline]] static inline void carry(std::uint32_t* position, const std::uint32_t* removed,
                                                  std::size_t count) {
    static_assert(N % 4 == 0);
    __m128i lanes[N / 4];
    for (std::size_t k = 0; k < N / 4; ++k)
      lanes[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(position + 4 * k));
    for (std::size_t i = 0; i < count; ++i) {
      const __m128i below = _mm_set1_epi32(static_cast<int>(removed[i] - 1U));
      // Each removed row is compared with positions already moved by those in front of it, so
      // their order matters: position 5 with removed 5, 6 goes to 6, then 7; with 6, 5 it ends at
      // 6.
      for (__m128i& lane : lanes) lane = _mm_sub_epi32(lane, _mm_cmpgt_epi32(lane, below));
    }
    for (std::size_t k = 0; k < N / 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(position + 4 * k), lanes[k]);
  }

  // (No 64-bit comparison in SSE2: the keys and the rows one at a time.)
  using KeyExtremes = NoLanes::KeyExtremes;
  using WideKeyExtremes = NoLanes::WideKeyExtremes;
  static void row_extremes(const Row* rows, std::size_t n, std::size_t (&at)[kExtremes]) {
    NoLanes::row_extremes(rows, n, at);
  }
};

}  // namespace lakereport
