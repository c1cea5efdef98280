// The shape of a row of "lake.dat" in its first 32 bytes: which bytes are
// blanks (0 to 32), digits, CRs, points and minus signs, and where the three
// tokens of a row that lies on one line begin and end. Shared by the fast
// row path and the checker.
#pragma once

#include <cstdint>
#include <string_view>

#if defined(__SSE2__) && !defined(LAKEREPORT_PORTABLE)
#include <immintrin.h>
#define LAKEREPORT_ROW_VECTORS 1
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LAKEREPORT_ROW_AVX2 1  // chosen at run time where the processor has it
#endif
#endif

#include "core/base/text_bytes.h"
#include "core/numbers/number_tokens.h"
#include "core/rows/row.h"
#include "core/rows/token_words.h"

namespace lakereport {

/// The bits from `from` to `to` - 1 (to < 32).
constexpr std::uint32_t bits_between(unsigned from, unsigned to) { return (1U << to) - (1U << from); }

/// The first set bit of `bits` at or above `from` (< 32); false when none.
inline bool next_bit(std::uint32_t bits, unsigned from, unsigned& at) {
  const std::uint32_t above = bits & (~0U << from);
  if (above == 0) return false;
  at = static_cast<unsigned>(__builtin_ctz(above));
  return true;
}

/// The classes of 64 bytes that tell a row's tokens and whether they are
/// of the usual spellings, one bit a byte (bit i for byte i): blanks (bytes
/// 0 to 32, line ends included), digits, points, signs ('+' and '-'),
/// exponent letters ('E' and 'e') and CRs.
struct ByteMasks {
  std::uint64_t blank = 0;
  std::uint64_t digit = 0;
  std::uint64_t point = 0;
  std::uint64_t sign = 0;
  std::uint64_t exponent = 0;
  std::uint64_t cr = 0;
};

/// The classification of 64 bytes one byte at a time, for a build for any
/// processor (LAKEREPORT_PORTABLE) and the kind of lanes RowLanes::kNone.
struct ScalarLanes {
  static ByteMasks masks_of(const char* p) {
    ByteMasks m;
    for (unsigned i = 0; i < 64; ++i) {
      const char c = p[i];
      m.blank |= std::uint64_t{is_blank(c)} << i;
      m.digit |= std::uint64_t{is_digit(c)} << i;
      m.point |= std::uint64_t{c == '.'} << i;
      m.sign |= std::uint64_t{c == '+' || c == '-'} << i;
      m.exponent |= std::uint64_t{c == 'E' || c == 'e'} << i;
      m.cr |= std::uint64_t{c == kCR} << i;
    }
    return m;
  }
};

#if defined(LAKEREPORT_ROW_VECTORS)

/// The classes of 32 bytes, one bit a byte (bit i for byte i).
struct Classes {
  std::uint32_t blank;
  std::uint32_t digit;
  std::uint32_t cr;
  std::uint32_t point;
  std::uint32_t minus;
};

/// Classifies the 32 bytes at `p` at once.
[[gnu::always_inline]] inline Classes classes_of(const char* p) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  auto bits = [](__m128i a, __m128i b) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(a)) | (static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << 16);
  };
  // x <= 32 as unsigned bytes: min(x, 32) == x; a digit: x - '0' <= 9.
  const __m128i space = _mm_set1_epi8(32);
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  auto is_blank_lanes = [&](__m128i x) { return _mm_cmpeq_epi8(_mm_min_epu8(x, space), x); };
  auto is_digit_lanes = [&](__m128i x) {
    const __m128i v = _mm_sub_epi8(x, zero);
    return _mm_cmpeq_epi8(_mm_min_epu8(v, nine), v);
  };
  auto is = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
  return {bits(is_blank_lanes(low), is_blank_lanes(high)), bits(is_digit_lanes(low), is_digit_lanes(high)),
          bits(is(low, kCR), is(high, kCR)), bits(is(low, '.'), is(high, '.')), bits(is(low, '-'), is(high, '-'))};
}

