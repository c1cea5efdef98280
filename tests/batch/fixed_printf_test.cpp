// Fixed-point numbers written without printf against printf itself (the C
// library's snprintf, in the C locale the program runs in): the same text,
// length and stored bytes for every value of every form taken, ties and
// roundings across a power of ten included, and every other call left to
// the C library.
#include "batch/fixed_printf.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace lakereport {
namespace {

std::optional<int> ours_into(char* out, std::size_t size, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::optional<int> length = fixed_printf(out, size, format, args);
  va_end(args);
  return length;
}

std::optional<std::string> ours(const char* format, ...) {
  char text[512];
  std::va_list args;
  va_start(args, format);
  const std::optional<int> length = fixed_printf(text, sizeof text, format, args);
  va_end(args);
  if (!length) return std::nullopt;
  EXPECT_EQ(static_cast<std::size_t>(*length), std::strlen(text));
  return std::string(text);
}

std::string theirs(const char* format, ...) {
  char text[512];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Every form of a value that the writing takes, against the C library.
// Returns how many of them it took.
int expect_as_printf(double value) {
  static const char* const fixed[] = {"%f",    "%.0f",  "%.1f",  "%.3f",  "%.6f", "%.9f",
                                      "%.17f", "%.18f", "%.20f", "%.40f", "%.60f"};
  int taken = 0;
  for (const char* format : fixed) {
    if (const auto text = ours(format, value)) {
      ++taken;
      EXPECT_EQ(*text, theirs(format, value)) << format << " of " << std::hexfloat << value;
    }
  }
  for (const int precision : {-1, 0, 2, 3, 6, 7, 12, 17, 18, 19, 30, 60}) {
    if (const auto text = ours("%.*f", precision, value)) {
      ++taken;
      EXPECT_EQ(*text, theirs("%.*f", precision, value)) << "%.*f, " << precision << ", of " << std::hexfloat << value;
    }
  }
  return taken;
}

TEST(FixedPrintf, WritesWhatPrintfWritesAtTheEdges) {
  struct Case {
    const char* format;
    double value;
    const char* text;
  };
  // Ties go to the even digit; the exact value decides, not its nearest
  // decimal (0.0000005 lies below the tie it is written as).
  const std::vector<Case> cases = {
      {"%.0f", 0.5, "0"},
      {"%.0f", 1.5, "2"},
      {"%.0f", 2.5, "2"},
      {"%.0f", -2.5, "-2"},
      {"%.2f", 0.125, "0.12"},
      {"%.2f", 0.375, "0.38"},
      {"%f", 7.9609375, "7.960938"},
      {"%f", 8.25390625, "8.253906"},
      {"%f", 0.0000005, "0.000000"},
      {"%f", 0.99999949, "0.999999"},
      {"%f", 0.99999951, "1.000000"},
      {"%f", 9.99999951, "10.000000"},
      {"%f", -0.0, "-0.000000"},
      {"%f", -1e-7, "-0.000000"},
      {"%f", 0.0, "0.000000"},
      {"%.3f", -0.0004, "-0.000"},
      {"%.18f", 0.0625, "0.062500000000000000"},
      {"%f", 1e20, "100000000000000000000.000000"},
      {"%.*f", 9007199254740993.0, "9007199254740992.000000"},  // 2^53 + 1 is not a double
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.text);
    const auto text = std::strcmp(c.format, "%.*f") == 0 ? ours(c.format, -1, c.value) : ours(c.format, c.value);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
  }
  for (const double value :
       {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 5e-7, 4.9999999e-7, 5.0000001e-7, 0.9999995,
        9.9999995, 999999.9999995, 0.05, 0.005, 0.0005, 0.00005, 1e-18, 5e-19, 1e-19, DBL_TRUE_MIN, -DBL_TRUE_MIN,
        DBL_MIN, 1e15, 9007199254740992.0, 9007199254740994.0, 1e19, 1.8446744073709552e19, 1e22, 1e40, -1e40,
        123456.789, -32768.00390625, 1e-5, 1.25e-5})
    expect_as_printf(value);
}

TEST(FixedPrintf, TiesAndRandomValuesAreWrittenAsPrintfWritesThem) {
  std::mt19937_64 random(20261226);
  // Ties at the precision P: the odd multiples of 2^-(P+1).
  for (int precision = 0; precision <= 18; ++precision) {
    for (int i = 0; i < 400; ++i) {
      const auto odd = static_cast<double>((random() >> (11 + random() % 40)) | 1);
      const double tie = std::ldexp(odd, -(precision + 1)) * (i % 2 ? -1 : 1);
      char format[8];
      std::snprintf(format, sizeof format, "%%.%df", precision);
      const auto text = ours(format, tie);
      ASSERT_TRUE(text.has_value()) << format << " of " << std::hexfloat << tie;
      EXPECT_EQ(*text, theirs(format, tie)) << format << " of " << std::hexfloat << tie;
      EXPECT_EQ(ours("%.*f", precision, tie), theirs("%.*f", precision, tie));
    }
  }
  // The points of a path: 24.8 fixed-point values, and the same through a
  // scale, as the vector surfaces write them.
  for (std::int64_t k = -(1 << 23); k < (1 << 23); k += 997) {
    const double point = static_cast<double>(k) / 256;
    EXPECT_GT(expect_as_printf(point), 0);
    expect_as_printf(point / 1.5);
    expect_as_printf(point * 0.75 + 0.1);
  }
  // Any double: random bits over the whole range of exponents, and random
  // values of the magnitudes a picture holds.
  int taken = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    taken += expect_as_printf(any);
    expect_as_printf(std::ldexp(static_cast<double>(random() >> 11), -53 + static_cast<int>(random() % 90) - 40));
  }
  EXPECT_GT(taken, 0);
}

