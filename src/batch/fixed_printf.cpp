#include "batch/fixed_printf.h"

#include <langinfo.h>

#include <array>
#include <charconv>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lakereport {

namespace {

// The precision of the format "%f", "%.N" + "f" or "%.*f", or -1 for any
// other format. `star` says whether it comes from the arguments.
struct Precision {
  int digits = -1;
  bool star = false;
};

Precision precision_of(const char* format) {
  if (format[0] != '%') return {};
  if (std::strcmp(format + 1, "f") == 0) return {6, false};
  if (format[1] != '.') return {};
  if (std::strcmp(format + 2, "*f") == 0) return {0, true};
  int digits = 0;
  int i = 2;
  for (; i < 4 && format[i] >= '0' && format[i] <= '9'; ++i) digits = 10 * digits + (format[i] - '0');
  if (i == 2 || std::strcmp(format + i, "f") != 0) return {};
  return {digits, false};
}

// printf writes the decimal point of the thread's locale, and rounds by the
// current rounding mode; std::to_chars writes '.' and rounds to nearest.
bool written_alike() {
  const char* point = nl_langinfo(RADIXCHAR);
  return point != nullptr && point[0] == '.' && point[1] == 0 && std::fegetround() == FE_TONEAREST;
}

__extension__ typedef unsigned __int128 Wide;

constexpr int kMostShortDecimals = 18;

constexpr std::array<std::uint64_t, kMostShortDecimals + 1> kPowersOf5 = [] {
  std::array<std::uint64_t, kMostShortDecimals + 1> p{};
  std::uint64_t v = 1;
  for (auto& x : p) x = v, v *= 5;
  return p;
}();

constexpr std::uint64_t kTenTo19 = 10'000'000'000'000'000'000ULL;

// The text of `value` with `decimals` (0 to kMostShortDecimals) decimals,
// where it has fewer than 20 digits, at `text`; its end, or null for a
// longer one. The value is m 2^e exactly (m of at most 53 bits); times
// 10^decimals it is m 5^decimals 2^(e + decimals), of at most 95 bits
// before the shift, rounded to nearest with ties to the even digit as
// printf rounds.
char* short_fixed(char* text, double value, int decimals) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;
  if (biased != 0) m |= std::uint64_t{1} << 52, e = biased - 1075;
  const Wide scaled = Wide{m} * kPowersOf5[static_cast<std::size_t>(decimals)];
  const int shift = e + decimals;
  Wide rounded = 0;
  if (shift >= 0) {
    if (shift > 30) return nullptr;
    rounded = scaled << shift;
  } else if (shift > -128) {
    const int k = -shift;
    rounded = scaled >> k;
    const Wide rest = scaled - (rounded << k);
    const Wide half = Wide{1} << (k - 1);
    if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
  }
  if (rounded >= kTenTo19) return nullptr;
  std::uint64_t whole = static_cast<std::uint64_t>(rounded);
  char digits[24];
  char* d = digits + sizeof digits;
  for (int i = 0; i < decimals; ++i) *--d = static_cast<char>('0' + whole % 10), whole /= 10;
  if (decimals > 0) *--d = '.';
  do *--d = static_cast<char>('0' + whole % 10), whole /= 10;
  while (whole != 0);
  if (bits >> 63 != 0) *--d = '-';
  const auto length = static_cast<std::size_t>(digits + sizeof digits - d);
  std::memcpy(text, d, length);
  return text + length;
}

}  // namespace

std::optional<int> fixed_printf(char* out, std::size_t size, const char* format, std::va_list args) {
  Precision precision = precision_of(format);
  if (precision.digits < 0 || !written_alike()) return std::nullopt;
  if (precision.star) {
    precision.digits = va_arg(args, int);
    // A negative precision is taken as if it were left out.
    if (precision.digits < 0) precision.digits = 6;
  }
  const double value = va_arg(args, double);
  if (!std::isfinite(value)) return std::nullopt;
  char text[64];
  const char* end = precision.digits <= kMostShortDecimals ? short_fixed(text, value, precision.digits) : nullptr;
  if (end == nullptr) {
    const auto [to, error] =
        std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, precision.digits);
    if (error != std::errc{}) return std::nullopt;
    end = to;
  }
  const auto length = static_cast<std::size_t>(end - text);
  if (size > 0) {
    const std::size_t stored = length < size ? length : size - 1;
    std::memcpy(out, text, stored);
    out[stored] = 0;
  }
  return static_cast<int>(length);
}

}  // namespace lakereport
