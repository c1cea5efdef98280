#include "core/row_rules/check_fast.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/rows/row_shapes.h"
#include "support/memory_folder.h"
#include "support/rows_read.h"

namespace lakereport {
namespace {

using Warned = std::vector<std::string>;

// Keeps each warning as "LINE: TEXT".
class KeptWarnings : public BlockRules::Warnings {
 public:
  Warned warned;
  void warn(long line, std::string_view text) override {
    warned.push_back(std::to_string(line) + ": " + std::string(text));
  }
};

struct Checked {
  Warned warned;
  std::size_t rows = 0;
};

// A row checked behind the others: against the direction, so that its
// warning names the level that the rules were told of last.
void check_probe(BlockRules& rules, KeptWarnings& out) {
  Row probe;
  probe.level = rules.direction() > 0 ? 0 : 1000000000;  // beyond every level below
  rules.check(probe, 0, out);
}

// The rows of `block` (each on a line of its own, the first on line 1)
// checked by check_common_rows, asked again while it checks some, then the
// probe.
Checked check_quickly(const std::string& block, std::size_t piece = 0) {
  TextReader file;
  file.open(piece == 0 ? memory_source(block) : testing::piecewise_source(block, piece), "lake.dat");
  BlockRules rules;
  KeptWarnings out;
  Checked c;
  for (std::size_t n = 1; n > 0; c.rows += n) n = check_common_rows(file, 1 + static_cast<long>(c.rows), rules, out);
  check_probe(rules, out);
  c.warned = out.warned;
  return c;
}

// The same rows read step by step and checked one by one.
Checked check_by_steps(const std::string& block, std::size_t rows) {
  TextReader file;
  file.open(memory_source(block), "lake.dat");
  BlockRules rules;
  KeptWarnings out;
  for (std::size_t i = 0; i < rows; ++i) {
    Row row;
    file.read_row(row);
    EXPECT_EQ(file.take_result(), kOk);
    rules.check(row, static_cast<long>(i) + 1, out);
  }
  check_probe(rules, out);
  return {out.warned, rows};
}

struct Case {
  const char* name;
  std::string block;
  Warned warned;  // without the probe's
};

TEST(CheckCommonRows, ComparesRowsOfOneShapeAsTheRulesDo) {
  const std::vector<Case> cases = {
      {"rising, volumes and areas equal or rising", "10 1.5 2.0\r\n11 1.5 2.5\r\n12 1.6 2.5\r\n13 2.6 9.9\r\n", {}},
      {"falling", "13 2.6 9.9\r\n12 1.6 2.5\r\n11 1.5 2.5\r\n", {}},
      {"equal levels", "10 1.5 2.0\r\n11 1.6 2.0\r\n11 1.7 2.0\r\n", {"3: level 11 equals the level before it"}},
      {"a level against the direction", "10 1.5 2.0\r\n11 1.6 2.0\r\n10 1.7 2.0\r\n",
       {"3: level 10 does not continue the rising levels: 11 comes before it",
        "3: the volume rises while the level falls"}},
      {"a volume against the level in the last digit", "10 1.51 2.0\r\n11 1.52 2.0\r\n12 1.51 2.0\r\n",
       {"3: the volume falls while the level rises"}},
      {"an area against the level in the first digit", "20 1.5 2.0\r\n19 1.4 2.0\r\n18 1.3 3.0\r\n",
       {"3: the area rises while the level falls"}},
      // 20 digits that differ in the last: the same 6-byte real, so the
      // volume does not fall.
      {"distinct decimals of one 6-byte real", "1 12345678901234567892 1\r\n2 12345678901234567893 1\r\n"
       "3 12345678901234567891 1\r\n", {}},
      {"distinct decimals of distinct 6-byte reals", "1 1234567.89 1\r\n2 1234567.90 1\r\n3 1234567.89 1\r\n",
       {"3: the volume falls while the level rises"}},
      {"negative volumes", "1 -2.5 1\r\n2 -1.5 1\r\n3 -1.6 1\r\n",
       {"1: the volume is negative", "2: the volume is negative", "3: the volume is negative",
        "3: the volume falls while the level rises"}},
      {"-0 is zero, not negative", "1 -5 1\r\n2 -0 1\r\n3 -0 1\r\n4 -0 1\r\n", {"1: the volume is negative"}},
      {"-0 behind zero and in front of a negative area", "1 0 -0.0\r\n2 0 -0.0\r\n3 0 -0.1\r\n",
       {"3: the area is negative", "3: the area falls while the level rises"}},
      {"leading zeros", "0009 0.5 1\r\n0010 0.5 1\r\n0011 00.4 1\r\n", {"3: the volume falls while the level rises"}},
      {"lines ended by CR alone, tabs between", "5\t1\t1\r6\t2\t2\r7\t3\t3\r", {}},
      {"remarks behind the rows", "5 1 1 a\r\n6 2 2 b\r\n7 1 3 b\r\n", {"3: the volume falls while the level rises"}},
  };
  testing::for_each_row_lanes([&](RowLanes lanes) {
    SCOPED_TRACE(testing::lanes_name(lanes));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::size_t rows = static_cast<std::size_t>(std::count(c.block.begin(), c.block.end(), '\r'));
      const Checked quick = check_quickly(c.block + "-1 0 0\r\n");
      const Checked steps = check_by_steps(c.block, rows);
      EXPECT_EQ(quick.rows, rows);
      EXPECT_EQ(quick.warned, steps.warned);
      Warned without_probe(steps.warned.begin(), steps.warned.end());
      std::erase_if(without_probe, [](const std::string& w) { return w.starts_with("0: "); });
      EXPECT_EQ(without_probe, c.warned);
    }
  });
}

TEST(CheckCommonRows, StopsInFrontOfRowsOfOtherKinds) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"an end row", "-1 0 0\r\n"},
      {"-0 as a level", "-0 1 1\r\n"},
      {"a signed level", "+5 1 1\r\n"},
      {"a level of 10 digits", "1000000000 1 1\r\n"},
      {"an exponent", "5 1e3 1\r\n"},
      {"a minus sign alone", "5 - 1\r\n"},
      {"a row over two lines", "5 1\r\n1\r\n"},
      {"a blank line", "\r\n5 1 1\r\n"},
      {"a blank in front", " 5 1 1\r\n"},
      {"a row longer than 32 bytes", "5 1.000000000000000 2.0000000000000\r\n"},
      {"a hexadecimal level", "$5 1 1\r\n"},
      {"a comma", "5 1,5 1\r\n"},
      // As long as the rows in front, but of another shape.
      {"a blank turned digit", "6 111\r\n"},
      {"a point where a blank was", "6 1.1\r\n"},
      {"a minus sign inside a token", "6 1-1\r\n"},
  };
  testing::for_each_row_lanes([&](RowLanes lanes) {
    SCOPED_TRACE(testing::lanes_name(lanes));
    for (const auto& [name, row] : cases) {
      SCOPED_TRACE(name);
      TextReader file;
      file.open(memory_source("4 1 1\r\n5 1 1\r\n" + row + "9 1 1\r\n"), "lake.dat");
      BlockRules rules;
      KeptWarnings out;
      EXPECT_EQ(check_common_rows(file, 1, rules, out), 2U);
      EXPECT_EQ(file.offset(), 14U);  // in front of the row
    }
  });
}