TEST(FixedPrintf, StoresAsMuchAsFitsAndGivesTheWholeLength) {
  // Texts of 1 to 63 characters, in buffers too small, just large enough
  // and larger: nothing behind the null byte is touched.
  for (const double value : {-123.456, 7.0, 0.5, 1e15 + 0.25, -1e30, 1e56}) {
    for (const char* format : {"%f", "%.0f", "%.3f", "%.18f"}) {
      for (const std::size_t size : {0u, 1u, 2u, 4u, 10u, 11u, 12u, 16u, 17u, 31u, 32u, 33u, 40u, 64u, 96u}) {
        SCOPED_TRACE(::testing::Message() << format << " " << value << " in " << size);
        char ours_text[96];
        char their_text[96];
        std::memset(ours_text, 'x', sizeof ours_text);
        std::memset(their_text, 'x', sizeof their_text);
        const std::optional<int> length = ours_into(size == 0 ? nullptr : ours_text, size, format, value);
        const int their_length = std::snprintf(size == 0 ? nullptr : their_text, size, format, value);
        if (!length) continue;  // longer than 63 characters
        EXPECT_EQ(*length, their_length);
        EXPECT_EQ(std::string(ours_text, sizeof ours_text), std::string(their_text, sizeof their_text));
      }
    }
  }
}

TEST(FixedPrintf, LeavesEveryOtherCallToTheCLibrary) {
  for (const char* format : {"%d", "%5f", "%+f", "%lf", "%Lf", "%e", "%g", "%a", "%.f", "%.123f", "%ff", "x%f", "%f%f",
                             "%.*e", "%%f", "%", ""}) {
    SCOPED_TRACE(format);
    EXPECT_FALSE(ours(format, 1.5).has_value());
  }
  EXPECT_FALSE(ours("%f", std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(ours("%f", -std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(ours("%f", std::numeric_limits<double>::quiet_NaN()).has_value());
  // Longer than 63 characters.
  EXPECT_FALSE(ours("%f", 1e57).has_value());
  EXPECT_FALSE(ours("%f", DBL_MAX).has_value());
  EXPECT_FALSE(ours("%.*f", 62, 0.5).has_value());
  EXPECT_TRUE(ours("%.*f", 61, 0.5).has_value());
}

TEST(FixedPrintf, LeavesItToTheCLibraryUnderAnotherDecimalPointOrRounding) {
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  EXPECT_FALSE(ours("%f", 0.1).has_value());
  std::fesetround(FE_TONEAREST);
  EXPECT_TRUE(ours("%f", 0.1).has_value());

  // scripts/install-deps generates de_DE.UTF-8.
  const locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t{});
  if (comma == locale_t{}) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  const locale_t before = uselocale(comma);
  EXPECT_EQ(theirs("%f", 0.5), "0,500000");
  EXPECT_FALSE(ours("%f", 0.5).has_value());
  uselocale(before);
  freelocale(comma);
  EXPECT_EQ(ours("%f", 0.5), "0.500000");
}

}  // namespace
}  // namespace lakereport
