#include "core/row_rules/check_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace lakereport {
namespace {

// Keeps each warning as "LINE: TEXT", those of warn_rows() and
// warn_moves() too, and counts the calls of each. With `own_codes`, reads
// the codes of warn_moves() itself, row by row.
struct Recorded : BlockRules::Warnings {
  explicit Recorded(bool codes_read_here = false) : own_codes(codes_read_here) {}
  bool own_codes;
  std::vector<std::string> lines;
  long row_calls = 0;
  long move_calls = 0;
  void warn(long line, std::string_view text) override { lines.push_back(std::to_string(line) + ": " + std::string(text)); }
  void warn_rows(long line, long rows, bool rising, bool volume, bool area) override {
    ++row_calls;
    BlockRules::Warnings::warn_rows(line, rows, rising, volume, area);
  }
  void warn_moves(long line, long rows, bool rising, const std::uint8_t* codes) override {
    ++move_calls;
    if (!own_codes) {
      BlockRules::Warnings::warn_moves(line, rows, rising, codes);
      return;
    }
    for (long i = 0; i < rows; ++i) {
      EXPECT_LE(codes[i], 3);
      if ((codes[i] & 1) != 0)
        warn(line + i, rising ? "the volume falls while the level rises" : "the volume rises while the level falls");
      if ((codes[i] & 2) != 0)
        warn(line + i, rising ? "the area falls while the level rises" : "the area rises while the level falls");
    }
  }
};

Real48 real(long value) {
  Real48 out;
  Real48::from_decimal(value < 0, static_cast<std::uint64_t>(value < 0 ? -value : value), -2, out);
  return out;
}

TEST(BlockRules, RowsCheckedManyAtOnceGetTheWarningsOfRowsCheckedOneByOne) {
  // Blocks rising or falling, with runs of rows whose volume or area moves
  // against the level (or moves that change row by row), equal or turning
  // levels and negative numbers among them, checked in pieces of any size;
  // the codes of the rows' moves read by warn_moves() by default, and row
  // by row.
  for (const bool own_codes : {false, true}) {
  SCOPED_TRACE(own_codes ? "codes read row by row" : "codes read by default");
  std::mt19937 gen(20261226);
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  long row_calls = 0, move_calls = 0;
  for (int block = 0; block < 200; ++block) {
    SCOPED_TRACE(block);
    const int along = pick(2) == 0 ? 1 : -1;
    std::vector<Row> rows(static_cast<std::size_t>(1 + pick(600)));
    int level = 100000;
    long volume = 500000, area = 500000;
    int volume_way = 1, area_way = 1;  // with the level or against it, for a run of rows
    const int turns = block % 4 == 3 ? 1 : 20;  // or row by row
    for (Row& row : rows) {
      if (pick(turns) == 0) volume_way = pick(3) - 1;
      if (pick(turns) == 0) area_way = pick(3) - 1;
      level += pick(60) == 0 ? 0 : pick(60) == 0 ? -along : along * (1 + pick(3));
      volume += along * volume_way * pick(100);
      area += along * area_way * pick(100);
      row = {level, real(pick(100) == 0 ? -volume : volume), real(pick(100) == 0 ? -area : area)};
    }
    BlockRules by_one;
    Recorded expected;
    for (std::size_t i = 0; i < rows.size(); ++i) by_one.check(rows[i], 10 + static_cast<long>(i), expected);
    BlockRules by_many;
    Recorded found(own_codes);
    for (std::size_t i = 0; i < rows.size();) {
      const std::size_t n = std::min(rows.size() - i, static_cast<std::size_t>(1 + pick(pick(2) == 0 ? 5 : 300)));
      by_many.check_lines(rows.data() + i, n, 10 + static_cast<long>(i), found);
      i += n;
    }
    EXPECT_EQ(found.lines, expected.lines);
    row_calls += found.row_calls;
    move_calls += found.move_calls;
  }
  EXPECT_GT(move_calls, 1000);
  if (!own_codes) {
    EXPECT_GT(row_calls, move_calls);  // runs of rows with the same moves were met
  }
  }
}

TEST(BlockRules, RowsWithTheSameMovesGoOutInOneCall) {
  std::vector<Row> rows;
  for (int i = 0; i < 256; ++i) rows.push_back({1000 - i, real(5000 - i), real(i < 100 ? 100 - i : i)});
  BlockRules rules;
  Recorded found;
  rules.check_lines(rows.data(), rows.size(), 2, found);
  // 100 rows whose area falls with the level, then 156 whose area rises.
  EXPECT_EQ(found.move_calls, 1);
  EXPECT_EQ(found.row_calls, 1);
  ASSERT_EQ(found.lines.size(), 156U);
  EXPECT_EQ(found.lines.front(), "102: the area rises while the level falls");
  EXPECT_EQ(found.lines.back(), "257: the area rises while the level falls");
}

}  // namespace
}  // namespace lakereport
