// The exact texts of values: each reads back, through the program's own
// real grammar, to the same 6-byte real, and no shorter one does.
#include "core/display/exact_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/numbers/number_tokens.h"

namespace lakereport {
namespace {

Real48 stored(const char* token) {
  Real48 value;
  EXPECT_EQ(store_real_token(token, value), RealTokenResult::kStored) << token;
  return value;
}

// A real of `exponent` (1 to 255) and 39 fraction bits, negative or not.
Real48 real_of(std::uint8_t exponent, std::uint64_t fraction, bool negative) {
  std::array<std::uint8_t, 6> bytes{exponent};
  for (int i = 0; i < 5; ++i) bytes[static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(fraction >> (8 * i));
  bytes[5] = static_cast<std::uint8_t>((bytes[5] & 0x7F) | (negative ? 0x80 : 0));
  return Real48::from_bytes(bytes);
}

int significant_digits(const std::string& text) {
  const std::string mantissa = text.substr(0, text.find('e'));
  std::string digits;
  for (char c : mantissa)
    if (c >= '0' && c <= '9') digits += c;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  const std::size_t last = digits.find_last_not_of('0');
  return static_cast<int>(last - first + 1);
}

// `value` reads back from its text, and not from the nearest text of one
// significant digit fewer.
void expect_exact_and_shortest(const Real48& value) {
  const std::string text = shortest_real_text(value);
  SCOPED_TRACE(text);
  Real48 back;
  ASSERT_EQ(store_real_token(text, back), RealTokenResult::kStored);
  EXPECT_EQ(back, value);
  const int digits = significant_digits(text);
  if (digits > 1) {
    char shorter[64];
    const auto end = std::to_chars(shorter, shorter + sizeof shorter, value.to_double(), std::chars_format::scientific,
                                   digits - 2)
                         .ptr;
    Real48 other;
    if (store_real_token(std::string(shorter, end), other) == RealTokenResult::kStored) {
      EXPECT_NE(other, value) << shorter;
    }
  }
}

TEST(ExactText, TheValuesUsersTypeAreWrittenAsTyped) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"10.773", "10.773"}, {"0.004", "0.004"},       {"-0.004", "-0.004"}, {"0", "0"},
      {"1000", "1000"},     {"1.5E3", "1500"},        {"0.125", "0.125"},   {"2.675", "2.675"},
      {"0.00001", "0.00001"}, {"0.000001", "1e-06"},  {"1.5e38", "1.5e+38"}, {"123456789012", "123456789012"},
      {"1e15", "1e+15"},    {"999999999999999", "1e+15"}, {"-2.5e-7", "-2.5e-07"},
  };
  for (const auto& [token, text] : cases) {
    SCOPED_TRACE(token);
    EXPECT_EQ(shortest_real_text(stored(token)), text);
    expect_exact_and_shortest(stored(token));
  }
}

TEST(ExactText, BoundaryValuesReadBack) {
  constexpr std::uint64_t kTopFraction = (std::uint64_t{1} << 39) - 1;
  const std::vector<Real48> values = {
      real_of(1, 0, false),                       // 2^-128, the smallest magnitude
      real_of(1, 1, true),                        // just above it, negative
      real_of(255, kTopFraction, false),          // just below 2^127, the largest
      real_of(255, kTopFraction - 1, true),
      real_of(129, 0, false),                     // 1
      real_of(129, 1, false),                     // the next real above 1
      real_of(128, kTopFraction, false),          // the last one below it
      stored("0.005"), stored("1.005"), stored("0.015"), stored("99.995"),  // half-cents
  };
  for (const Real48& value : values) expect_exact_and_shortest(value);
  // Neighbours on either side of a midpoint stay apart.
  EXPECT_NE(shortest_real_text(real_of(140, 12345, false)), shortest_real_text(real_of(140, 12346, false)));
}

TEST(ExactText, RandomValuesReadBack) {
  std::mt19937_64 random(20261226);
  for (int i = 0; i < 20000; ++i) {
    const auto exponent = static_cast<std::uint8_t>(1 + random() % 255);
    const Real48 value = real_of(exponent, random() & ((std::uint64_t{1} << 39) - 1), (random() & 1) != 0);
    const std::string text = shortest_real_text(value);
    Real48 back;
    ASSERT_EQ(store_real_token(text, back), RealTokenResult::kStored) << text;
    ASSERT_EQ(back, value) << text;
    // Half a unit of the 14th digit is below half a unit of the 40th bit.
    ASSERT_LE(significant_digits(text), 14) << text;
  }
  for (int i = 0; i < 2000; ++i) {
    const Real48 value = real_of(static_cast<std::uint8_t>(1 + random() % 255), random() & ((std::uint64_t{1} << 39) - 1), false);
    expect_exact_and_shortest(value);
  }
}

TEST(ExactText, DoublesReadBackWithStrtod) {
  for (const double value : {0.1, 1.0 / 3, 2.5, 1e-7, 123456.789, 1e20, -4.75, 5e-324}) {
    const std::string text = shortest_double_text(value);
    SCOPED_TRACE(text);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value);
  }
  EXPECT_EQ(shortest_double_text(0.1), "0.1");
  EXPECT_EQ(shortest_double_text(2.5), "2.5");
  EXPECT_EQ(shortest_double_text(1e20), "1e+20");
  EXPECT_EQ(shortest_double_text(-4.75), "-4.75");
}

}  // namespace
}  // namespace lakereport
