#include "core/system/thinning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/rows/lanes.h"
#include "core/system/lakereport.h"
#include "support/fake_window.h"

namespace lakereport {
namespace {

using testing::FakeWindow;
using ::testing::ElementsAreArray;

// A row that can be told apart from every other: level k, and volume and area
// bytes derived from k, with the sign bit and odd low bytes set, so that a row
// moved in part or rebuilt from a rounded value shows.
Row numbered_row(std::int32_t k) {
  const auto b = static_cast<std::uint8_t>(k);
  const auto c = static_cast<std::uint8_t>(k >> 8);
  Row row;
  row.level = k;
  row.volume = Real48::from_bytes({static_cast<std::uint8_t>(0x81 + (k % 100)), b, c, 0x5A, 0xA5, 0x83});
  row.area = Real48::from_bytes({0x7F, 0x01, b, c, 0xFF, 0x7E});
  return row;
}

// Working data with the environment the stage runs in.
struct Block : WorkingData {
  Environment environment;
};

// Working data as the block reader leaves them: slot 0 unused, rows 1 to
// `rows` numbered 1 to `rows`, then an end row; the generator is seeded with
// `seed`. Slot 0 and the end row are filled with rows no result may hold.
Block block_of(std::int32_t rows, std::uint32_t seed) {
  Block data;
  data.RowTable.push_back(numbered_row(-7));
  for (std::int32_t k = 1; k <= rows; ++k) data.RowTable.push_back(numbered_row(k));
  data.RowTable.push_back(numbered_row(-1));
  data.RowCount = rows;
  data.environment.seed_clock = [seed] { return seed; };
  return data;
}

std::vector<Row> result_rows(const WorkingData& data) {
  return {data.RowTable.begin() + 1, data.RowTable.begin() + 21};
}

std::vector<std::int32_t> result_levels(const WorkingData& data) {
  std::vector<std::int32_t> levels;
  for (std::size_t i = 1; i <= 20; ++i) levels.push_back(data.RowTable[i].level);
  return levels;
}

std::vector<std::string> label7_log(const FakeWindow& window) {
  std::vector<std::string> log;
  for (const auto& [control, text] : window.caption_log) {
    if (control == Caption::Label7) log.push_back(text);
  }
  return log;
}

// The stage as written down pass by pass: remove one row at a time and shift
// the rest up. Quadratic; here only to check the real one against.
void fit_rows_one_pass_at_a_time(Block& data, Window& window) {
  data.generator_state = data.environment.seed_clock();
  std::vector<Row>& rows = data.RowTable;
  for (;;) {
    window.set_caption(Caption::Label7, std::to_string(data.RowCount - 1));
    if (data.RowCount <= 20) break;
    std::int32_t r = static_cast<std::int32_t>(draw(data.generator_state, static_cast<std::uint32_t>(data.RowCount + 1)));
    if (r < 2) r = 2;
    if (r > data.RowCount - 1) r = data.RowCount - 1;
    rows.erase(rows.begin() + r);
    --data.RowCount;
    if (data.RowCount == 20) break;
  }
  if (data.RowCount < 20) {
    data.RepeatNote = true;
    const Row last = data.RowCount > 0 ? rows[static_cast<std::size_t>(data.RowCount)] : Row{};
    rows.resize(21);
    for (auto i = static_cast<std::size_t>(data.RowCount) + 1; i <= 20; ++i) rows[i] = last;
    data.RowCount = 20;
  }
}

TEST(ThinningDraw, AdvancesTheStateAndScalesItIntoRange) {
  struct Case {
    std::uint32_t state, n, next_state, value;
  };
  // next = state * 134775813 + 1 mod 2^32; value = floor(next * n / 2^32).
  const Case cases[] = {
      {0U, 22U, 1U, 0U},                         // 1 * 22 < 2^32
      {1U, 100U, 134775814U, 3U},                // 13477581400 / 4294967296 = 3.14
      {0xFFFFFFFFU, 10U, 4160191484U, 9U},       // -134775813 + 1 + 2^32; 9.69
      {86399999U, 1000U, 3106359292U, 723U},     // the clock's last millisecond
      {0xFFFFFFFFU, 0x80000000U, 4160191484U, 2080095742U},  // n as large as it gets
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << c.state << ", n " << c.n);
    std::uint32_t state = c.state;
    EXPECT_EQ(draw(state, c.n), c.value);
    EXPECT_EQ(state, c.next_state);
  }
}

TEST(ThinningTable, CaptionsRowsAndNoteForEachKindOfBlock) {
  struct Case {
    std::int32_t rows;
    std::vector<std::string> label7;  // every caption set on Label7, in order
    bool repeat_note;
  };
  const Case cases[] = {
      {0, {"-1"}, true},
      {1, {"0"}, true},
      {19, {"18"}, true},
      {20, {"19"}, false},
      {21, {"20"}, false},
      // The passes would show 24, 23, 22, 21, 20: only the last is ever seen.
      {25, {"20"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rows << " rows");
    Block data = block_of(c.rows, 12345U);
    FakeWindow window;
    FitRowsToTwenty(data, data.environment, window);

    EXPECT_THAT(label7_log(window), ElementsAreArray(c.label7));
    EXPECT_EQ(window.caption_log.size(), c.label7.size()) << "only Label7 is set";
    EXPECT_EQ(window.captions[Caption::Label7], c.label7.back());
    EXPECT_EQ(data.RepeatNote, c.repeat_note);
    EXPECT_EQ(data.RowCount, 20);
    ASSERT_GE(data.RowTable.size(), 21U);

    const std::vector<std::int32_t> levels = result_levels(data);
    if (c.rows == 0) {
      EXPECT_THAT(result_rows(data), ::testing::Each(Row{})) << "twenty zero rows";
    } else if (c.rows <= 20) {
      // Rows as read, then copies of the last one.
      for (std::int32_t i = 1; i <= 20; ++i)
        EXPECT_EQ(levels[static_cast<std::size_t>(i - 1)], std::min(i, c.rows)) << "row " << i;
    } else {
      // rows - 20 rows removed, the rest in file order, none copied.
      EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
      EXPECT_EQ(std::adjacent_find(levels.begin(), levels.end()), levels.end());
      EXPECT_EQ(levels.front(), 1);
      EXPECT_EQ(levels.back(), c.rows);
    }
  }
}

TEST(ThinningTable, TwentyRowsComeOutExactlyAsRead) {
  Block data = block_of(20, 99U);
  const std::vector<Row> before(data.RowTable.begin() + 1, data.RowTable.begin() + 21);
  FakeWindow window;
  FitRowsToTwenty(data, data.environment, window);
  EXPECT_EQ(result_rows(data), before);
  EXPECT_FALSE(data.RepeatNote);
}

TEST(Thinning, KeepsFirstAndLastRowAndFileOrder) {
  for (const std::int32_t rows : {21, 22, 40, 599, 600, 10000}) {
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
      SCOPED_TRACE(::testing::Message() << rows << " rows, seed " << seed);
      Block data = block_of(rows, seed * 431U);
      FakeWindow window;
      FitRowsToTwenty(data, data.environment, window);
      const std::vector<std::int32_t> levels = result_levels(data);
      ASSERT_EQ(levels.front(), 1);
      ASSERT_EQ(levels.back(), rows);
      ASSERT_TRUE(std::adjacent_find(levels.begin(), levels.end(), std::greater_equal<>()) == levels.end())
          << "survivors out of file order or repeated";
      for (std::size_t i = 1; i <= 20; ++i) ASSERT_EQ(data.RowTable[i], numbered_row(levels[i - 1])) << "row moved whole";
    }
  }
}

TEST(Thinning, KnownStatesGiveKnownSurvivors) {
  struct Case {
    std::uint32_t seed;
    std::int32_t removed_first, removed_second;  // as numbered in the block read
    std::uint32_t final_state;
  };
  // 22 rows, two passes: 22 rows (n = 23), then 21 rows (n = 22).
  const Case cases[] = {
      // seed 0: state 1, floor(1 * 23 / 2^32) = 0, clamped to 2: row 2 goes.
      // state 134775814, floor(134775814 * 22 / 2^32) = floor(0.69) = 0,
      // clamped to 2: the row now second, read as row 3, goes.
      {0U, 2, 3, 134775814U},
      // seed 86399999: state 3106359292, floor(3106359292 * 23 / 2^32) =
      // floor(16.63) = 16: row 16 goes. State 4274149357,
      // floor(4274149357 * 22 / 2^32) = floor(21.89) = 21, clamped to
      // 21 - 1 = 20: the row now 20th, read as row 21, goes.
      {86399999U, 16, 21, 4274149357U},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.seed);
    Block data = block_of(22, c.seed);
    FakeWindow window;
    FitRowsToTwenty(data, data.environment, window);
    std::vector<std::int32_t> expected;
    for (std::int32_t k = 1; k <= 22; ++k)
      if (k != c.removed_first && k != c.removed_second) expected.push_back(k);
    EXPECT_EQ(result_levels(data), expected);
    EXPECT_EQ(data.generator_state, c.final_state);
    EXPECT_THAT(label7_log(window), ElementsAreArray({"20"}));
  }
}

