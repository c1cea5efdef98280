/*
 * Runs ReadLakeBlock, and in the last two tests Button1Click, on a "lake.dat" held in memory and a
 * fake window. A Press bundles the folder, the working data, the environment and the window, and
 * its read() selects an item and makes the call under run_guarded. Outcomes show in three places:
 * rows and counts in the data, the reader's own messages in window.messages, and raised errors
 * with their file and line in error_reports and error_places. Tests may change the folder between
 * construction and read(), since the environment works on that same folder.
 */
#include <gtest/gtest.h>

#include "core/system/lakereport.h"
#include "support/fake_window.h"
#include "support/memory_folder.h"

namespace lakereport {
namespace {

using testing::environment_with;
using testing::FakeWindow;
using testing::MemoryFolder;
using Texts = std::vector<std::string>;

// The tests compare whole messages, so these texts must match the program's letter for letter.
const std::string kMissing = "\"lake.txt\" must be in the same directory";
const std::string kBadSkip = "in the \"lake.txt\" not correct format or error";

// Three blocks; the first two hold numbers that do not convert, which must
// not matter for the third.
const std::string kThreeBlocks =
    "database of three lakes\r\n"
    "**** Alder\r\n"
    "12.5 x y\r\n"
    "-1 0 0\r\n"
    "***** Birch\r\n"
    "1,5 ???\r\n"
    "-1\r\n"
    "free text after the end row\r\n"
    "**** Cold Spring\r\n"
    "130 48.25 2210.5\r\n"
    "125 40.125 2000 remark 1 2 3\r\n"
    "-1 7.5 8.5\r\n";

// Member order matters: `environment` is built from `folder`, which therefore has to be declared
// before it.
struct Press {
  std::shared_ptr<MemoryFolder> folder = std::make_shared<MemoryFolder>();
  WorkingData data;
  Environment environment = environment_with(folder);
  FakeWindow window;
  bool went_on = false;