/// The classification in two 16-byte lanes (any x86-64) or in one 32-byte
/// lane (processors with AVX2), for code written once for either: a loop
/// that uses Avx2Lanes must be built for AVX2 (`[[gnu::target("avx2")]]`,
/// with everything it calls inlined) and run only where the processor has it.
struct Sse2Lanes {
  [[gnu::always_inline]] static inline Classes classes_of(const char* p) { return lakereport::classes_of(p); }
  /// The masks of the 64 bytes at `p`.
  [[gnu::always_inline]] static inline ByteMasks masks_of(const char* p) {
    ByteMasks m;
    const __m128i space = _mm_set1_epi8(32);
    const __m128i nine = _mm_set1_epi8(9);
    for (unsigned i = 0; i < 4; ++i) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const __m128i v = _mm_sub_epi8(x, _mm_set1_epi8('0'));
      const __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));  // 'E' as 'e'
      auto put = [&](std::uint64_t& bits, __m128i lanes) {
        bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lanes))} << (16 * i);
      };
      put(m.blank, _mm_cmpeq_epi8(_mm_min_epu8(x, space), x));
      put(m.digit, _mm_cmpeq_epi8(_mm_min_epu8(v, nine), v));
      put(m.point, _mm_cmpeq_epi8(x, _mm_set1_epi8('.')));
      put(m.sign, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('+')), _mm_cmpeq_epi8(x, _mm_set1_epi8('-'))));
      put(m.exponent, _mm_cmpeq_epi8(folded, _mm_set1_epi8('e')));
      put(m.cr, _mm_cmpeq_epi8(x, _mm_set1_epi8(kCR)));
    }
    return m;
  }
  /// Whether every one of the 32 bytes at `p` lies from low[i] to low[i] +
  /// span[i] (both 32-byte aligned) and none in front of byte `cr` is a CR.
  [[gnu::always_inline]] static inline bool in_ranges(const char* p, const std::uint8_t* low, const std::uint8_t* span,
                                                      unsigned cr) {
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i* l = reinterpret_cast<const __m128i*>(low);
    const __m128i* s = reinterpret_cast<const __m128i*>(span);
    // x - low above span leaves a byte above zero when saturated.
    const __m128i out = _mm_or_si128(_mm_subs_epu8(_mm_sub_epi8(x0, _mm_load_si128(l)), _mm_load_si128(s)),
                                     _mm_subs_epu8(_mm_sub_epi8(x1, _mm_load_si128(l + 1)), _mm_load_si128(s + 1)));
    const __m128i cr_byte = _mm_set1_epi8(kCR);
    const std::uint32_t crs = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x0, cr_byte))) |
                              static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x1, cr_byte))) << 16;
    return _mm_movemask_epi8(_mm_cmpeq_epi8(out, _mm_setzero_si128())) == 0xFFFF && (crs & ((1U << cr) - 1U)) == 0;
  }
};

#if defined(LAKEREPORT_ROW_AVX2)
struct Avx2Lanes {
  [[gnu::target("avx2")]] static inline Classes classes_of(const char* p) {
    // (No lambdas here: they would not be built for AVX2.)
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v = _mm256_sub_epi8(x, _mm256_set1_epi8('0'));
    const __m256i blank = _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(32)), x);
    const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(9)), v);
    return {static_cast<std::uint32_t>(_mm256_movemask_epi8(blank)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(digit)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(kCR)))),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('.')))),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('-'))))};
  }
  [[gnu::target("avx2")]] static inline ByteMasks masks_of(const char* p) {
    // (Each half of the 64 bytes written out: a loop or a lambda would not
    // be built for AVX2 here.)
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i space = _mm256_set1_epi8(32);
    const __m256i nine = _mm256_set1_epi8(9);
    const __m256i zero = _mm256_set1_epi8('0');
    const __m256i v0 = _mm256_sub_epi8(x0, zero);
    const __m256i v1 = _mm256_sub_epi8(x1, zero);
    const __m256i lower = _mm256_set1_epi8(0x20);
    ByteMasks m;
    m.blank = Avx2Lanes::bits(_mm256_cmpeq_epi8(_mm256_min_epu8(x0, space), x0),
                              _mm256_cmpeq_epi8(_mm256_min_epu8(x1, space), x1));
    m.digit = Avx2Lanes::bits(_mm256_cmpeq_epi8(_mm256_min_epu8(v0, nine), v0),
                              _mm256_cmpeq_epi8(_mm256_min_epu8(v1, nine), v1));
    m.point = Avx2Lanes::bits(_mm256_cmpeq_epi8(x0, _mm256_set1_epi8('.')), _mm256_cmpeq_epi8(x1, _mm256_set1_epi8('.')));
    m.sign = Avx2Lanes::bits(
        _mm256_or_si256(_mm256_cmpeq_epi8(x0, _mm256_set1_epi8('+')), _mm256_cmpeq_epi8(x0, _mm256_set1_epi8('-'))),
        _mm256_or_si256(_mm256_cmpeq_epi8(x1, _mm256_set1_epi8('+')), _mm256_cmpeq_epi8(x1, _mm256_set1_epi8('-'))));
    m.exponent = Avx2Lanes::bits(_mm256_cmpeq_epi8(_mm256_or_si256(x0, lower), _mm256_set1_epi8('e')),
                                 _mm256_cmpeq_epi8(_mm256_or_si256(x1, lower), _mm256_set1_epi8('e')));
    m.cr = Avx2Lanes::bits(_mm256_cmpeq_epi8(x0, _mm256_set1_epi8(kCR)), _mm256_cmpeq_epi8(x1, _mm256_set1_epi8(kCR)));
    return m;
  }
  [[gnu::target("avx2")]] static inline std::uint64_t bits(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }
  [[gnu::target("avx2")]] static inline bool in_ranges(const char* p, const std::uint8_t* low, const std::uint8_t* span,
                                                       unsigned cr) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i out = _mm256_subs_epu8(_mm256_sub_epi8(x, _mm256_load_si256(reinterpret_cast<const __m256i*>(low))),
                                         _mm256_load_si256(reinterpret_cast<const __m256i*>(span)));
    const auto crs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(kCR))));
    return _mm256_testz_si256(out, out) != 0 && (crs & ((1U << cr) - 1U)) == 0;
  }
};
#endif

