#include "core/numbers/real48.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace lakereport {

namespace {

// The x86 extended format: a 64-bit significand with an explicit leading
// bit, a 15-bit exponent biased by 16383 and the sign above it. Reading its
// bits directly keeps storing and widening to a few integer operations.
constexpr bool kExtended80 = std::numeric_limits<long double>::digits == 64 &&
                             std::numeric_limits<long double>::max_exponent == 16384;
constexpr int kExtendedBias = 16383;

// The significand and the power of two of a finite non-zero value:
// value = significand * 2^(exponent - 63) with the top bit of significand set.
void split(long double magnitude, std::uint64_t& significand, int& exponent) {
  if constexpr (kExtended80) {
    unsigned char raw[sizeof(long double)] = {};
    std::memcpy(raw, &magnitude, sizeof magnitude);
    std::uint16_t sign_exponent = 0;
    std::memcpy(&significand, raw, 8);
    std::memcpy(&sign_exponent, raw + 8, 2);
    const int biased = sign_exponent & 0x7FFF;
    if (biased != 0 && (significand >> 63) != 0) {
      exponent = biased - kExtendedBias;
      return;
    }
  }
  // Denormals of the extended format, and other formats.
  int e = 0;
  const long double m = std::frexp(magnitude, &e);  // 0.5 <= m < 1
  significand = static_cast<std::uint64_t>(std::ldexp(m, 64));
  exponent = e - 1;
}

using decimal_tables::kPowersOfTen;
using decimal_tables::kReciprocals;
using decimal_tables::Wide;

// Adds one unit to a 64-bit significand that rounds up; a carry out of the
// top moves to the next power of two.
void round_up(std::uint64_t& significand, int& exponent) {
  if (++significand == 0) {
    significand = std::uint64_t{1} << 63;
    ++exponent;
  }
}

// The decimal value mantissa * 10^scale (mantissa > 0, |scale| <= 19)
// rounded to nearest, ties to even, to a 64-bit significand:
// value = significand * 2^(exponent - 63). Exact integer arithmetic.
void round_to_64_bits(std::uint64_t mantissa, long scale, std::uint64_t& significand, int& exponent) {
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  if (scale >= 0) {
    const Wide product = static_cast<Wide>(mantissa) * kPowersOfTen[static_cast<std::size_t>(scale)];
    const auto high = static_cast<std::uint64_t>(product >> 64);
    const auto low = static_cast<std::uint64_t>(product);
    if (high == 0) {
      const int zeros = std::countl_zero(low);
      significand = low << zeros;
      exponent = 63 - zeros;
      return;
    }
    const int zeros = std::countl_zero(high);
    const Wide aligned = product << zeros;
    significand = static_cast<std::uint64_t>(aligned >> 64);
    const auto rest = static_cast<std::uint64_t>(aligned);
    exponent = 127 - zeros;
    if (rest > kHalf || (rest == kHalf && (significand & 1U))) round_up(significand, exponent);
    return;
  }
  const auto k = static_cast<std::size_t>(-scale);
  const std::uint64_t divisor = kPowersOfTen[k];
  const int mantissa_zeros = std::countl_zero(mantissa);
  const std::uint64_t normal = mantissa << mantissa_zeros;  // mantissa = normal * 2^-mantissa_zeros
  // q = floor(normal * 2^shift / divisor) lies in [2^62, 2^64) for
  // shift = bits - 1; the reciprocal gives it or one less, and the exact
  // remainder tells which.
  int shift = kReciprocals[k].bits - 1;
  std::uint64_t q = static_cast<std::uint64_t>((static_cast<Wide>(normal) * kReciprocals[k].factor) >> 64);
  const Wide numerator = static_cast<Wide>(normal) << shift;
  auto r = static_cast<std::uint64_t>(numerator - static_cast<Wide>(q) * divisor);
  if (r >= divisor) {
    ++q;
    r -= divisor;
  }
  if ((q >> 63) == 0) {  // one bit more: q * 2 plus what the remainder doubled holds
    ++shift;
    const bool carry = r >= divisor - r;
    q = q * 2 + (carry ? 1U : 0U);
    r = carry ? r - (divisor - r) : r * 2;
  }
  // value = q * 2^(-shift - mantissa_zeros) plus the remainder's part.
  significand = q;
  exponent = 63 - shift - mantissa_zeros;
  const std::uint64_t other = divisor - r;  // remainder compared with half the divisor
  if (r > other || (r == other && (q & 1U))) round_up(significand, exponent);
}

}  // namespace

bool Real48::from_extended(long double value, Real48& out) {
  if (std::isnan(value) || std::isinf(value)) return false;
  if (value == 0.0L) {
    out = Real48();
    return true;
  }
  std::uint64_t significand = 0;
  int exponent = 0;
  split(std::fabs(value), significand, exponent);
  return from_significand(std::signbit(value), significand, exponent, out);
}

bool Real48::from_significand(bool negative, std::uint64_t significand, int exponent, Real48& out) {
  int unbiased = exponent;
  const std::uint64_t kept = cut_to_40_bits(significand, unbiased);
  if (unbiased < -128) {
    out = Real48();
    return true;
  }
  if (unbiased >= 127) return false;
  out = from_fields(negative, unbiased, kept);
  return true;
}

Real48::Decimal Real48::from_decimal(bool negative, std::uint64_t mantissa, long scale, Real48& out) {
  if (mantissa == 0) {
    out = Real48();
    return Decimal::kStored;
  }
  if (scale < -19 || scale > 19) return Decimal::kBeyondTable;
  std::uint64_t significand = 0;
  int exponent = 0;
  round_to_64_bits(mantissa, scale, significand, exponent);
  return from_significand(negative, significand, exponent, out) ? Decimal::kStored : Decimal::kOverflow;
}

long double Real48::to_extended() const {
  if (bytes_[0] == 0) return 0.0L;
  const std::uint64_t fraction = (bits() >> 8) & ((std::uint64_t{1} << 39) - 1);
  const std::uint64_t significand = (std::uint64_t{1} << 39) | fraction;
  const int unbiased = static_cast<int>(bytes_[0]) - 129;
  if constexpr (kExtended80) {
    const std::uint64_t bits = significand << 24;
    const auto sign_exponent =
        static_cast<std::uint16_t>((is_negative() ? 0x8000 : 0) | (unbiased + kExtendedBias));
    unsigned char raw[sizeof(long double)] = {};
    std::memcpy(raw, &bits, 8);
    std::memcpy(raw + 8, &sign_exponent, 2);
    long double result;
    std::memcpy(&result, raw, sizeof result);
    return result;
  } else {
    const long double magnitude = std::ldexp(static_cast<long double>(significand), unbiased - 39);
    return is_negative() ? -magnitude : magnitude;
  }
}

}  // namespace lakereport