TEST(Thinning, SeedsFromTheClockOnceAndIgnoresTheStateBefore) {
  for (const std::int32_t rows : {0, 20, 21, 30}) {
    SCOPED_TRACE(::testing::Message() << rows << " rows");
    Block data = block_of(rows, 0);
    int clock_reads = 0;
    data.environment.seed_clock = [&clock_reads] {
      ++clock_reads;
      return 86399999U;
    };
    data.generator_state = 0xDEADBEEFU;  // left over from an earlier command
    FakeWindow window;
    FitRowsToTwenty(data, data.environment, window);
    EXPECT_EQ(clock_reads, 1);

    std::uint32_t expected_state = 86399999U;
    for (std::int32_t pass = 0; pass < rows - 20; ++pass) draw(expected_state, 2U);
    EXPECT_EQ(data.generator_state, expected_state) << "one draw per pass, from the clock's seed";
  }
}

// Over many commands on a block of 21 rows, the single pass removes row 2
// with 3/22, row 20 with 2/22 and each of rows 3 to 19 with 1/22.
TEST(Thinning, TwentyOneRowsLoseRowTwoThriceAndRowTwentyTwiceAsOften) {
  constexpr std::uint32_t kCommands = 44000;
  std::array<int, 22> removed{};
  for (std::uint32_t seed = 0; seed < kCommands; ++seed) {
    Block data = block_of(21, seed * 1963U);  // clock readings ~2 s apart
    FakeWindow window;
    FitRowsToTwenty(data, data.environment, window);
    const std::vector<std::int32_t> levels = result_levels(data);
    std::int32_t missing = 1;
    while (missing <= 20 && levels[static_cast<std::size_t>(missing - 1)] == missing) ++missing;
    ++removed[static_cast<std::size_t>(missing)];
  }
  EXPECT_EQ(removed[1], 0);
  EXPECT_EQ(removed[21], 0);
  double middle = 0;
  for (std::size_t k = 3; k <= 19; ++k) {
    middle += removed[k];
    EXPECT_NEAR(removed[k], kCommands / 22.0, kCommands / 22.0 * 0.15) << "row " << k;
  }
  middle /= 17;
  EXPECT_NEAR(removed[2] / middle, 3.0, 0.3);
  EXPECT_NEAR(removed[20] / middle, 2.0, 0.2);
}

