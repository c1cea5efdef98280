#include "core/check/check_decimals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/check/check.h"
#include "support/memory_folder.h"
#include "support/rows_read.h"

namespace lakereport {
namespace {

using Warned = std::vector<std::string>;

// Keeps each warning as "LINE: TEXT".
class KeptWarnings : public RowFindings {
 public:
  Warned warned;
  void warn(long line, std::string_view text) override {
    warned.push_back(std::to_string(line) + ": " + std::string(text));
  }
  void spread(long line, long last_line) override {
    warned.push_back(std::to_string(line) + ": spread to " + std::to_string(last_line));
  }
};

// Keeps the warnings of "lake.dat" as "LINE: TEXT", its lines counted from
// the first behind the block marker.
class KeptFindings : public FindingSink {
 public:
  Warned warned;
  void report(const Finding& f) override {
    if (f.file == "lake.dat" && f.severity == Severity::kWarning)
      warned.push_back(std::to_string(f.line - 1) + ": " + std::string(f.text));
  }
};

// The warnings of the rows of `block` (each on a line of its own, the
// first on line 1) as the check of the files finds them.
Warned check_quickly(const std::string& block, std::size_t piece = 0) {
  testing::MemoryFolder folder;
  folder.files["lakes.lst"] = "Alder\r\n";
  folder.files["lake.dat"] = "****\r\n" + block + "-1 0 0\r\n";
  folder.piece = piece;
  KeptFindings out;
  check_lake_files(folder, 0, out);
  return out.warned;
}

// The same rows read step by step and checked one by one.
Warned check_by_steps(const std::string& block, std::size_t rows) {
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
  return out.warned;
}

struct Case {
  const char* name;
  std::string block;
  Warned warned;
};

TEST(CheckDecimalRows, ComparesRowsAsTheRulesDo) {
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
      // 15 digits that differ in the last: the same 6-byte real.
      {"long decimals of one 6-byte real", "1 1.00000000000002 1\r\n2 1.00000000000003 1\r\n"
       "3 1.00000000000001 1\r\n4 1.00000000000000 1\r\n", {}},
      {"decimals of other scales", "5 1.25 1\r\n6 1.3 1\r\n7 1.251 1\r\n8 1.2511 0.5\r\n",
       {"3: the volume falls while the level rises", "4: the area falls while the level rises"}},
      {"exponents below 10^-19", "1 1E-30 1\r\n2 2E-30 1\r\n3 1E-30 1\r\n4 1.5E-30 1\r\n",
       {"3: the volume falls while the level rises"}},
      {"a move against the level on every row", "9 1 1\r\n8 1 2\r\n7 1 3\r\n6 1 4\r\n5 1 5\r\n4 2 6\r\n",
       {"2: the area rises while the level falls", "3: the area rises while the level falls",
        "4: the area rises while the level falls", "5: the area rises while the level falls",
        "6: the volume rises while the level falls", "6: the area rises while the level falls"}},
  };
  testing::for_each_row_lanes([&](RowLanes lanes) {
    SCOPED_TRACE(testing::lanes_name(lanes));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::size_t rows = static_cast<std::size_t>(std::count(c.block.begin(), c.block.end(), '\r'));
      EXPECT_EQ(check_by_steps(c.block, rows), c.warned);
      EXPECT_EQ(check_quickly(c.block), c.warned);
    }
  });
}

// Checks `block` (its first row on line 1) by check_decimal_rows alone.
std::pair<std::size_t, Warned> check_decimals_alone(const std::string& block) {
  TextReader file;
  file.open(memory_source(block), "lake.dat");
  file.scan_lines();
  BlockRules rules;
  KeptWarnings out;
  const std::size_t rows = check_decimal_rows(file, file.lines(), rules, out);
  return {rows, out.warned};
}

