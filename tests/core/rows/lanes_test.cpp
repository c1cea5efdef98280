/*
 * Checks the byte-classifying, key-extreme and carry operations of each kind of row lanes against
 * plain loops that handle one byte, row or position at a time. Classify, TakeKeys and Carry each
 * wrap one group of operations in a static template `run`, which with_lanes instantiates with a
 * Lanes type. for_each_row_lanes repeats a test body per kind, and the body uses its `lanes`
 * argument only to label failures. The last test covers the choice of kind itself, which is state
 * that outlives a call and so is put back at the end.
 */
#include "core/rows/lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/base/text_bytes.h"
#include "support/rows_read.h"

namespace lakereport {
namespace {

// What each kind of lanes makes of the bytes at `p` (and `q`), all at once.
struct Classified {
  ByteMasks masks;
  Compared compared;
  LineMasks line_ends;
};

struct Classify {
  template <typename Lanes>
  static Classified run(const char* p, const char* q) {
    return {Lanes::masks_of(p), Lanes::compare(p, q), Lanes::line_masks_of(p)};
  }
};

// Builds the expected mask: bit i is set when `is` accepts p[i], so "1a2" under is_digit gives
// binary 101. The bool is widened to Bits before the shift, because shifting an int by 32 or more
// places is undefined; `n` must not exceed the width of Bits.
template <typename Bits>
Bits bits_where(const char* p, unsigned n, bool (*is)(char)) {
  Bits bits = 0;
  for (unsigned i = 0; i < n; ++i) bits |= Bits{is(p[i])} << i;
  return bits;
}

TEST(Lanes, EachKindClassifiesEveryByteAsTheTextRulesSay) {
  // Every byte value at every place of the 64, among random bytes.
  std::string bytes(256 + 128, '\0');
  std::mt19937 gen(23);
  // The first 256 bytes count through each value once; the 128 after them are random.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i < 256 ? i : gen());
  std::string other = bytes;
  // The same bytes in another order, so that compare meets bytes that lie above and below their
  // partners.
  std::shuffle(other.begin(), other.end(), gen);
  testing::for_each_row_lanes([&](RowLanes lanes) {
    SCOPED_TRACE(testing::lanes_name(lanes));
    // With 384 bytes the last window starts at 320 and ends exactly at the end of the string.
    for (std::size_t at = 0; at + 64 <= bytes.size(); ++at) {
      const char* p = bytes.data() + at;
      const char* q = other.data() + at;
      const Classified c = with_lanes<Classify>(p, q);
      const ByteMasks& m = c.masks;
      EXPECT_EQ(m.blank, bits_where<std::uint64_t>(p, 64, is_blank)) << at;
      EXPECT_EQ(m.digit, bits_where<std::uint64_t>(p, 64, is_digit)) << at;
      EXPECT_EQ(m.point, bits_where<std::uint64_t>(p, 64, [](char b) { return b == '.'; })) << at;
      EXPECT_EQ(m.sign, bits_where<std::uint64_t>(p, 64, [](char b) { return b == '+' || b == '-'; })) << at;
      EXPECT_EQ(m.exponent, bits_where<std::uint64_t>(p, 64, [](char b) { return b == 'E' || b == 'e'; })) << at;
      EXPECT_EQ(m.cr, bits_where<std::uint64_t>(p, 64, [](char b) { return b == kCR; })) << at;
      EXPECT_EQ(c.line_ends.cr, m.cr) << at;
      EXPECT_EQ(c.line_ends.crs, std::popcount(m.cr)) << at;
      EXPECT_EQ(c.line_ends.lf, bits_where<std::uint64_t>(p, 64, [](char b) { return b == kLF; })) << at;
      // Only whether `end` is zero is compared, so a kind is free in which bits it sets there.
      EXPECT_EQ(c.line_ends.end != 0, bits_where<std::uint64_t>(p, 64, [](char b) { return b == kCtrlZ; }) != 0) << at;
      std::uint32_t equal = 0, greater = 0;
      // compare covers 32 bytes, not 64, and orders them as signed: 0x80 counts as -128 and lies
      // below 0x00.
      for (unsigned i = 0; i < 32; ++i) {
        equal |= std::uint32_t{p[i] == q[i]} << i;
        greater |= std::uint32_t{static_cast<signed char>(p[i]) > static_cast<signed char>(q[i])} << i;
      }
      EXPECT_EQ(c.compared.equal, equal) << at;
      EXPECT_EQ(c.compared.greater, greater) << at;
      // The cast keeps the low 32 bits, which are the digits among the 32 bytes compared.
      EXPECT_EQ(c.compared.digit, static_cast<std::uint32_t>(m.digit)) << at;
    }
  });
}

// The plan's type picks the extremes class at compile time. `best` goes in as the starting
// extremes and comes out updated, while `found` comes in uninitialised, so put has to write each
// entry, also where no row went beyond the start.
struct TakeKeys {
  template <typename Lanes, typename Plan>
  static void run(const std::string* rows, std::size_t n, const Plan& plan, std::uint64_t* best, std::size_t* found) {
    if constexpr (std::is_same_v<Plan, KeyPlan>) {
      typename Lanes::KeyExtremes extremes(plan, best);
      for (std::size_t k = 0; k < n; ++k) extremes.take(rows[k].data());
      extremes.put(best, found);
    } else {
      typename Lanes::WideKeyExtremes extremes(plan, best);
      for (std::size_t k = 0; k < n; ++k) extremes.take(rows[k].data());
      extremes.put(best, found);
    }
  }
};

// Rows of `row_bytes` digits and points (of two digits only in every other
// round, so that many keys are equal), keyed by plans from `make_plan`:
// each kind of lanes finds the extremes the plan's own keys give, and the
// first row of each.
template <typename Plan, typename MakePlan>
void expect_first_rows_beyond_each_extreme(std::size_t row_bytes, MakePlan make_plan) {
  std::mt19937 gen(5);
  testing::for_each_row_lanes([&](RowLanes lanes) {
    SCOPED_TRACE(testing::lanes_name(lanes));
    for (int round = 0; round < 200; ++round) {
      const Plan plan = make_plan(gen);
      std::vector<std::string> rows(1 + gen() % 40, std::string(row_bytes, '0'));
      // Odd rounds draw from "01" alone and even rounds from all six characters.
      for (std::string& row : rows)
        for (char& b : row) b = "0123.5"[gen() % (round % 2 ? 2 : 6)];
      std::uint64_t best[kExtremes], expected_best[kExtremes];
      std::size_t found[kExtremes], expected_found[kExtremes];
      for (std::size_t e = 0; e < kExtremes; ++e) {
        // Entry 2t is the lowest and 2t + 1 the highest key of token t, hence e / 2. Both start at
        // row 0's key, so row 0 itself is never beyond them.
        best[e] = expected_best[e] = plan.key(rows[0].data(), static_cast<unsigned>(e / 2));
        expected_found[e] = kNoneBeyond;
      }
      for (std::size_t k = 0; k < rows.size(); ++k)
        for (unsigned t = 0; t < 3; ++t) {
          // Strict comparisons keep the first of equal keys: keys 5, 3, 3, 9 give lowest 3 at row
          // 1 and highest 9 at row 3.
          const std::uint64_t key = plan.key(rows[k].data(), t);
          if (key < expected_best[2 * t]) expected_best[2 * t] = key, expected_found[2 * t] = k;
          if (key > expected_best[2 * t + 1]) expected_best[2 * t + 1] = key, expected_found[2 * t + 1] = k;
        }
      with_lanes<TakeKeys>(rows.data(), rows.size(), plan, best, found);
      EXPECT_TRUE(std::equal(best, best + kExtremes, expected_best)) << round;
      EXPECT_TRUE(std::equal(found, found + kExtremes, expected_found)) << round;
    }
  });
}

TEST(Lanes, KeyExtremesFindTheFirstRowBeyondEachExtreme) {
  // Three tokens of 1 to 8 bytes at random places, some under a minus sign
  // (keys flipped).
  expect_first_rows_beyond_each_extreme<KeyPlan>(32, [](std::mt19937& gen) {
    KeyPlan plan{};
    for (unsigned t = 0; t < 3; ++t) {
      // At most 23, so eight bytes from here end at byte 31 of a 32-byte row.
      plan.at[t] = static_cast<unsigned>(gen() % 24);
      plan.length[t] = static_cast<unsigned>(1 + gen() % 8);
      // Keeps the leading bytes of the key: length 3 shifts by 40 and leaves 0xFFFFFF0000000000.
      plan.mask[t] = plan.length[t] == 8 ? ~std::uint64_t{0} : ~std::uint64_t{0} << (8 * (8 - plan.length[t]));
      plan.flip[t] = gen() % 2 ? ~std::uint64_t{0} : 0;
    }
    return plan;
  });
  // Wide keys of 1 to 15 nibbles from any of the 16 bytes at their token,
  // in any order, flipped whole or in their high nibbles (as under a minus
  // sign, and an exponent's).
  expect_first_rows_beyond_each_extreme<WideKeyPlan>(40, [](std::mt19937& gen) {
    WideKeyPlan plan{};
    for (unsigned t = 0; t < 3; ++t) {
      // At most 23, so the 16 bytes a nibble may come from end within the 40 of a row.
      plan.at[t] = static_cast<unsigned>(gen() % 24);
      plan.length[t] = static_cast<unsigned>(1 + gen() % 15);
      for (unsigned i = 0; i < plan.length[t]; ++i) plan.from[t][i] = static_cast<std::uint8_t>(gen() % 16);
      // One bit for each bit of the key: length 3 shifts by 52 and gives 0xFFF.
      const std::uint64_t all = ~std::uint64_t{0} >> (64 - 4 * plan.length[t]);
      // The second part flips the top 0, 1 or 2 nibbles: for 0xFFF and one nibble it is 0xF00, and
      // together with a whole flip 0x0FF remains.
      plan.flip[t] = (gen() % 2 ? all : 0) ^ (gen() % 2 ? all & ~(all >> (4 * (gen() % 3))) : 0);
    }
    return plan;
  });
}

// The 20 is a template argument and must match the size of the position arrays in the test below.
struct Carry {
  template <typename Lanes>
  static void run(std::uint32_t* position, const std::vector<std::uint32_t>& removed) {
    Lanes::template carry<20>(position, removed.data(), removed.size());
  }
};

TEST(Lanes, CarryMovesEachPositionPastTheRowsRemovedInFrontOfIt) {
  std::mt19937 gen(9);
  testing::for_each_row_lanes([&](RowLanes lanes) {
    SCOPED_TRACE(testing::lanes_name(lanes));
    for (std::uint32_t round = 0; round < 100; ++round) {
      std::uint32_t position[20], expected[20];
      // Positions lie `round` apart, so in round 0 all twenty are 1.
      for (std::uint32_t k = 0; k < 20; ++k) position[k] = expected[k] = 1 + k * round;
      std::vector<std::uint32_t> removed(gen() % 50);
      // Removed rows start at 2, so a position of 1 stays where it is. The list may also be empty.
      for (std::uint32_t& r : removed) r = 2 + static_cast<std::uint32_t>(gen() % (20U * round + 40U));
      // The order of removals matters, as each is compared with positions already moved: 5 passes
      // 5 and then 6 to reach 7, but with 6 first it only reaches 6.
      for (const std::uint32_t r : removed)
        for (std::uint32_t& p : expected) p += p >= r ? 1U : 0U;
      with_lanes<Carry>(position, removed);
      EXPECT_TRUE(std::equal(position, position + 20, expected)) << round;
    }
  });
}

TEST(Lanes, OnlyTheKindsThatTheProcessorHasCanBeChosen) {
  const RowLanes best = row_lanes();
  EXPECT_TRUE(use_row_lanes(RowLanes::kNone));
  EXPECT_EQ(row_lanes(), RowLanes::kNone);
  // A refusal can only be seen where the starting kind is not kAvx2.
  if (best != RowLanes::kAvx2) {
    EXPECT_FALSE(use_row_lanes(RowLanes::kAvx2));
  }
  // Puts the starting kind back, or the tests after this one would run with kNone.
  EXPECT_TRUE(use_row_lanes(best));
  EXPECT_EQ(row_lanes(), best);
}

}  // namespace
}  // namespace lakereport
