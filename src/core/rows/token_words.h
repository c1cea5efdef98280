// Tokens of the usual rows read from memory a word at a time: decimal
// digits eight at a time, a level and a real token of the common spellings
// as the fast row path reads them (fast_rows.cpp), with the same results as
// the token grammar (number_tokens.h).
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "core/base/text_bytes.h"
#include "core/numbers/number_tokens.h"
#include "core/numbers/real48.h"
#include "core/rows/lanes.h"

namespace lakereport::token_words {

using decimal_tables::kPowersOfTen;

// The 8 bytes of `word` (the first byte in the lowest bits) less '0' each:
// a decimal digit becomes its value, any other byte 10 or more. A borrow
// (from a byte below '0') only spoils the bytes behind it.
inline std::uint64_t less_zeros(std::uint64_t word) { return word - 0x3030303030303030ULL; }

// How many bytes of `word` are decimal digits before the first that is not
// one, from `values` = less_zeros(word).
inline unsigned leading_digit_count(std::uint64_t values) {
  // The top bit of a byte is set when its value is 10 or more: either its
  // own, or that of the value plus 118 (a carry out of that byte only comes
  // with its own top bit set).
  const std::uint64_t odd = ((values + 0x7676767676767676ULL) | values) & 0x8080808080808080ULL;
  return static_cast<unsigned>(std::countr_zero(odd)) / 8;  // 8 when all are digits
}

// The number that the eight digit values of `v` spell, the first in its
// lowest byte: pairs, quads and all eight combined.
[[gnu::always_inline]] inline std::uint64_t eight_digits_value(std::uint64_t v) {
  v = ((v & 0x0F0F0F0F0F0F0F0FULL) * (10 * 256 + 1)) >> 8;
  v = ((v & 0x00FF00FF00FF00FFULL) * (100 * 65536 + 1)) >> 16;
  return ((v & 0x0000FFFF0000FFFFULL) * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

// The number that the first `n` (1 to 8) bytes of `values` spell, digit values.
inline std::uint64_t digits_value(std::uint64_t values, unsigned n) {
  // Moved up so that the digits fill the top bytes behind zeros (leading
  // zeros change nothing).
  return eight_digits_value(values << (8 * (8 - n)));
}

// Reads the decimal digits at `p` into `value` (value * 10 + digit each,
// wrapping beyond 19 digits) and moves `p` past them, eight bytes at a time.
inline void take_digits(const char*& p, std::uint64_t& value) {
  for (;;) {
    const std::uint64_t values = less_zeros(load8(p));
    const unsigned n = leading_digit_count(values);
    if (n == 0) return;
    value = value * kPowersOfTen[n] + digits_value(values, n);
    p += n;
    if (n < 8) return;
  }
}

// Skips the bytes from 0 to 32 at `p`.
[[gnu::always_inline]] inline void skip_blanks_at(const char*& p) {
  while (is_blank(*p)) ++p;
}

// A decimal integer token at `p` in the 32-bit range, ended by a blank:
// true with `level` set and `p` past it.
[[gnu::always_inline]] inline bool read_level_at(const char*& p, std::int32_t& level) {
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* const digits = p;
  std::uint64_t v = 0;
  take_digits(p, v);
  // At most 10 digits: the token is within its limit, and v exact.
  static_assert(kIntegerTokenMax >= 11);
  if (p == digits || p - digits > 10 || !is_blank(*p)) return false;
  if (v > (negative ? 2147483648ULL : 2147483647ULL)) return false;
  level = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v));
  return true;
}

// 10^0 to 10^-22, each the double nearest to it.
inline constexpr double kDoubleTenths[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11,
                                    1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// Stores (-1)^negative * m * 10^scale (m > 0, at most 19 digits) exactly as
// Real48::from_decimal does. Common values are multiplied in double
// arithmetic: m below 2^53 is exact, 10^scale and the product are each
// rounded once, so the product q lies within 2 units of its 53rd bit of
// the value. Where the bits that the cut to 40 drops lie 3 units or more
// from the point where the 40-bit rounding turns, the value itself, and the
// value rounded to 64 bits on the way, lie on the same side of it: the 40
// bits are those of q. Nearer (9 products in 8192) the exact way decides.
// False on an overflow.
[[gnu::always_inline]] inline bool store_decimal(bool negative, std::uint64_t m, long scale, Real48& out) {
#if FLT_EVAL_METHOD == 0
  if (scale <= 0 && scale >= -22 && m < (std::uint64_t{1} << 53)) {
    const double q = static_cast<double>(m) * kDoubleTenths[-scale];
    std::uint64_t bits;
    std::memcpy(&bits, &q, 8);
    const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    if (((significand & 0x1FFF) - 0xFFC) > 8) {
      int exponent = static_cast<int>(bits >> 52) - 1023;
      const std::uint64_t kept = Real48::cut_to_40_bits(significand << 11, exponent);
      out = Real48::from_fields(negative, exponent, kept);
      return true;
    }
  }
#endif
  if (scale >= -19 && scale <= 19 && Real48::from_decimal_quickly(negative, m, scale, out)) return true;
  return Real48::from_decimal(negative, m, scale, out) == Real48::Decimal::kStored;
}

// Whether m * 10^scale (m of at most 19 digits) is stored whatever its
// digits: 0, or m scaled down by 10^0 to 10^-19, which never overflows.
[[gnu::always_inline]] inline bool always_stored(std::uint64_t m, long scale) {
  return m == 0 || (scale <= 0 && scale >= -19);
}

// A real token at `p` of at most 19 digits that the grammar accepts, ended
// by a blank within its 64 bytes: true with its value (-1)^negative * m *
// 10^scale and `p` past it. False for anything else.
[[gnu::always_inline]] inline bool scan_real_at(const char*& p, bool& negative, std::uint64_t& m, long& scale) {
  const char* const start = p;
  negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  m = 0;
  scale = 0;
  long count = 0;
  const std::uint64_t word = load8(p);
  const std::uint64_t values = less_zeros(word);
  const unsigned whole = leading_digit_count(values);
  if (whole < 8 && p[whole] == '.') {
    // Digits, the point and digits, such as "4567.891": the bytes behind
    // the point are moved down over it, with a byte that is no digit put at
    // the top, and converted at once. (From the bytes themselves: the point
    // spoils the byte behind it in `values`.)
    const std::uint64_t below = (std::uint64_t{1} << (8 * whole)) - 1;
    const std::uint64_t joined =
        less_zeros((word & below) | ((word >> 8) & ~below) | (std::uint64_t{0xFF} << 56));
    const unsigned n = leading_digit_count(joined);
    if (n != 0) m = digits_value(joined, n);
    p += n + 1;
    const char* fraction_end = p;
    if (n == 7) take_digits(p, m);  // the fraction may go on behind the 8 bytes
    count = n + (p - fraction_end);
    scale = -(count - whole);
  } else {
    const char* digits = p;
    take_digits(p, m);
    count = p - digits;
    if (*p == '.') {
      digits = ++p;
      take_digits(p, m);
      count += p - digits;
      scale = -(p - digits);
    }
  }
  if (count == 0 || count > 19) return false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    const bool exponent_negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const char* const digits = p;
    long exponent = 0;
    while (is_digit(*p) && p - digits < 4) exponent = exponent * 10 + (*p++ - '0');
    if (p == digits) return false;
    scale += exponent_negative ? -exponent : exponent;
  }
  return is_blank(*p) && static_cast<std::size_t>(p - start) <= kRealTokenMax;
}

// A real token's value as scan_real_at gives it, stored as read_real_at
// stores it: false for an overflow.
[[gnu::always_inline]] inline bool store_real(bool negative, std::uint64_t m, long scale, Real48& out) {
  if (m == 0) {
    out = Real48();
    return true;
  }
  return store_decimal(negative, m, scale, out);
}

// A real token as scan_real_at takes it, stored as store_real_token stores
// it: true with `out` set and `p` past it. False for anything else, and for
// an overflow (left to the step-by-step reading).
[[gnu::always_inline]] inline bool read_real_at(const char*& p, Real48& out) {
  bool negative;
  std::uint64_t m;
  long scale;
  return scan_real_at(p, negative, m, scale) && store_real(negative, m, scale, out);
}

// Whether read_real_at would store the real token at `p`, with `p` moved
// past it: at most 19 digits scaled by 10^0 to 10^-19 are always stored (far
// below the overflow, within the exact table); others are stored to see.
[[gnu::always_inline]] inline bool pass_real_at(const char*& p) {
  bool negative;
  std::uint64_t m;
  long scale;
  if (!scan_real_at(p, negative, m, scale)) return false;
  Real48 unused;
  return always_stored(m, scale) || store_decimal(negative, m, scale, unused);
}

}  // namespace lakereport::token_words