TEST(CheckDecimalRows, StopsInFrontOfRowsItDoesNotTake) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"an end row", "-1 0 0\r\n"},
      {"a hexadecimal level", "$5 1 1\r\n"},
      {"a comma", "5 1,5 1\r\n"},
      {"a minus sign alone", "5 - 1\r\n"},
      {"20 digits", "5 12345678901234567890 1\r\n"},
      {"a row over more than 64 bytes", "5 1.00000000000000000 2.0000000000000" + std::string(40, ' ') + "1\r\n"},
      {"a line ending in LF alone", "5 1\n1\r\n"},
  };
  testing::for_each_row_lanes([&](RowLanes lanes) {
    SCOPED_TRACE(testing::lanes_name(lanes));
    for (const auto& [name, row] : cases) {
      SCOPED_TRACE(name);
      EXPECT_EQ(check_decimals_alone("4 1 1\r\n5 1 1\r\n" + row + "9 1 1\r\n").first, 2U);
    }
  });
}

TEST(CheckDecimalRows, TakesRunsOfRowsOfOneClassAndLeavesTheOthersToTheReadingOfManyRows) {
  // Rows of the classes of the row in front, with a warning on every row
  // or none, are checked in one call, a row of other classes now and then
  // among them; rows whose classes change from row to row are left to the
  // reading of many rows at once.
  struct Spelling {
    const char* name;
    std::string (*row)(int i);
    bool warned;  // a warning on every row but the first
    bool alike;   // mostly of the classes of the row in front
  };
  const std::vector<Spelling> spellings = {
      {"usual", [](int i) { return std::to_string(5000 - i) + " " + std::to_string(10000 - 3 * i) + ".5 7\r\n"; }, false, true},
      {"areas rising", [](int i) { return std::to_string(5000 - i) + " 1.5 " + std::to_string(700 + i) + ".25\r\n"; }, true, true},
      {"each number on a line of its own", [](int i) {
         return std::to_string(5000 - i) + "\r\n" + std::to_string(10000 - i) + ".5\r\n" + std::to_string(10 + i) + "\r\n";
       }, true, true},
      {"decimals changing", [](int i) {
         return std::to_string(5000 - i) + "\t" + std::to_string(90000 - 7 * i) + std::string(static_cast<std::size_t>(i % 3), '1') + "e-" +
                std::to_string(i % 3 + 1) + "\t" + std::to_string(10000 - i) + "." + std::string(static_cast<std::size_t>(1 + i % 4), '5') + "\r\n";
       }, false, false},
      {"decimals changing, areas rising", [](int i) {
         return std::to_string(5000 - i) + " 1.5 " + std::to_string(700 + i) + "." + std::string(static_cast<std::size_t>(1 + i % 4), '5') + "\r\n";
       }, true, false},
  };
  testing::for_each_row_lanes([&](RowLanes lanes) {
    for (const Spelling& spelling : spellings) {
      SCOPED_TRACE(::testing::Message() << testing::lanes_name(lanes) << " " << spelling.name);
      std::string block;
      for (int i = 0; i < 1000; ++i) block += spelling.row(i);
      const auto [rows, warned] = check_decimals_alone(block + "-1 0 0\r\n");
      const auto rules_warned = std::count_if(warned.begin(), warned.end(), [](const std::string& w) {
        return w.find(": spread to ") == std::string::npos;
      });
      if (spelling.alike) {
        EXPECT_EQ(rows, 1000U);
        EXPECT_EQ(rules_warned, spelling.warned ? 999 : 0);
      } else {
        EXPECT_GT(rows, 0U);
        EXPECT_LT(rows, 3U);
        EXPECT_EQ(rules_warned, spelling.warned ? static_cast<long>(rows) - 1 : 0);
      }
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

TEST(CheckDecimalRows, AgreesWithTheRulesOnRandomRowsOfOneShape) {
  testing::for_each_row_lanes([&](RowLanes lanes) {
    SCOPED_TRACE(testing::lanes_name(lanes));
    std::mt19937 gen(1722);
    for (int b = 0; b < 300; ++b) {
      const std::size_t rows = 1 + gen() % (b % 10 == 0 ? 3000 : 40);
      const std::string block = random_block(gen, rows);
      SCOPED_TRACE(block.substr(0, 400));
      const Warned steps = check_by_steps(block, rows);
      // Whole, and in short reads that cut views and rows.
      for (const std::size_t piece : {std::size_t{0}, std::size_t{7}}) EXPECT_EQ(check_quickly(block, piece), steps);
    }
  });
}

}  // namespace
}  // namespace lakereport
