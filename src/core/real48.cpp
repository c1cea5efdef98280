#include "real48.h"

#include <cmath>

namespace lakereport {

bool Real48::from_extended(long double value, Real48& out) {
  if (std::isnan(value) || std::isinf(value)) return false;
  if (value == 0.0L) {
    out = Real48();
    return true;
  }
  const bool negative = std::signbit(value);
  int exponent = 0;
  // value = m * 2^exponent with 0.5 <= m < 1; m * 2^64 is the significand.
  const long double m = std::frexp(std::fabs(value), &exponent);
  std::uint64_t significand = static_cast<std::uint64_t>(std::ldexp(m, 64));
  // Keep the top 40 bits; round on the first bit cut off, ties away from zero.
  std::uint64_t kept = significand >> 24;
  if ((significand >> 23) & 1U) ++kept;
  if (kept >> 40) {  // carried out of the top: the next power of two
    kept >>= 1;
    ++exponent;
  }
  // Now value = kept * 2^(exponent - 40), with 2^39 <= kept < 2^40, so the
  // unbiased exponent of 1.fraction is exponent - 1.
  const int unbiased = exponent - 1;
  if (unbiased < -128) {
    out = Real48();
    return true;
  }
  if (unbiased >= 127) return false;
  const std::uint64_t fraction = kept & ((std::uint64_t{1} << 39) - 1);
  std::array<std::uint8_t, 6> b{};
  b[0] = static_cast<std::uint8_t>(unbiased + 129);
  for (int i = 0; i < 5; ++i) b[static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(fraction >> (8 * i));
  if (negative) b[5] = static_cast<std::uint8_t>(b[5] | 0x80U);
  out = from_bytes(b);
  return true;
}

long double Real48::to_extended() const {
  if (bytes_[0] == 0) return 0.0L;
  std::uint64_t fraction = 0;
  for (int i = 4; i >= 0; --i) fraction = (fraction << 8) | bytes_[static_cast<std::size_t>(i) + 1];
  fraction &= (std::uint64_t{1} << 39) - 1;
  const std::uint64_t significand = (std::uint64_t{1} << 39) | fraction;
  const long double magnitude =
      std::ldexp(static_cast<long double>(significand), static_cast<int>(bytes_[0]) - 129 - 39);
  return is_negative() ? -magnitude : magnitude;
}

}  // namespace lakereport
