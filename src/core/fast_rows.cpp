#include "core/fast_rows.h"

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

constexpr std::uint64_t kPowersOfTen[] = {1ULL,
                                          10ULL,
                                          100ULL,
                                          1000ULL,
                                          10000ULL,
                                          100000ULL,
                                          1000000ULL,
                                          10000000ULL,
                                          100000000ULL,
                                          1000000000ULL,
                                          10000000000ULL,
                                          100000000000ULL,
                                          1000000000000ULL,
                                          10000000000000ULL,
                                          100000000000000ULL,
                                          1000000000000000ULL,
                                          10000000000000000ULL,
                                          100000000000000000ULL,
                                          1000000000000000000ULL,
                                          10000000000000000000ULL};

// 10^0 to 10^22: every one is exact as a double.
constexpr double kDoublePowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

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

// Stores (-1)^negative * m * 10^scale (m > 0, at most 19 digits) exactly as
// Real48::from_decimal does. Common values are divided in double
// arithmetic: m below 2^53 and 10^-scale up to 10^22 are exact doubles, so
// the quotient is the value correctly rounded to 53 bits. Where those bits
// cut to 40 lie a unit of the 53rd bit or more from the point where the
// 40-bit rounding turns, the value itself, and the value rounded to 64 bits
// on the way, lie on the same side of it: the 40 bits are those of the
// quotient. Nearer (three quotients in 8192) the exact way decides. False
// on an overflow.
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

}  // namespace

UsualRows read_usual_rows(const char* p, const char* limit, Row* out, std::size_t capacity, const char** starts) {
  UsualRows result;
  result.end = p;
  while (result.count < capacity) {
    const char* q = result.end;
    // The row is read straight into its slot (a row put together elsewhere
    // and then copied whole would be read back before its parts are stored).
    Row& row = out[result.count];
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

bool fast_rows_use_vectors() { return false; }

}  // namespace lakereport