// The linear playback must remove exactly the rows that removing one row per
// pass would, for any block size and generator state.
TEST(Thinning, SameOutcomeAsRemovingOneRowPerPass) {
  std::vector<std::int32_t> sizes;
  for (std::int32_t r = 0; r <= 30; ++r) sizes.push_back(r);
  for (const std::int32_t r : {41, 64, 100, 257, 599, 600, 1000, 1023, 1043, 1044, 1045, 2048, 2068, 4099}) sizes.push_back(r);
  std::vector<std::uint32_t> states = {0U, 1U, 0xFFFFFFFFU, 86399999U};
  std::mt19937 random(20240611U);
  for (int i = 0; i < 6; ++i) states.push_back(static_cast<std::uint32_t>(random()));

  // Blocks of 1044 rows and more are replayed in chains, in the lanes in use.
  const RowLanes before = row_lanes();
  for (const RowLanes lanes : {RowLanes::kNone, RowLanes::kSse2, RowLanes::kAvx2}) {
    if (!use_row_lanes(lanes)) continue;
    for (const std::int32_t rows : sizes) {
      for (const std::uint32_t state : states) {
        SCOPED_TRACE(::testing::Message() << rows << " rows, state " << state << ", lanes " << static_cast<int>(lanes));
        Block expected = block_of(rows, state);
        FakeWindow expected_window;
        fit_rows_one_pass_at_a_time(expected, expected_window);

        Block actual = block_of(rows, state);
        FakeWindow actual_window;
        FitRowsToTwenty(actual, actual.environment, actual_window);

        ASSERT_EQ(result_rows(actual), result_rows(expected));
        ASSERT_EQ(actual.RowCount, expected.RowCount);
        ASSERT_EQ(actual.RepeatNote, expected.RepeatNote);
        ASSERT_EQ(actual.generator_state, expected.generator_state);
        // The captions of the passes come together in the last one.
        ASSERT_EQ(actual_window.captions, expected_window.captions);
      }
    }
  }
  use_row_lanes(before);
}