#endif

/// Where the three tokens of a row lie: the level from byte 0 to
/// `level_end`, the volume from `volume_start` to `volume_end`, the area
/// from `area_start` to `area_end` (each end the blank behind the token).
struct RowTokens {
  unsigned level_end;
  unsigned volume_start;
  unsigned volume_end;
  unsigned area_start;
  unsigned area_end;
  friend bool operator==(const RowTokens&, const RowTokens&) = default;
};

/// The tokens of a row whose first CR is byte `cr` (< 32), from where its
/// blanks, points and minus signs lie below it (the CR counts as a blank):
/// false unless the row begins with a token, holds three before the CR,
/// a minus sign only at a token's start, no point in the level and at
/// most one in each real.
inline bool row_tokens(std::uint32_t blank, std::uint32_t point, std::uint32_t minus, unsigned cr, RowTokens& out) {
  const std::uint32_t other = ~blank & bits_between(0, cr);
  RowTokens t{};
  if ((other & 1U) == 0 || !next_bit(blank, 0, t.level_end) || !next_bit(other, t.level_end, t.volume_start) ||
      !next_bit(blank, t.volume_start, t.volume_end) || !next_bit(other, t.volume_end, t.area_start) ||
      !next_bit(blank, t.area_start, t.area_end))
    return false;
  const std::uint32_t starts = 1U | (1U << t.volume_start) | (1U << t.area_start);
  const std::uint32_t tokens = other & bits_between(0, t.area_end);
  const std::uint32_t volume_point = point & bits_between(t.volume_start, t.volume_end);
  const std::uint32_t area_point = point & bits_between(t.area_start, t.area_end);
  if ((minus & tokens & ~starts) != 0 || (point & bits_between(0, t.level_end)) != 0 ||
      (volume_point & (volume_point - 1)) != 0 || (area_point & (area_point - 1)) != 0)
    return false;
  out = t;
  return true;
}

/// The numbers of the row at `p` whose tokens lie at `t`, converted as the
/// step-by-step reading converts them: 8 digits at a time (token_words.h),
/// or else by the grammar. False when one does not convert. The 16 bytes
/// behind each token must be readable.
inline bool convert_row_tokens(const char* p, const RowTokens& t, Row& row) {
  const char* level = p;
  const char* volume = p + t.volume_start;
  const char* area = p + t.area_start;
  if (token_words::read_level_at(level, row.level) && token_words::read_real_at(volume, row.volume) &&
      token_words::read_real_at(area, row.area))
    return true;
  return parse_integer_token(std::string_view(p, t.level_end), row.level) &&
         store_real_token(std::string_view(p + t.volume_start, t.volume_end - t.volume_start), row.volume) ==
             RealTokenResult::kStored &&
         store_real_token(std::string_view(p + t.area_start, t.area_end - t.area_start), row.area) ==
             RealTokenResult::kStored;
}

/// Two different decimals of at most this many digits, with their point at
/// the same place, are two different 6-byte reals: they lie at least a unit
/// of their last digit apart, while a value below 10^11 such units is
/// rounded by less than a fifth of one (2^39 > 5 * 10^11).
inline constexpr unsigned kMostDigitsKeptApart = 11;

/// A shape of rows that the reader passes by their bytes: where the blanks
/// (the CR included), points and minus signs of a row lie up to its first
/// CR, and where its tokens lie. Every row of such a shape holds an
/// unsigned decimal level of 1 to 8 digits and two reals of digits (1 to
/// kMostDigitsKeptApart of them), at most one point and a minus sign only
/// in front. Two rows of one shape have their tokens at the same places
/// with as many digits, so their numbers compare as the tokens' bytes do,
/// read as big-endian numbers (reversed under a minus sign), and as the
/// 6-byte reals they are stored as: equal bytes, equal reals; greater
/// bytes, a greater real.
struct RowShape {
  std::uint32_t blank = 0;
  std::uint32_t point = 0;
  std::uint32_t minus = 0;
  RowTokens tokens{};
  friend bool operator==(const RowShape&, const RowShape&) = default;
};

}  // namespace lakereport
