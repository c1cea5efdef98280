#include "batch/fixed_printf.h"

#include <langinfo.h>

#include <charconv>
#include <cfenv>
#include <cmath>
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
  const auto [end, error] =
      std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, precision.digits);
  if (error != std::errc{}) return std::nullopt;
  const auto length = static_cast<std::size_t>(end - text);
  if (size > 0) {
    const std::size_t stored = length < size ? length : size - 1;
    std::memcpy(out, text, stored);
    out[stored] = 0;
  }
  return static_cast<int>(length);
}

}  // namespace lakereport