// The rows a long block keeps, by the pass rule alone: each pass removes the
// r-th of the rows still held, found in a Fenwick tree over the rows read.
std::vector<std::int32_t> survivors_by_counting(std::int32_t rows, std::uint32_t& state) {
  const auto n = static_cast<std::size_t>(rows);
  std::vector<std::int32_t> tree(n + 1, 0);
  for (std::size_t i = 1; i <= n; ++i) {
    tree[i] += 1;
    if (const std::size_t up = i + (i & (~i + 1)); up <= n) tree[up] += tree[i];
  }
  std::size_t top = 1;
  while (top * 2 <= n) top *= 2;
  for (std::int32_t count = rows; count > 20; --count) {
    std::int32_t r = static_cast<std::int32_t>(draw(state, static_cast<std::uint32_t>(count + 1)));
    r = std::clamp(r, 2, count - 1);
    std::size_t at = 0;
    for (std::size_t step = top, left = static_cast<std::size_t>(r); step > 0; step /= 2) {
      if (at + step <= n && static_cast<std::size_t>(tree[at + step]) < left) {
        at += step;
        left -= static_cast<std::size_t>(tree[at]);
      }
    }
    for (std::size_t i = at + 1; i <= n; i += i & (~i + 1)) tree[i] -= 1;  // row at + 1 goes
  }
  std::vector<std::int32_t> kept;
  for (std::size_t i = 1; i <= n; ++i) {
    std::int32_t held = 0;  // the prefix sum up to i less that up to i - 1
    for (std::size_t j = i; j > 0; j -= j & (~j + 1)) held += tree[j];
    for (std::size_t j = i - 1; j > 0; j -= j & (~j + 1)) held -= tree[j];
    if (held == 1) kept.push_back(static_cast<std::int32_t>(i));
  }
  return kept;
}

TEST(Thinning, LongBlocksKeepTheRowsThePassRuleKeeps) {
  for (const std::int32_t rows : {70000, 131101}) {
    for (const std::uint32_t seed : {0U, 86399999U, 123456789U}) {
      SCOPED_TRACE(::testing::Message() << rows << " rows, state " << seed);
      std::uint32_t state = seed;
      const std::vector<std::int32_t> expected = survivors_by_counting(rows, state);
      Block data = block_of(rows, seed);
      FakeWindow window;
      FitRowsToTwenty(data, data.environment, window);
      EXPECT_EQ(result_levels(data), expected);
      EXPECT_EQ(data.generator_state, state);
      EXPECT_EQ(label7_log(window), std::vector<std::string>{"20"});
    }
  }
}

TEST(ThinningPadding, CopiesCarryTheExactBytesOfTheLastRow) {
  Block data = block_of(3, 0);
  // Bytes no conversion through a wider type would keep by accident: a
  // negative value, the lowest exponent, all-ones fraction bits.
  data.RowTable[3].level = 2147483647;
  data.RowTable[3].volume = Real48::from_bytes({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  data.RowTable[3].area = Real48::from_bytes({0xFF, 0x01, 0x00, 0x00, 0x00, 0x80});
  const Row last = data.RowTable[3];
  FakeWindow window;
  FitRowsToTwenty(data, data.environment, window);

  EXPECT_EQ(data.RowTable[1], numbered_row(1));
  EXPECT_EQ(data.RowTable[2], numbered_row(2));
  for (std::size_t i = 3; i <= 20; ++i) {
    SCOPED_TRACE(::testing::Message() << "row " << i);
    EXPECT_EQ(data.RowTable[i].level, last.level);
    EXPECT_EQ(data.RowTable[i].volume.bytes(), last.volume.bytes());
    EXPECT_EQ(data.RowTable[i].area.bytes(), last.area.bytes());
  }
  EXPECT_TRUE(data.RepeatNote);
  EXPECT_EQ(window.captions[Caption::Label7], "2");
}

TEST(ThinningPadding, ShortBlockAfterLongOneHoldsOnlyItsOwnRows) {
  Block data = block_of(600, 5U);
  FakeWindow window;
  FitRowsToTwenty(data, data.environment, window);

  // The next command reads a two-row block into the same table.
  data.RowTable.assign(1, Row{});
  data.RowTable.push_back(numbered_row(501));
  data.RowTable.push_back(numbered_row(502));
  data.RowTable.push_back(numbered_row(-1));
  data.RowCount = 2;
  data.RepeatNote = false;
  FitRowsToTwenty(data, data.environment, window);

  std::vector<std::int32_t> expected(20, 502);
  expected[0] = 501;
  EXPECT_EQ(result_levels(data), expected);
  EXPECT_TRUE(data.RepeatNote);
}

TEST(ThinningPadding, EmptyBlockWithEmptyTableGivesTwentyZeroRows) {
  Block data;  // nothing read at all: the table itself is empty
  data.environment.seed_clock = [] { return 0U; };
  FakeWindow window;
  FitRowsToTwenty(data, data.environment, window);
  ASSERT_GE(data.RowTable.size(), 21U);
  EXPECT_THAT(result_rows(data), ::testing::Each(Row{}));
  EXPECT_EQ(data.RowCount, 20);
  EXPECT_TRUE(data.RepeatNote);
  EXPECT_EQ(window.captions[Caption::Label7], "-1");
}

}  // namespace
}  // namespace lakereport
