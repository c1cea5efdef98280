#include "core/display/exact_text.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "core/numbers/number_tokens.h"

namespace lakereport {

namespace {

// Fixed notation is written for decimal exponents from kFixedFrom up to
// below kFixedTo, d.ddde±x beyond.
constexpr int kFixedFrom = -5;
constexpr int kFixedTo = 15;

template <typename... Format>
std::string chars(double value, Format... format) {
  char text[400];
  const auto end = std::to_chars(text, text + sizeof text, value, format...).ptr;
  return std::string(text, end);
}

// The decimal exponent of a text in d.ddde±x form.
int exponent_of(const std::string& scientific) {
  return std::atoi(scientific.c_str() + scientific.find('e') + 1);
}

// A text in d.ddde±x form written in fixed notation, the same digits and
// so the same value, where its exponent is from kFixedFrom to below
// kFixedTo; otherwise unchanged.
std::string fixed_if_near(const std::string& scientific) {
  const int exponent = exponent_of(scientific);
  if (exponent < kFixedFrom || exponent >= kFixedTo) return scientific;
  const bool negative = scientific[0] == '-';
  std::string digits;
  for (const char c : scientific.substr(0, scientific.find('e')))
    if (c >= '0' && c <= '9') digits += c;
  const auto count = static_cast<int>(digits.size());
  std::string text = negative ? "-" : "";
  if (exponent < 0)
    text += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  else if (exponent >= count - 1)
    text += digits + std::string(static_cast<std::size_t>(exponent - count + 1), '0');
  else
    text += digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." + digits.substr(static_cast<std::size_t>(exponent) + 1);
  return text;
}

}  // namespace

std::string shortest_real_text(const Real48& value) {
  const double exact = value.to_double();
  if (exact == 0) return "0";
  // 40 significant bits need at most 14 decimal digits to be told apart
  // (half a unit of the 14th digit is below half a unit of the 40th bit);
  // 17 give the double, which is the value itself.
  int digits = 1;
  std::string scientific;
  for (; digits <= 17; ++digits) {
    scientific = chars(exact, std::chars_format::scientific, digits - 1);
    Real48 back;
    if (store_real_token(scientific, back) == RealTokenResult::kStored && back == value) break;
  }
  return fixed_if_near(scientific);
}

std::string shortest_double_text(double value) {
  if (value == 0) return "0";
  return fixed_if_near(chars(value, std::chars_format::scientific));
}

}  // namespace lakereport
