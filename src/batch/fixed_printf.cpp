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

Precision precision_of(const char* f) {
  if (f[0] != '%') return {};
  if (f[1] == 'f' && f[2] == 0) return {6, false};
  if (f[1] != '.') return {};
  if (f[2] == '*' && f[3] == 'f' && f[4] == 0) return {0, true};
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(f[2])) return {};
  if (f[3] == 'f' && f[4] == 0) return {f[2] - '0', false};
  if (digit(f[3]) && f[4] == 'f' && f[5] == 0) return {10 * (f[2] - '0') + (f[3] - '0'), false};
  return {};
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

// Copies `n` bytes (1 to 64) by a few moves of fixed sizes, overlapping,
// without a call.
void copy_short(char* to, const char* from, std::size_t n) {
  if (n >= 32) {
    std::memcpy(to, from, 32);
    std::memcpy(to + n - 32, from + n - 32, 32);
  } else if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// "00", "01", ... "99".
constexpr std::array<char, 200> kPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the `n` lowest decimal digits of `v` in front of `end` (two at a
// time), takes them from `v` and gives where they begin.
char* lowest_digits(char* end, std::uint64_t& v, int n) {
  for (; n >= 2; n -= 2) {
    const std::uint64_t rest = v / 100;
    end -= 2;
    std::memcpy(end, &kPairs[2 * static_cast<std::size_t>(v - 100 * rest)], 2);
    v = rest;
  }
  if (n == 1) {
    const std::uint64_t rest = v / 10;
    *--end = static_cast<char>('0' + (v - 10 * rest));
    v = rest;
  }
  return end;
}

// The digits of `v` (at least one) in front of `end`; where they begin.
char* all_digits(char* end, std::uint64_t v) {
  while (v >= 100) end = lowest_digits(end, v, 2);
  if (v >= 10) return lowest_digits(end, v, 2);
  *--end = static_cast<char>('0' + v);
  return end;
}

// The text of `value` with `decimals` (0 to kMostShortDecimals) decimals,
// where it has fewer than 20 digits, in front of `end`: where it begins, or
// null for a longer one. The value is m 2^e exactly (m of at most 53 bits);
// times 10^decimals it is m 5^decimals 2^(e + decimals), of at most 95 bits
// before the shift, rounded to nearest with ties to the even digit as
// printf rounds.
char* short_fixed(char* end, double value, int decimals) {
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
  char* d = lowest_digits(end, whole, decimals);
  if (decimals > 0) *--d = '.';
  d = all_digits(d, whole);
  if (bits >> 63 != 0) *--d = '-';
  return d;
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
  // The text ends at text + kEnd, with a null byte behind.
  constexpr std::size_t kEnd = 32;
  char text[kEnd + 32];
  text[kEnd] = 0;
  const char* begin = nullptr;
  std::size_t length = 0;
  if (precision.digits <= kMostShortDecimals) {
    begin = short_fixed(text + kEnd, value, precision.digits);
    if (begin != nullptr) length = static_cast<std::size_t>(text + kEnd - begin);
  }
  if (begin == nullptr) {
    const auto [to, error] =
        std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, precision.digits);
    if (error != std::errc{}) return std::nullopt;
    *to = 0;
    begin = text;
    length = static_cast<std::size_t>(to - text);
  }
  if (length < size) {
    copy_short(out, begin, length + 1);
  } else if (size > 0) {
    std::memcpy(out, begin, size - 1);
    out[size - 1] = 0;
  }
  return static_cast<int>(length);
}

}  // namespace lakereport
