#include "core/fast_rows.h"

#if defined(__SSE2__) && !defined(LAKEREPORT_PORTABLE)
#include <emmintrin.h>
#define LAKEREPORT_ROW_VECTORS 1
#endif

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "core/number_tokens.h"
#include "core/real48.h"

namespace lakereport {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }
bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

using decimal_tables::kPowersOfTen;

std::uint64_t load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// The 8 bytes of `word` (the first byte in the lowest bits) less '0' each:
// a decimal digit becomes its value, any other byte 10 or more. A borrow
// (from a byte below '0') only spoils the bytes behind it.
std::uint64_t less_zeros(std::uint64_t word) { return word - 0x3030303030303030ULL; }

// How many bytes of `word` are decimal digits before the first that is not
// one, from `values` = less_zeros(word).
unsigned leading_digit_count(std::uint64_t values) {
  // The top bit of a byte is set when its value is 10 or more: either its
  // own, or that of the value plus 118 (a carry out of that byte only comes
  // with its own top bit set).
  const std::uint64_t odd = ((values + 0x7676767676767676ULL) | values) & 0x8080808080808080ULL;
  return static_cast<unsigned>(std::countr_zero(odd)) / 8;  // 8 when all are digits
}

// The number that the first `n` (1 to 8) bytes of `values` spell, digit values.
std::uint64_t digits_value(std::uint64_t values, unsigned n) {
  // Moved up so that the digits fill the top bytes behind zeros (leading
  // zeros change nothing), then pairs, quads and all eight combined.
  std::uint64_t v = values << (8 * (8 - n));
  v = ((v & 0x0F0F0F0F0F0F0F0FULL) * (10 * 256 + 1)) >> 8;
  v = ((v & 0x00FF00FF00FF00FFULL) * (100 * 65536 + 1)) >> 16;
  return ((v & 0x0000FFFF0000FFFFULL) * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

// Reads the decimal digits at `p` into `value` (value * 10 + digit each,
// wrapping beyond 19 digits) and moves `p` past them, eight bytes at a time.
void take_digits(const char*& p, std::uint64_t& value) {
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

// 10^0 to 10^22: every one is exact as a double.
constexpr double kDoublePowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Stores (-1)^negative * m * 10^scale (m > 0, at most 19 digits) exactly as
// Real48::from_decimal does. Common values are divided in double
// arithmetic: m below 2^53 and 10^-scale up to 10^22 are exact doubles, so
// the quotient is the value correctly rounded to 53 bits. Where the bits
// that the cut to 40 drops lie a unit of the 53rd bit or more from the
// point where the 40-bit rounding turns, the value itself, and the value
// rounded to 64 bits on the way, lie on the same side of it: the 40 bits
// are those of the quotient. Nearer (3 quotients in 8192) the exact way
// decides. False on an overflow.
[[gnu::always_inline]] inline bool store_decimal(bool negative, std::uint64_t m, long scale, Real48& out) {
#if FLT_EVAL_METHOD == 0
  if (scale <= 0 && scale >= -22 && m < (std::uint64_t{1} << 53)) {
    const double q = static_cast<double>(m) / kDoublePowersOfTen[-scale];
    std::uint64_t bits;
    std::memcpy(&bits, &q, 8);
    const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    if (((significand & 0x1FFF) - 0xFFF) > 2) {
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

// A real token at `p` of at most 19 digits that the grammar accepts, ended
// by a blank within its 64 bytes, stored as store_real_token stores it:
// true with `out` set and `p` past it. False for anything else, and for an
// overflow (left to the step-by-step reading).
[[gnu::always_inline]] inline bool read_real_at(const char*& p, Real48& out) {
  const char* const start = p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::uint64_t m = 0;
  long scale = 0;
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
  if (!is_blank(*p) || static_cast<std::size_t>(p - start) > kRealTokenMax) return false;
  if (m == 0) {
    out = Real48();
    return true;
  }
  return store_decimal(negative, m, scale, out);
}

#if defined(LAKEREPORT_ROW_VECTORS)

// The common row, read from its shape. The 32 bytes at `p` are looked at
// all at once: which are blanks (bytes 0 to 32), digits, CRs, points and
// minus signs. The three tokens are the first three runs of bytes that are
// no blanks, the line ends at the first CR behind the third. A row whose
// tokens hold nothing but digits, a minus sign at the start and one point
// in a real is checked at once; then its level (up to 8 digits) and the
// whole and fraction digits of each real (up to 8 each) are converted 8
// digits at a time. Anything else is left to the token by token reading
// below. The bytes from `limit` on may hold anything.
struct Shape {
  std::uint32_t blank;
  std::uint32_t digit;
  std::uint32_t cr;
  std::uint32_t point;
  std::uint32_t minus;
};

[[gnu::always_inline]] inline Shape shape_of(const char* p) {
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

// The first set bit of `bits` at or above `from` (< 32); false when none.
[[gnu::always_inline]] inline bool next_bit(std::uint32_t bits, unsigned from, unsigned& at) {
  const std::uint32_t above = bits & (~0U << from);
  if (above == 0) return false;
  at = static_cast<unsigned>(__builtin_ctz(above));
  return true;
}

// The bits from `from` to `to` - 1 (to < 32).
[[gnu::always_inline]] inline std::uint32_t bits_between(unsigned from, unsigned to) {
  return (1U << to) - (1U << from);
}

// The `n` (1 to 8) digits at `q`, known to be digits.
[[gnu::always_inline]] inline std::uint64_t checked_digits(const char* q, unsigned n) {
  return digits_value(less_zeros(load8(q)), n);
}

// A real token [p + from, p + to), known to hold digits, a minus sign at
// its start and at most one point (`points`), stored.
[[gnu::always_inline]] inline bool shaped_real(const char* p, unsigned from, unsigned to, std::uint32_t points, Real48& out) {
  const bool negative = p[from] == '-';
  const unsigned body = from + (negative ? 1U : 0U);
  unsigned whole = to - body;
  unsigned fraction = 0;
  if (points != 0) {
    const auto point = static_cast<unsigned>(__builtin_ctz(points));
    whole = point - body;
    fraction = to - point - 1;
  }
  if (whole > 8 || fraction > 8 || whole + fraction == 0) return false;
  std::uint64_t m = whole != 0 ? checked_digits(p + body, whole) : 0;
  if (fraction != 0) m = m * kPowersOfTen[fraction] + checked_digits(p + body + whole + 1, fraction);
  if (m == 0) {
    out = Real48();
    return true;
  }
  return store_decimal(negative, m, -static_cast<long>(fraction), out);
}

// Reads the row at `p` (its first byte above 32) if it has the common
// shape: true with `row` set and `next` behind its line end.
[[gnu::always_inline]] inline bool read_shaped_row(const char* p, const char* limit, Row& row, const char*& next) {
  const Shape s = shape_of(p);
  const std::uint32_t other = ~s.blank;
  unsigned level_end, volume_start, volume_end, area_start, area_end, cr;
  if (!next_bit(s.blank, 0, level_end) || !next_bit(other, level_end, volume_start) ||
      !next_bit(s.blank, volume_start, volume_end) || !next_bit(other, volume_end, area_start) ||
      !next_bit(s.blank, area_start, area_end) || !next_bit(s.cr, area_end, cr) || p + cr + 1 >= limit)
    return false;
  // Within the tokens, every byte that is no digit is a minus sign at a
  // token's start or a point in a real, one at most in each.
  const std::uint32_t tokens = other & bits_between(0, area_end);
  const std::uint32_t signs = s.minus & (1U | (1U << volume_start) | (1U << area_start));
  const std::uint32_t volume_point = s.point & bits_between(volume_start, volume_end);
  const std::uint32_t area_point = s.point & bits_between(area_start, area_end);
  if ((tokens & ~s.digit) != (signs | volume_point | area_point) || (volume_point & (volume_point - 1)) != 0 ||
      (area_point & (area_point - 1)) != 0)
    return false;
  // The level: up to 8 digits, not negative.
  const unsigned sign = signs & 1U;
  const unsigned digits = level_end - sign;
  if (digits == 0 || digits > 8) return false;
  const std::uint64_t level = checked_digits(p + sign, digits);
  if (sign != 0 && level != 0) return false;  // an end row
  if (!shaped_real(p, volume_start, volume_end, volume_point, row.volume) ||
      !shaped_real(p, area_start, area_end, area_point, row.area))
    return false;
  row.level = static_cast<std::int32_t>(level);
  next = p + cr + 1 + (p[cr + 1] == kLF ? 1 : 0);
  return true;
}

#endif

}  // namespace

UsualRows read_usual_rows(const char* p, const char* limit, Row* out, std::size_t capacity, const char** starts) {
  UsualRows result;
  result.end = p;
  while (result.count < capacity) {
    const char* q = result.end;
    // The row is read straight into its slot (a row put together elsewhere
    // and then copied whole would be read back before its parts are stored).
    Row& row = out[result.count];
#if defined(LAKEREPORT_ROW_VECTORS)
    if (!is_blank(*q) && q != limit) {
      const char* next = nullptr;
      if (read_shaped_row(q, limit, row, next)) {
        if (starts) starts[result.count] = q;
        ++result.count;
        result.end = next;
        continue;
      }
    }
#endif
    skip_blanks_at(q);
    if (starts) starts[result.count] = q;
    if (q == limit || !read_level_at(q, row.level) || row.level < 0) break;
    skip_blanks_at(q);
    if (q == limit || !read_real_at(q, row.volume)) break;
    skip_blanks_at(q);
    if (q == limit || !read_real_at(q, row.area)) break;
    // The rest of the line; mostly the area is followed by its CR at once.
    const char* cr = *q == kCR ? q : static_cast<const char*>(std::memchr(q, kCR, static_cast<std::size_t>(limit - q)));
    // Whether a LF follows the CR must be seen in front of the limit.
    if (!cr || cr + 1 >= limit) break;
    ++result.count;
    result.end = cr[1] == kLF ? cr + 2 : cr + 1;
  }
  return result;
}

bool fast_rows_use_vectors() {
#if defined(LAKEREPORT_ROW_VECTORS)
  return true;
#else
  return false;
#endif
}

}  // namespace lakereport
