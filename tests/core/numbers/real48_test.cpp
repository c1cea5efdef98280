/*
 * Checks the 6-byte real in both directions: an extended value rounded into bytes, and bytes
 * widened to long double or double. The store tests go through one helper that fails the test when
 * a value is refused, and a second helper puts the decimal parser in front of it, so a token is
 * rounded once to extended and once to 40 bits. The widening tests start from bytes, partly drawn
 * from generators with fixed seeds, so a failing case comes back on the next run. The expected
 * bytes rely on a long double with a 64-bit significand: 1 + 2^-40 - 2^-63 has to be held exactly.
 */
#include "core/numbers/real48.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/text/textfile.h"

namespace lakereport {
namespace {

using Bytes = std::array<std::uint8_t, 6>;

Bytes stored(long double v) {
  // Starts from nonzero bytes, so that the six zero bytes expected for 0.0 must have been written
  // by the conversion.
  Real48 r = Real48::from_bytes({9, 9, 9, 9, 9, 9});
  EXPECT_TRUE(Real48::from_extended(v, r)) << static_cast<double>(v);
  return r.bytes();
}

Bytes stored_token(const std::string& token) {
  long double v = 0;
  EXPECT_TRUE(parse_real_token(token, v)) << token;
  return stored(v);
}

struct StoreCase {
  const char* what;
  long double value;
  Bytes bytes;
};

TEST(Real48Store, ByteLayout) {
  // Half of the lowest fraction bit of a value in [1, 2), which is 2^-39: adding it to 1 gives an
  // exact tie. The first byte is the exponent plus 129 and the top bit of the last byte is the
  // sign, so 3 = 1.5 * 2^1 has 0x82 in front and the fraction's top bit, 0x40, at the end.
  const long double two40 = std::ldexp(1.0L, -40);
  const std::vector<StoreCase> cases = {
      {"one", 1.0L, {0x81, 0, 0, 0, 0, 0}},
      {"minus one", -1.0L, {0x81, 0, 0, 0, 0, 0x80}},
      {"a half", 0.5L, {0x80, 0, 0, 0, 0, 0}},
      {"three", 3.0L, {0x82, 0, 0, 0, 0, 0x40}},
      {"zero", 0.0L, {0, 0, 0, 0, 0, 0}},
      {"negative zero", -0.0L, {0, 0, 0, 0, 0, 0}},
      {"lowest bit of the fraction", 1.0L + 2 * two40, {0x81, 1, 0, 0, 0, 0}},
      {"a tie rounds away from zero", 1.0L + two40, {0x81, 1, 0, 0, 0, 0}},
      {"a negative tie rounds away from zero", -(1.0L + two40), {0x81, 1, 0, 0, 0, 0x80}},
      {"below a tie rounds down", 1.0L + two40 - std::ldexp(1.0L, -63), {0x81, 0, 0, 0, 0, 0}},
      {"a carry out of the top", 2.0L - std::ldexp(1.0L, -41), {0x82, 0, 0, 0, 0, 0}},
      {"largest magnitude", std::ldexp(1.0L, 127) - std::ldexp(1.0L, 87), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"smallest magnitude", std::ldexp(1.0L, -128), {0x01, 0, 0, 0, 0, 0}},
      {"rounds up to the smallest", std::ldexp(1.0L, -128) * (1.0L - std::ldexp(1.0L, -42)), {0x01, 0, 0, 0, 0, 0}},
      {"below the smallest is zero", std::ldexp(1.0L, -129), {0, 0, 0, 0, 0, 0}},
      {"a denormal extended is zero", std::ldexp(1.0L, -16400), {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stored(c.value), c.bytes);
  }
}

TEST(Real48Store, TokensRoundTwiceAsTheDatabaseDoes) {
  // 0.1 has the 64-bit significand CCCCCCCCCCCCCCCD; its top 40 bits round up.
  EXPECT_EQ(stored_token("0.1"), (Bytes{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}));
  // Only the sign bit differs from 0.1: 0x4C becomes 0xCC.
  EXPECT_EQ(stored_token("-0.1"), (Bytes{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC}));
  // 1 + 2^-40 exactly: a tie at the 40th bit, away from zero.
  EXPECT_EQ(stored_token("1.0000000000009094947017729282379150390625"), (Bytes{0x81, 1, 0, 0, 0, 0}));
  EXPECT_EQ(stored_token("-0"), (Bytes{0, 0, 0, 0, 0, 0}));
  // 1e-39 lies below 2^-129 (about 1.47e-39), too small to round up to the smallest magnitude,
  // 2^-128.
  EXPECT_EQ(stored_token("1e-39"), (Bytes{0, 0, 0, 0, 0, 0}));
  EXPECT_NE(stored_token("1e-38"), (Bytes{0, 0, 0, 0, 0, 0}));
  EXPECT_NE(stored_token("1e38"), (Bytes{0, 0, 0, 0, 0, 0}));
}

TEST(Real48Store, OverflowAt2To127) {
  Real48 r = Real48::from_bytes({1, 2, 3, 4, 5, 6});
  // A refused conversion must leave its target as it was.
  const Real48 before = r;
  // Values just below 2^127 are 2^87 apart, so 2^127 - 2^86 is a tie and its carry leaves the
  // range.
  for (const long double v : {std::ldexp(1.0L, 127), -std::ldexp(1.0L, 127),
                              std::ldexp(1.0L, 127) - std::ldexp(1.0L, 86),  // rounds up to 2^127
                              2e38L, HUGE_VALL, -HUGE_VALL, static_cast<long double>(NAN)}) {
    SCOPED_TRACE(static_cast<double>(v));
    EXPECT_FALSE(Real48::from_extended(v, r));
    EXPECT_EQ(r, before);
  }
}

TEST(Real48Widen, IsExact) {
  EXPECT_EQ(Real48::from_bytes({0x81, 0, 0, 0, 0, 0}).to_extended(), 1.0L);
  EXPECT_EQ(Real48::from_bytes({0x81, 0, 0, 0, 0, 0x80}).to_extended(), -1.0L);
  EXPECT_EQ(Real48::from_bytes({0x81, 1, 0, 0, 0, 0}).to_extended(), 1.0L + std::ldexp(1.0L, -39));
  EXPECT_EQ(Real48::from_bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}).to_extended(),
            std::ldexp(1.0L, 127) - std::ldexp(1.0L, 87));
  EXPECT_EQ(Real48::from_bytes({0x01, 0, 0, 0, 0, 0}).to_extended(), std::ldexp(1.0L, -128));
  // Exponent 0 is zero whatever the other bytes hold.
  EXPECT_EQ(Real48::from_bytes({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).to_extended(), 0.0L);
  // A sign bit beside exponent 0 does not make a negative zero.
  EXPECT_FALSE(Real48::from_bytes({0, 0, 0, 0, 0, 0x80}).is_negative());
}

TEST(Real48Widen, StoringAWidenedValueGivesTheSameBytes) {
  std::mt19937_64 gen(42);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = gen();
    Bytes b;
    for (std::size_t k = 0; k < 6; ++k) b[k] = static_cast<std::uint8_t>(bits >> (8 * k));
    // With exponent 0 the other bytes are lost: the value is zero and would be stored as six zero
    // bytes.
    if (b[0] == 0) continue;
    const Real48 r = Real48::from_bytes(b);
    Real48 back;
    ASSERT_TRUE(Real48::from_extended(r.to_extended(), back));
    ASSERT_EQ(back, r);
  }
}

TEST(Real48Widen, ToDoubleIsTheExactValue) {
  // Random bytes, the zero with other bits set, and both ends of the range.
  std::vector<Bytes> cases = {{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                              {0x01, 0, 0, 0, 0, 0x80},
                              {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
                              {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  std::mt19937_64 gen(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = gen();
    Bytes b;
    for (std::size_t k = 0; k < 6; ++k) b[k] = static_cast<std::uint8_t>(bits >> (8 * k));
    cases.push_back(b);
  }
  for (const Bytes& b : cases) {
    const Real48 r = Real48::from_bytes(b);
    // Compared as long double, since widening a double loses nothing; the 40 significant bits fit
    // in a double's 53.
    ASSERT_EQ(static_cast<long double>(r.to_double()), r.to_extended()) << static_cast<int>(b[0]);
  }
}

}  // namespace
}  // namespace lakereport
