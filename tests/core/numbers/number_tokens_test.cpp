// The integer and real grammar of "lake.dat": the tokens accepted with their
// values, the tokens rejected each by the rule it breaks, and the rounding
// of decimals into the 6-byte real against the C library's conversion.
#include "core/numbers/number_tokens.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/base/byte_source.h"
#include "core/text/textfile.h"
#include "support/decimal_tokens.h"

namespace lakereport {
namespace {

using testing::tokens_near_rounding_points;

struct IntegerCase {
  std::string token;
  std::int32_t value;
};

TEST(IntegerTokens, Accepted) {
  // Hex digits fill the 32 bits, so $80000000 and up come out negative, and leading zeros do not
  // count towards the limit. The least value is written as -2147483647 - 1 because 2147483648 does
  // not fit an int.
  const std::vector<IntegerCase> cases = {
      {"0", 0},
      {"123", 123},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$0", 0},
      {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},
      {"$ffffffff", -1},
      {"$80000000", -2147483647 - 1},
      {"$00000000A", 10},
      {"$aB", 171},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    // No case expects 12345, so a parser that returned true without storing a value would fail
    // here.
    std::int32_t v = 12345;
    ASSERT_TRUE(parse_integer_token(c.token, v));
    EXPECT_EQ(v, c.value);
  }
}

struct RejectedCase {
  std::string token;
  TokenError rule;  // the rule the token breaks
};

TEST(IntegerTokens, RejectedEachByTheRuleItBreaks) {
  using enum TokenError;
  // The sign belongs to decimal numbers only: "-$1" fails at the "$", not as a sign alone. Range
  // is judged by value, not by length: $00000000100000000 is 2^32, one more than 32 bits hold,
  // while $00000000A above is just 10.
  const std::vector<RejectedCase> cases = {
      {"", kEmpty},
      {"+", kSignAlone},
      {"-", kSignAlone},
      {"$", kNoHexDigits},
      {"2147483648", kOutOfRange},
      {"-2147483649", kOutOfRange},
      {"99999999999999999999", kOutOfRange},
      {"$100000000", kOutOfRange},
      {"$00000000100000000", kOutOfRange},
      {"12.5", kNotADigit},
      {"1e3", kNotADigit},
      {"12a", kNotADigit},
      {"a12", kNotADigit},
      {"$G", kNotADigit},
      {"-$1", kNotADigit},
      {"+$1", kNotADigit},
      {"$-1", kNotADigit},
      {"1-", kNotADigit},
      {"--1", kNotADigit},
      {"+-1", kNotADigit},
      {"0x10", kNotADigit},
      {" 1", kNotADigit},
      {"1,5", kNotADigit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    std::int32_t v = 0;
    EXPECT_FALSE(parse_integer_token(c.token, v));
    // The parser reports only failure, and the rule comes from a second function, so both are
    // asked about the same token and must agree that it is bad.
    EXPECT_EQ(static_cast<int>(integer_token_error(c.token)), static_cast<int>(c.rule));
  }
}

struct RealCase {
  std::string token;
  long double value;
};

TEST(RealTokens, Accepted) {
  // Digits may be missing before the exponent, as in "." or "E5", and count as 0. An exponent far
  // below the range gives 0 rather than a failure.
  const std::vector<RealCase> cases = {
      {"0", 0.0L},        {"5", 5.0L},          {"-5", -5.0L},     {"+5", 5.0L},      {"5.", 5.0L},
      {".5", 0.5L},       {"-.5", -0.5L},       {".", 0.0L},       {"E5", 0.0L},      {"-E5", 0.0L},
      {"1e3", 1000.0L},   {"1E3", 1000.0L},     {"1.5e+2", 150.0L}, {"1.5e-1", 0.15L}, {"2.5E0", 2.5L},
      {"0012.50", 12.5L}, {"1e-99999", 0.0L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    long double v = 123;
    ASSERT_TRUE(parse_real_token(c.token, v));
    EXPECT_EQ(v, c.value);
  }
  // Too large for a long double is still good grammar: the parser returns true and gives infinity.
  // Overflow becomes a result of its own only in store_real_token.
  long double huge = 0;
  ASSERT_TRUE(parse_real_token("1e99999", huge));
  EXPECT_TRUE(std::isinf(huge));
}

TEST(RealTokens, RoundsTheDecimalValueCorrectly) {
  long double v = 0;
  ASSERT_TRUE(parse_real_token("0.1", v));
  // 0.1 has no exact binary form, so equality with the literal needs the last bit right; a detour
  // through double would show wherever long double is wider.
  EXPECT_EQ(v, 0.1L);
  ASSERT_TRUE(parse_real_token("4567.891", v));
  EXPECT_EQ(v, 4567.891L);
}

// Storing a token gives the 6-byte real of strtold's value, or overflow.
void expect_stored_as_by_strtold(const std::string& token) {
  // The expectation takes two steps, strtold to a long double and then from_extended to the 6-byte
  // real. `expected` is compared only when the second step succeeds. strtold follows the locale,
  // so this helper needs one with a decimal point.
  Real48 stored, expected;
  const bool fits = Real48::from_extended(std::strtold(token.c_str(), nullptr), expected);
  ASSERT_EQ(store_real_token(token, stored), fits ? RealTokenResult::kStored : RealTokenResult::kOverflow);
  if (fits) {
    ASSERT_EQ(stored, expected);
  }
}

TEST(RealTokens, TheFastPathAgreesWithTheFullConversion) {
  // Common spellings take an exact shortcut; the value must be the one the
  // full decimal conversion gives, for every token.
  std::mt19937_64 gen(2024);
  // A count of 0 gives an empty string, which is how tokens such as "5." and ".5" arise below.
  auto digits = [&](int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>('0' + gen() % 10);
    return d;
  };
  // Up to 11 digits on each side of the point make at most 22, so tokens fall on both sides of the
  // 19 digits beyond which the C library converts.
  for (int i = 0; i < 200000; ++i) {
    std::string token;
    if (gen() % 4 == 0) token += (gen() % 2) ? "-" : "+";
    token += digits(static_cast<int>(gen() % 12));
    if (gen() % 3 != 0) token += "." + digits(static_cast<int>(gen() % 12));
    // The cast comes before the subtraction: in unsigned arithmetic a remainder below 35 would
    // wrap instead of giving a negative exponent.
    if (gen() % 3 == 0) token += ((gen() % 2) ? "e" : "E") + std::to_string(static_cast<int>(gen() % 70) - 35);
    if (token.empty()) continue;
    const std::string stripped = token.front() == '+' || token.front() == '-' ? token.substr(1) : token;
    // A sign alone is rejected by the grammar and would fail the assertion below. Tokens like "E5"
    // pass this filter by their exponent's digit, and agree: strtold converts nothing and returns
    // 0, as the grammar does.
    if (stripped.empty() || stripped.find_first_of("0123456789") == std::string::npos) continue;
    SCOPED_TRACE(token);
    long double fast = 0;
    ASSERT_TRUE(parse_real_token(token, fast));
    ASSERT_EQ(fast, std::strtold(token.c_str(), nullptr));
    // An ASSERT inside the helper leaves only the helper; this wrapper ends the test too, so one
    // fault does not repeat for thousands of tokens.
    ASSERT_NO_FATAL_FAILURE(expect_stored_as_by_strtold(token));
  }
}

TEST(RealTokens, ShortTokensNearRoundingPointsAgreeWithTheFullConversion) {
  for (const auto& token : tokens_near_rounding_points(7, 100000)) {
    SCOPED_TRACE(token);
    ASSERT_NO_FATAL_FAILURE(expect_stored_as_by_strtold(token));
  }
  // Integers and whole numbers with an exponent: exact products.
  std::mt19937_64 gen(8);
  for (int i = 0; i < 100000; ++i) {
    // The random shift spreads the lengths from 1 to 20 digits; unshifted values would nearly all
    // have 19 or 20. It stays below 64, where shifting a 64-bit value is undefined.
    std::string token = std::to_string(gen() >> (gen() % 64));
    if (gen() % 2) token.append("e").append(std::to_string(gen() % 20));
    SCOPED_TRACE(token);
    ASSERT_NO_FATAL_FAILURE(expect_stored_as_by_strtold(token));
  }
}

TEST(RealTokens, StoringAgreesWithTheFullConversionAtTheEdges) {
  // The edges include 2^64 - 1 and 2^64, where a 64-bit integer runs out, values at 2^127 and
  // 2^-128, the ends of the 6-byte range, and a tie: 1.0000000000009094947017729282379150390625 is
  // 1 + 2^-40, halfway between 1 and the next real, 1 + 2^-39. The two tokens after it lie just
  // below and just above that midpoint.
  const std::vector<std::string> tokens = {
      "9999999999999999999",   "18446744073709551615", "18446744073709551616", "9999999999999999999e19",
      "9999999999999999999e-19", "1e-19", "0.0000000000000000001", "1e19", "1e20", "1e-20",
      "0.005", "2.675", "0.125", "-0.125", "1e38", "1.7014118346046923e38", "1.7014118346046922e38",
      "2.9387358770557188e-39", "2.938735877055718e-39", "1.4693679385278594e-39", "4567.891",
      "1.0000000000009094947017729282379150390625", "1.00000000000090949", "1.00000000000090950",
      "123456789012345678.9", "0.1", "0.3", "0.7", "3.3333333333333333333", "6.02214076e23"};
  for (const auto& token : tokens) {
    SCOPED_TRACE(token);
    expect_stored_as_by_strtold(token);
  }
}

TEST(RealTokens, RejectedEachByTheRuleItBreaks) {
  using enum TokenError;
  // Digits may be missing before an exponent but not after it, so "e" fails where "E5" is
  // accepted. strtold itself would take "inf", "nan" and "0x1p3"; the grammar must stop them
  // before any library conversion.
  const std::vector<RejectedCase> cases = {
      {"", kEmpty},
      {"+", kSignAlone},
      {"-", kSignAlone},
      {"e", kNoExponentDigits},
      {"1e", kNoExponentDigits},
      {"1e+", kNoExponentDigits},
      {"1e-", kNoExponentDigits},
      {".e", kNoExponentDigits},
      {"-e", kNoExponentDigits},
      {"1.2.3", kTrailingCharacters},
      {"1e5.0", kTrailingCharacters},
      {"1e5e5", kTrailingCharacters},
      {"12,5", kTrailingCharacters},
      {"0x1p3", kTrailingCharacters},
      {"inf", kTrailingCharacters},
      {"nan", kTrailingCharacters},
      {"INF", kTrailingCharacters},
      {"1f", kTrailingCharacters},
      {"--1", kTrailingCharacters},
      {"+-1", kTrailingCharacters},
      {"1 ", kTrailingCharacters},
      {"$1", kTrailingCharacters},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    long double v = 0;
    EXPECT_FALSE(parse_real_token(c.token, v));
    EXPECT_EQ(static_cast<int>(real_token_error(c.token)), static_cast<int>(c.rule));
  }
}

TEST(RealTokens, TheLocaleChangesNothing) {
  // Locales whose decimal separator is a comma; scripts/install-deps
  // generates de_DE.UTF-8. Tokens of more than 19 significant digits go
  // through the C library's conversion, which follows the locale unless
  // told otherwise: a comma locale would stop it at the ".".
  const char* const locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "tr_TR.UTF-8"};
  struct Case {
    const char* token;
    long double value;
  };
  const Case cases[] = {
      {"1.5", 1.5L},
      {"1.50000000000000000000001", 1.5L},
      {"-12.250000000000000000000001", -12.25L},
      {"2.5000000000000000000000001e3", 2500.0L},
      {"0.000000000000000000000125000000000000000000001e22", 1.25L},
  };
  // Copied into a string, since later setlocale calls may overwrite the text the pointer refers
  // to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  int comma_locales = 0;
  for (const char* name : locales) {
    if (std::setlocale(LC_ALL, name) == nullptr) continue;
    // A locale that is installed but keeps the point would prove nothing, so it is not counted.
    if (std::string(std::localeconv()->decimal_point) != ",") continue;
    ++comma_locales;
    SCOPED_TRACE(name);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.token);
      long double v = 0;
      // EXPECT, not ASSERT, throughout these loops: leaving early would skip the restoring call
      // and run later tests under a comma locale.
      EXPECT_TRUE(parse_real_token(c.token, v));
      EXPECT_EQ(v, c.value);
      TextReader r;
      r.open(memory_source(std::string("  ") + c.token + " "), "test.dat");
      // The same token through the reader, which stores a 6-byte real; the expected values are
      // short binary fractions, so they survive that exactly.
      EXPECT_EQ(r.read_real().to_extended(), c.value);
    }
    long double v = 0;
    // The comma must stay an error even where the C library would read it as the separator, for
    // short and long tokens alike.
    EXPECT_FALSE(parse_real_token("1,5", v));
    EXPECT_FALSE(parse_real_token("1,50000000000000000000001", v));
  }
  std::setlocale(LC_ALL, saved.c_str());
  // The skip returns from the test, so it comes after the locale is restored.
  if (comma_locales == 0) GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/install-deps makes de_DE.UTF-8)";
}

}  // namespace
}  // namespace lakereport