  explicit Press(const std::string& lake_dat) { folder->files["lake.dat"] = lake_dat; }
  // The first stage of a press of "create " with item `index` selected.
  Press& read(int index) {
    window.item_index = index;
    // Cleared first, because a raised error skips the assignment below and would otherwise leave
    // the result of an earlier read.
    went_on = false;
    run_guarded(window, [&] { went_on = ReadLakeBlock(data, environment, window); });
    return *this;
  }
  // Lists the levels with the end row last. Rows sit in slots 1 to RowCount and the end row in the
  // slot after them, so two rows give three levels. It needs a block whose rows are held in
  // RowTable.
  std::vector<std::int32_t> levels() const {
    std::vector<std::int32_t> out;
    for (std::int32_t i = 1; i <= data.RowCount + 1; ++i) out.push_back(data.RowTable[static_cast<std::size_t>(i)].level);
    return out;
  }
  long double volume(std::size_t slot) const { return data.RowTable[slot].volume.to_extended(); }
  long double area(std::size_t slot) const { return data.RowTable[slot].area.to_extended(); }
};

TEST(ReadLakeBlock, FindsTheBlockAfterTheKthMarker) {
  Press p(kThreeBlocks);
  p.read(2);
  ASSERT_TRUE(p.went_on);
  // The item index counts from 0 and the lake from 1.
  EXPECT_EQ(p.data.SelectedLake, 3);
  EXPECT_EQ(p.data.RowCount, 2);
  EXPECT_EQ(p.levels(), (std::vector<std::int32_t>{130, 125, -1}));
  // Exact comparison works because 48.25, 40.125 and the other values here are exact binary
  // fractions.
  EXPECT_EQ(p.volume(1), 48.25L);
  EXPECT_EQ(p.area(1), 2210.5L);
  EXPECT_EQ(p.volume(2), 40.125L);
  EXPECT_EQ(p.area(2), 2000.0L);
  EXPECT_EQ(p.volume(3), 7.5L);  // the end row is kept as read
  EXPECT_EQ(p.area(3), 8.5L);
  EXPECT_EQ(p.window.captions[Caption::Label6], "2");
  EXPECT_TRUE(p.window.messages.empty());
  EXPECT_TRUE(p.window.error_reports.empty());
}

// Index -1 means no selection. SelectedLake then becomes 0, yet the block read is the same as for
// lake 1.
TEST(ReadLakeBlock, NoSelectionAndTheFirstLakeBothReadTheFirstBlock) {
  const std::string dat = "**** A\r\n5 1 2\r\n-1 0 0\r\n**** B\r\n7 1 2\r\n8 1 2\r\n-1 0 0\r\n";
  for (const int index : {-1, 0}) {
    SCOPED_TRACE(index);
    Press p(dat);
    p.read(index);
    ASSERT_TRUE(p.went_on);
    EXPECT_EQ(p.data.SelectedLake, index + 1);
    EXPECT_EQ(p.levels(), (std::vector<std::int32_t>{5, -1}));
  }
}

TEST(ReadLakeBlock, MarkersAreLinesThatStartWithFourAsterisks) {
  // Only the lines marked M open a block; the others belong to the block before.
  const std::string dat =
      "**** A\r\n-1 0 0\r\n"         // M: block 1
      " **** no\r\n***\r\n\r\n"      // not markers
      "*****B\r\n-2 0 0\r\n"         // M: block 2
      "****\r\n-3\r\n";              // M: block 3
  // Each block consists of its end row alone, with a level of its own, so the single level read
  // tells which block was found. The bare "-3" also shows that the other two numbers of an end row
  // may be absent.
  for (const auto& [index, level] : std::vector<std::pair<int, int>>{{0, -1}, {1, -2}, {2, -3}}) {
    Press p(dat);
    p.read(index);
    ASSERT_TRUE(p.went_on) << index;
    EXPECT_EQ(p.levels(), std::vector<std::int32_t>{level}) << index;
  }
}

// A row is three numbers, wherever the line ends fall between them; what follows the third on its
// line is dropped. So 100, 5.5 and 7.25 form the first row, "remark 9 9 9" is passed over, and the
// next row starts at 200.
TEST(ReadLakeBlock, RowsMaySpreadOverLinesAndCarryRemarks) {
  Press p("****\r\n\r\n100 5.5\r\n   7.25 remark 9 9 9\r\n\t200\r\n6\r\n8 # more\r\n\r\n-1\r\n");
  p.read(0);
  ASSERT_TRUE(p.went_on);
  EXPECT_EQ(p.levels(), (std::vector<std::int32_t>{100, 200, -1}));
  EXPECT_EQ(p.volume(1), 5.5L);
  EXPECT_EQ(p.area(1), 7.25L);
  EXPECT_EQ(p.volume(2), 6.0L);
  EXPECT_EQ(p.area(2), 8.0L);
}

TEST(ReadLakeBlock, EndRows) {
  struct Case {
    const char* what;
    std::string dat;
    std::vector<std::int32_t> levels;
  };
  // A negative level ends the block. Hexadecimal levels fill 32 bits, so $FFFFFFFF reads as -1
  // while $7FFFFFFF is still a data row. The lowest level is spelled -2147483647 - 1 because
  // 2147483648 does not fit an int.
  const std::vector<Case> cases = {
      {"first row is the end row", "****\r\n-5 1 2\r\n", {-5}},
      {"level alone at the end of the file", "****\r\n3 1 2\r\n-1", {3, -1}},
      {"hexadecimal end row", "****\r\n$7FFFFFFF 1 2\r\n$FFFFFFFF 0 0\r\n", {2147483647, -1}},
      {"lowest level", "****\r\n-2147483648 0 0\r\n", {-2147483647 - 1}},
      {"a zero level is a data row", "****\r\n0 1 2\r\n-1 0 0\r\n", {0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Press p(c.dat);
    p.read(0);
    ASSERT_TRUE(p.went_on);
    EXPECT_EQ(p.levels(), c.levels);
    // The caption counts data rows only, so a block that opens with its end row shows "0".
    EXPECT_EQ(p.window.captions[Caption::Label6], std::to_string(c.levels.size() - 1));
  }
}

TEST(ReadLakeBlock, ABadNumberEndsTheCommandWithItsPlace) {
  struct Case {
    const char* what;
    std::string dat;
    std::string report;
    long line;
  };
  const std::vector<Case> cases = {
      {"level with a point", "****\r\n1 1 1\r\n12.5 1 1\r\n-1\r\n", "Invalid numeric input.", 3},
      {"decimal comma", "****\r\n1 12,5 1\r\n-1\r\n", "Invalid numeric input.", 2},
      {"level out of range", "****\r\n2147483648 1 1\r\n-1\r\n", "Invalid numeric input.", 2},
      {"next marker before the end row", "****\r\n1 1 1\r\n**** B\r\n-1\r\n", "Invalid numeric input.", 3},
      {"volume too large", "****\r\n1 1 1\r\n\r\n1 2e38 1\r\n-1\r\n", "Floating point overflow.", 4},
      {"area too large", "****\r\n1 1 -1e39\r\n-1\r\n", "Floating point overflow.", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Press p(c.dat);
    // A value no read would give here, so the last check shows that a failed read leaves the
    // caption alone.
    p.window.captions[Caption::Label6] = "17";
    p.read(0);
    EXPECT_FALSE(p.went_on);
    EXPECT_EQ(p.window.error_reports, Texts{c.report});
    ASSERT_EQ(p.window.error_places.size(), 1U);
    EXPECT_EQ(p.window.error_places[0].file, "lake.dat");
    EXPECT_EQ(p.window.error_places[0].line, c.line);
    EXPECT_EQ(p.window.captions[Caption::Label6], "17");
  }
}

TEST(ReadLakeBlock, AMissingDatabaseGivesItsMessage) {
  Press p("");
  // The constructor has stored an empty file. It must be removed, as an empty "lake.dat" counts as
  // present and gives the message about zero block markers instead.
  p.folder->files.clear();
  p.window.captions[Caption::Label6] = "4";
  p.read(0);
  EXPECT_FALSE(p.went_on);
  EXPECT_EQ(p.window.messages, Texts{kMissing});
  EXPECT_EQ(p.window.captions[Caption::Label6], "4");
}

TEST(ReadLakeBlock, AFailureWhilePassingEarlierBlocksGivesItsMessage) {
  Press p("");
  p.folder->failing["lake.dat"] = "**** A\r\n1 1 1\r\n";
  // The file breaks off after its first marker. Lake 3 is wanted, so the search for the second
  // marker still belongs to the passing of earlier blocks, and the failure becomes a message.
  p.read(2);
  EXPECT_FALSE(p.went_on);
  EXPECT_EQ(p.window.messages, Texts{kBadSkip});
  EXPECT_TRUE(p.window.error_reports.empty());
}

TEST(ReadLakeBlock, AFailureWhileFindingTheSelectedMarkerIsRaised) {
  Press p("");
  p.folder->failing["lake.dat"] = "**** A\r\n1 1 1\r\n";
  // The same bytes as in the test before, but now the second marker is the wanted one, so the
  // failure is raised and reaches the error report.
  p.read(1);
  EXPECT_FALSE(p.went_on);
  EXPECT_TRUE(p.window.messages.empty());
  EXPECT_EQ(p.window.error_reports, Texts{"I/O error 5."});  // EIO
}

// A read that fails in bytes the block never needs does no harm; one that
// fails in bytes it needs is raised, on the line where it is met.
TEST(ReadLakeBlock, AReadFailureCountsOnlyWhereTheBlockNeedsTheBytes) {
  std::string rows;
  // Row i stands on line i + 1 of the long block, behind the marker line.
  for (int i = 1; i <= 5000; ++i) rows += std::to_string(i) + " 12.5 7\r\n";
  const std::string short_block = "**** A\r\n1 1 1\r\n-1 0 0\r\n";
  const std::string long_block = "**** A\r\n" + rows + "-1 0 0\r\n";
  // Begins with text that is not a number and goes on for thousands of rows, so the file continues
  // well past the end row.
  const std::string behind = "free text behind the end row\r\n**** B\r\n1 1 1\r\n-1\r\n" + rows;
  struct Case {
    const char* what;
    std::string dat;
    std::size_t fail_from;
    std::string outcome;  // "rows N" or the error report
  };
  const std::vector<Case> cases = {
      {"40 bytes behind the end row", short_block + behind, short_block.size() + 40, "rows 1"},
      {"right behind the end row's line", short_block + behind, short_block.size(), "rows 1"},
      {"behind a long block", long_block + behind, long_block.size() + 1, "rows 5000"},
      // The reading stands behind the CR, on line 4, when it needs the next byte.
      {"between the end row's CR and LF", short_block + behind, short_block.size() - 1, "I/O error 5. line 4"},
      {"in the middle of a long block", long_block + behind, long_block.find("2500 12.5") + 3, "I/O error 5. line 2501"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Press p("");
    p.folder->failing["lake.dat"] = c.dat;
    p.folder->failing_from["lake.dat"] = c.fail_from;
    p.read(0);
    // "none" stands for a read that stopped without an error report, so such a case fails by
    // comparison and does not index an empty list.
    const std::string outcome = p.went_on ? "rows " + std::to_string(p.data.RowCount)
                                : p.window.error_reports.empty()
                                    ? "none"
                                    : p.window.error_reports[0] + " line " + std::to_string(p.window.error_places[0].line);
    EXPECT_EQ(outcome, c.outcome);
  }
}

TEST(ReadLakeBlock, ALakeWithoutABlockIsNamedWithTheMarkerCount) {
  const std::string five = "**** 1\r\n-1\r\n**** 2\r\n-1\r\n**** 3\r\n-1\r\n**** 4\r\n-1\r\n**** 5\r\n-1\r\n";
  // The lake named is the index plus one, except that no selection is named as lake 1, the block
  // it would have read. Index 5 is the nearest miss with five blocks, and a count of one takes the
  // singular "marker".
  const std::vector<std::tuple<std::string, int, std::string>> cases = {
      {five, 6, "\"lake.dat\" has no block for lake 7: it holds 5 block markers"},
      {five, 5, "\"lake.dat\" has no block for lake 6: it holds 5 block markers"},
      {"no markers\r\n1 2 3\r\n", 0, "\"lake.dat\" has no block for lake 1: it holds 0 block markers"},
      {"no markers\r\n1 2 3\r\n", -1, "\"lake.dat\" has no block for lake 1: it holds 0 block markers"},
      {"**** 1\r\n-1\r\n", 2, "\"lake.dat\" has no block for lake 3: it holds 1 block marker"},
      {"", 0, "\"lake.dat\" has no block for lake 1: it holds 0 block markers"},
  };
  for (const auto& [dat, index, message] : cases) {
    SCOPED_TRACE(message);
    Press p(dat);
    p.read(index);
    EXPECT_FALSE(p.went_on);
    EXPECT_EQ(p.window.messages, Texts{message});
    EXPECT_TRUE(p.window.error_reports.empty());
  }
}

TEST(ReadLakeBlock, ABlockThatEndsWithoutAnEndRowIsNamed) {
  const std::string message =
      "the block of lake 2 in \"lake.dat\" ends without an end row (a row whose level is negative)";
  Press crlf("**** 1\r\n-1\r\n**** 2\r\n5 1 1\r\n6 1 1\r\n\r\n");
  // Only the end row of the first block is there; it does not serve for the second, which runs
  // into the end of the file.
  crlf.read(1);
  EXPECT_FALSE(crlf.went_on);
  EXPECT_EQ(crlf.window.messages, Texts{message});

  // Lines ended by LF alone read as one line: the end row is never reached.
  Press lf("**** 1\n-1\n**** 2\n5 1 1\n-1 0 0\n");
  // Without a CR the whole text is the marker line of lake 1, so no row follows it. The message
  // then adds the hint about CR LF, which the CR LF file above does not get.
  lf.read(0);
  EXPECT_FALSE(lf.went_on);
  EXPECT_EQ(lf.window.messages,
            Texts{"the block of lake 1 in \"lake.dat\" ends without an end row (a row whose level is negative); "
                  "the lines of \"lake.dat\" must end with CR LF"});
}

TEST(ReadLakeBlock, ReadsABlockOfAnyLength) {
  std::string dat = "****\r\n";
  // Levels start at 0, so slot i + 1 holds level i: slot 1000 has level 999 and volume 999.5, and
  // the end row follows in slot 1001.
  for (int i = 0; i < 1000; ++i) dat += std::to_string(i) + " " + std::to_string(i) + ".5 1\r\n";
  dat += "-1 0 0\r\n";
  Press p(dat);
  p.read(0);
  ASSERT_TRUE(p.went_on);
  EXPECT_EQ(p.data.RowCount, 1000);
  EXPECT_EQ(p.data.RowTable[1000].level, 999);
  EXPECT_EQ(p.volume(1000), 999.5L);
  EXPECT_EQ(p.data.RowTable[1001].level, -1);
  EXPECT_EQ(p.window.captions[Caption::Label6], "1000");
}

// A long block, read many rows at once: rows over two lines, remarks and
// blank lines among the usual ones, and another block behind it.
struct LongBlock {
  std::string dat = "**** Long\r\n";
  long lines = 1;  // lines written so far
  // Rows count from 1, so a `bad_row` of 0 means that none is bad. The bad level "12,5" takes the
  // place of the row number.
  explicit LongBlock(int rows, int bad_row = 0) {
    for (int i = 1; i <= rows; ++i) {
      const std::string level = i == bad_row ? "12,5" : std::to_string(i);
      // Tested before 101, so a row divisible by both takes this form, with one number on each of
      // three lines.
      if (i % 997 == 0) {
        dat += level + "\r\n" + std::to_string(i) + ".25\r\n7\r\n";
        lines += 3;
      } else if (i % 101 == 0) {
        // The blank line comes first, so the row itself is on the second of its two lines.
        dat += "\r\n" + level + " " + std::to_string(i) + ".25 7 remark\r\n";
        lines += 2;
      } else {
        dat += level + " " + std::to_string(i) + ".25 7\r\n";
        lines += 1;
      }
    }
    // These lines are not added to `lines`, which therefore ends as the number of the last line of
    // the last data row.
    dat += "-1 0 0\r\n**** Next\r\n1 1 1\r\n-1\r\n";
  }
};

// Keeps every row it is shown, and the sizes of the batches.
struct RowsSeen : RowObserver {
  std::vector<Row> rows;
  std::vector<std::size_t> batches;
  // Copies the batch, so the checks can run after the read is over.
  void observe(const Row* batch, std::size_t count) override {
    rows.insert(rows.end(), batch, batch + count);
    batches.push_back(count);
  }
};

TEST(ReadLakeBlock, EveryRowOfALongBlockIsReadAndShownInBatches) {
  for (const int count : {1000, 120000}) {
    SCOPED_TRACE(count);
    Press p(LongBlock(count).dat);
    RowsSeen seen;
    // The environment only gets a pointer, so `seen` has to live until the read is done.
    p.environment.row_observer = &seen;
    p.read(0);
    ASSERT_TRUE(p.went_on);
    EXPECT_EQ(p.data.RowCount, count);
    // The end row is not shown to the observer: it would make the number of rows one larger.
    ASSERT_EQ(seen.rows.size(), static_cast<std::size_t>(count));
    // Holds only if batches average more than two rows.
    EXPECT_LT(seen.batches.size(), static_cast<std::size_t>(count) / 2) << "rows come in batches";
    for (std::int32_t i = 1; i <= count; ++i) {
      const Row& row = seen.rows[static_cast<std::size_t>(i - 1)];
      // ASSERT stops at the first wrong row, where EXPECT could report up to 120000 of them.
      ASSERT_EQ(row.level, i);
      ASSERT_EQ(row.volume.to_extended(), i + 0.25L);
      ASSERT_EQ(row.area.to_extended(), 7.0L);
    }
    EXPECT_EQ(p.window.captions[Caption::Label6], std::to_string(count));
    // A short block stays in the table, with its end row; a long one only
    // keeps the places of its rows, in the open file.
    const bool held = static_cast<std::size_t>(count) < kRowsHeld;
    // A held table has two slots more than rows: slot 0 in front and the end row behind. Otherwise
    // only slot 0 is left.
    EXPECT_EQ(p.data.RowTable.size(), held ? static_cast<std::size_t>(count) + 2 : 1U);
    EXPECT_EQ(p.data.kept_block != nullptr, !held);
    if (held) {
      EXPECT_EQ(p.data.RowTable[static_cast<std::size_t>(count) + 1].level, -1);
    }
  }
}

TEST(ReadLakeBlock, ABadNumberDeepInALongBlockIsPlacedOnItsLine) {
  // Both blocks are written alike up to row 99999, so `before.lines` is the line that row ends on.
  // Row 100000 is divisible by neither 997 nor 101 and so takes the single line after it.
  const LongBlock before(99999);
  const LongBlock block(120000, 100000);
  Press p(block.dat);
  p.read(0);
  EXPECT_FALSE(p.went_on);
  EXPECT_EQ(p.window.error_reports, Texts{"Invalid numeric input."});
  ASSERT_EQ(p.window.error_places.size(), 1U);
  EXPECT_EQ(p.window.error_places[0].line, before.lines + 1);
}

TEST(ReadLakeBlock, EveryPressReadsAfreshAndClearsTheNote) {
  Press p(kThreeBlocks);
  p.data.RepeatNote = true;
  p.read(2);
  // A copy, so that the second read is compared with the first; rows appended to the old table
  // would show as a difference.
  const auto first = p.data.RowTable;
  EXPECT_FALSE(p.data.RepeatNote);
  p.read(2);
  EXPECT_EQ(p.data.RowTable, first);
  // This file has one marker, so item 2 no longer finds its block but item 0 does.
  p.folder->files["lake.dat"] = "****\r\n1 1 1\r\n2 2 2\r\n3 3 3\r\n-1\r\n";
  p.read(2);  // now the third block is missing
  EXPECT_FALSE(p.went_on);
  p.read(0);
  EXPECT_EQ(p.levels(), (std::vector<std::int32_t>{1, 2, 3, -1}));
}

// Covers both ways a read can stop: the first press ends with a message, the second with a raised
// error. Neither may reach the dialog.
TEST(Button1Click, ADatabaseMessageEndsTheCommandBeforeTheDialog) {
  Press p("");
  p.folder->files.clear();
  p.window.item_index = 0;
  run_guarded(p.window, [&] { Button1Click(p.data, p.environment, p.window); });
  EXPECT_EQ(p.window.messages, Texts{kMissing});
  EXPECT_EQ(p.window.dialogs_shown, 0);
  EXPECT_EQ(p.window.captions[Caption::Label7], "0");

  Press bad("****\r\n1.5 1 1\r\n");
  bad.window.item_index = 0;
  run_guarded(bad.window, [&] { Button1Click(bad.data, bad.environment, bad.window); });
  EXPECT_EQ(bad.window.error_reports, Texts{"Invalid numeric input."});
  EXPECT_EQ(bad.window.dialogs_shown, 0);
}

TEST(Button1Click, DoesNotTouchTheReportName) {
  Press p(kThreeBlocks);
  // Differs from the selected item, which is Cold Spring, so a press that took the name from the
  // selection would be noticed.
  p.data.ReportLakeName = "Alder";
  p.window.item_index = 2;
  run_guarded(p.window, [&] { Button1Click(p.data, p.environment, p.window); });
  EXPECT_EQ(p.data.ReportLakeName, "Alder");
  EXPECT_EQ(p.window.dialogs_shown, 1);
}

}  // namespace
}  // namespace lakereport