TEST(CheckCommonRows, PassesARunOfRowsThatNeedNoWarningAtOnce) {
  // Rows converted one after the other are soon left to the reader's
  // batches: a run checked in one call shows that the rows were passed.
  testing::for_each_row_lanes([&](RowLanes lanes) {
    for (const std::string line_end : {"\r\n", "\r"}) {
      SCOPED_TRACE(::testing::Message() << testing::lanes_name(lanes) << " " << ::testing::PrintToString(line_end));
      std::string block;
      for (int i = 0; i < 1000; ++i)
        block += std::to_string(5000 - i) + "\t" + std::to_string(10000 - 3 * i) + ".5 7" + line_end;
      TextReader file;
      file.open(memory_source(block + "-1 0 0\r\n"), "lake.dat");
      BlockRules rules;
      KeptWarnings out;
      EXPECT_EQ(check_common_rows(file, 1, rules, out), 1000U);
      EXPECT_TRUE(out.warned.empty());
    }
  });
}

// A block of rows of one shape, each the row before with a few digits
// changed: equal values, steps in the last digit of long tokens, jumps;
// the levels mostly in one direction; now and then a row of another shape
// or with another remark.
std::string random_block(std::mt19937& gen, std::size_t rows) {
  auto pick = [&](unsigned n) { return static_cast<unsigned>(gen() % n); };
  const unsigned level_digits = 1 + pick(9);
  const std::string gap = pick(4) == 0 ? "\t" : pick(3) == 0 ? "  " : " ";
  const std::string line_end = pick(4) == 0 ? "\r" : "\r\n";
  // Volume and area: a minus sign in front or not, whole and fraction
  // digits; with a remark of 4 bytes, at most 31 bytes before the CR.
  const auto room = static_cast<unsigned>(31 - level_digits - 2 * gap.size() - 4);
  auto real_form = [&](unsigned share, bool& minus, unsigned& whole, unsigned& fraction) {
    minus = pick(6) == 0;
    const unsigned total = 1 + pick(share - (minus ? 1U : 0U) - 1);  // digits, beside a point
    whole = pick(total + 1);
    fraction = total - whole;
  };
  const unsigned volume_share = 3 + pick(room - 5);
  bool volume_minus = false, area_minus = false;
  unsigned volume_whole = 0, volume_fraction = 0, area_whole = 0, area_fraction = 0;
  real_form(volume_share, volume_minus, volume_whole, volume_fraction);
  real_form(room - volume_share, area_minus, area_whole, area_fraction);
  auto digits = [&](unsigned n) {
    std::string d;
    for (unsigned i = 0; i < n; ++i) d += static_cast<char>('0' + pick(10));
    return d;
  };
  // Each token's digits, point left out.
  std::string volume = digits(volume_whole + volume_fraction), area = digits(area_whole + area_fraction);
  if (pick(3) == 0) volume = std::string(volume.size(), '0');  // zeros, and -0
  long level = static_cast<long>(pick(1000));
  long most_level = 1;
  for (unsigned i = 0; i < level_digits; ++i) most_level *= 10;
  --most_level;
  int direction = pick(2) == 0 ? 1 : -1;
  auto change = [&](std::string& d) {
    if (d.empty()) return;
    switch (pick(4)) {
      case 0: break;  // equal
      case 1: d.back() = static_cast<char>('0' + pick(10)); break;  // the last digit
      case 2: d[pick(static_cast<unsigned>(d.size()))] = static_cast<char>('0' + pick(10)); break;
      default: d = digits(static_cast<unsigned>(d.size())); break;
    }
  };
  auto real = [](bool minus, const std::string& d, unsigned whole) {
    std::string token = minus ? "-" : "";
    token += d.substr(0, whole);
    if (d.size() > whole) token += "." + d.substr(whole);
    return token;
  };
  std::string block;
  for (std::size_t r = 0; r < rows; ++r) {
    const unsigned step = pick(20);
    level += step == 0 ? 0 : step == 1 ? -direction : direction * (1 + static_cast<long>(pick(3)));
    level = std::clamp(level, 0L, most_level);
    change(volume);
    change(area);
    std::string text = std::to_string(level);
    text = std::string(level_digits - std::min<std::size_t>(level_digits, text.size()), '0') + text;
    text += gap + real(volume_minus, volume, volume_whole) + gap + real(area_minus, area, area_whole);
    if (pick(50) == 0) text += " r" + digits(2);
    block += text + line_end;
    if (pick(200) == 0) direction = -direction;
  }
  return block;
}

TEST(CheckCommonRows, AgreesWithTheRulesOnRandomRowsOfOneShape) {
  testing::for_each_row_lanes([&](RowLanes lanes) {
    SCOPED_TRACE(testing::lanes_name(lanes));
    std::mt19937 gen(1722);
    for (int b = 0; b < 300; ++b) {
      const std::size_t rows = 1 + gen() % (b % 10 == 0 ? 3000 : 40);
      const std::string block = random_block(gen, rows);
      SCOPED_TRACE(block.substr(0, 400));
      const Checked steps = check_by_steps(block, rows);
      // Whole, and in short reads that cut views and rows.
      for (const std::size_t piece : {std::size_t{0}, std::size_t{7}}) {
        const Checked quick = check_quickly(block + "-1 0 0\r\n", piece);
        EXPECT_EQ(quick.rows, rows);
        EXPECT_EQ(quick.warned, steps.warned);
      }
    }
  });
}

}  // namespace
}  // namespace lakereport
