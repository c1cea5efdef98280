#include "real48.h"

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

std::array<std::uint8_t, 6> pack(bool negative, int unbiased, std::uint64_t kept) {
  const std::uint64_t fraction = kept & ((std::uint64_t{1} << 39) - 1);
  std::array<std::uint8_t, 6> b{};
  b[0] = static_cast<std::uint8_t>(unbiased + 129);
  for (std::size_t i = 0; i < 5; ++i) b[i + 1] = static_cast<std::uint8_t>(fraction >> (8 * i));
  if (negative) b[5] = static_cast<std::uint8_t>(b[5] | 0x80U);
  return b;
}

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
  // Keep the top 40 bits; round on the first bit cut off, ties away from zero.
  std::uint64_t kept = significand >> 24;
  if ((significand >> 23) & 1U) ++kept;
  if (kept >> 40) {  // carried out of the top: the next power of two
    kept >>= 1;
    ++unbiased;
  }
  if (unbiased < -128) {
    out = Real48();
    return true;
  }
  if (unbiased >= 127) return false;
  out = from_bytes(pack(negative, unbiased, kept));
  return true;
}

long double Real48::to_extended() const {
  if (bytes_[0] == 0) return 0.0L;
  std::uint64_t fraction = 0;
  for (std::size_t i = 5; i >= 1; --i) fraction = (fraction << 8) | bytes_[i];
  fraction &= (std::uint64_t{1} << 39) - 1;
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
