/*
 * Runs check_lake_files over a lakes.lst and a lake.dat held in memory and compares its findings,
 * written out as text, with the expected ones in number and order. Many tests spell those lines
 * out, so a changed wording, line or severity fails them. FileFindings, which collects and orders
 * findings, is also driven directly against a stable sort. Two random tests take their expectation
 * from another reader: rows read step by step and put through BlockRules, and the create command's
 * ReadLakeBlock. The random generators have fixed seeds, so a failure comes again on the next run.
 */
#include "core/check/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>

#include "core/check/check_findings.h"
#include "core/row_rules/check_rules.h"
#include "core/text/textfile.h"

#include "support/fake_window.h"
#include "support/memory_folder.h"
#include "support/rows_read.h"
#include "core/system/lakereport.h"

namespace lakereport {
namespace {

using testing::environment_with;
using testing::FakeWindow;
using testing::MemoryFolder;
using Lines = std::vector<std::string>;

// Keeps every finding as "file:line: severity: text", and sees that
// findings of the same text key have the same text.
class Recorder : public FindingSink {
 public:
  // In the order of the calls to report(), so comparing this list also tests the order of the
  // findings.
  Lines lines;
  void report(const Finding& f) override {
    lines.push_back(std::string(f.file) + ":" + std::to_string(f.line) +
                    (f.severity == Severity::kError ? ": error: " : ": warning: ") + std::string(f.text));
    // A key of 0 is left out of the comparison. For another key, emplace keeps the text that came
    // first and gives it back on a repeat, so a second text under the same key fails here. The
    // reverse, one text under two keys, passes.
    if (f.text_key != 0) {
      const auto [known, added] = texts.emplace(f.text_key, std::string(f.text));
      EXPECT_TRUE(added || known->second == f.text) << known->second << " / " << f.text;
    }
  }

 private:
  std::map<std::uint64_t, std::string> texts;
};

struct Checked {
  Lines findings;
  CheckSummary summary;
};

// `lake` counts from 1, and 0 checks the lakes of the whole list. Folder and recorder are new on
// every call, so neither files nor text keys carry over from one case to the next.
Checked check(const std::string& lakes, const std::string& dat, int lake = 0) {
  MemoryFolder folder;
  folder.files["lakes.lst"] = lakes;
  folder.files["lake.dat"] = dat;
  Recorder recorder;
  const CheckSummary summary = check_lake_files(folder, lake, recorder);
  return {recorder.lines, summary};
}

const std::string kOneLake = "Alder\r\n";
// The start of the message for lake 1 alone. The cases append what came first: the end of the
// file, the next marker or a Ctrl-Z.
const std::string kNoEndRow = "the block of lake 1 ends without an end row (a row whose level is negative)";

struct Case {
  const char* name;
  std::string lakes;
  std::string dat;
  Lines expected;
};

// The whole list of findings is compared, so a case also proves that nothing else is reported.
// After "-1 0 x", for example, the line "free text" gives no second error: the negative level has
// ended the block although its area does not read. Likewise the end row "-1 -7 -7" gets no warning
// about negative values.
TEST(Check, FindsEachKindOfProblemOnItsLine) {
  // One byte past the 90 that are read. The case that uses it also lists a name of exactly 90
  // bytes, which must stay without a warning.
  const std::string long_name(91, 'n');
  const std::vector<Case> cases = {
      {"clean", kOneLake, "**** A\r\n3 1 1\r\n2 0.5 0.5\r\n-1 0 0\r\n", {}},
      {"a level that does not convert", kOneLake, "****\r\n7.5 1 1\r\n-1 0 0\r\n",
       {"lake.dat:2: error: \"7.5\" is not a level: Invalid numeric input"}},
      {"a volume with a comma", kOneLake, "****\r\n7 1,5 1\r\n-1 0 0\r\n",
       {"lake.dat:2: error: \"1,5\" is not a volume: Invalid numeric input"}},
      {"an area on the next line that does not convert", kOneLake, "****\r\n7 1\r\nx\r\n-1 0 0\r\n",
       {"lake.dat:2: warning: the row is spread over 2 lines", "lake.dat:3: error: \"x\" is not an area: Invalid numeric input"}},
      {"a level out of range", kOneLake, "****\r\n2147483648 1 1\r\n-1 0 0\r\n",
       {"lake.dat:2: error: \"2147483648\" is out of the range of a level (-2147483648 to 2147483647): Invalid numeric input"}},
      {"a hexadecimal level out of range", kOneLake, "****\r\n$100000000 1 1\r\n-1 0 0\r\n",
       {"lake.dat:2: error: \"$100000000\" is out of the range of a level (32 bits): Invalid numeric input"}},
      {"a volume out of range", kOneLake, "****\r\n7 2e38 1\r\n-1 0 0\r\n",
       {"lake.dat:2: error: \"2e38\" is out of the range of a volume: Floating point overflow"}},
      {"an area out of range", kOneLake, "****\r\n7 1 -3e38\r\n-1 0 0\r\n",
       {"lake.dat:2: error: \"-3e38\" is out of the range of an area: Floating point overflow"}},
      {"no end row before the end of the file", kOneLake, "\r\n**** A\r\n3 1 1\r\n",
       {"lake.dat:2: error: " + kNoEndRow + ": the file ends first"}},
      {"no end row before the next marker", "A\r\nB\r\n", "**** A\r\n3 1 1\r\n2 1\r\n**** B\r\n-1 0 0\r\n",
       {"lake.dat:1: error: " + kNoEndRow + ": the block marker on line 4 comes first"}},
      {"asterisks behind a blank, which make no marker", kOneLake, "****\r\n3 1\r\n ****\r\n-1 0 0\r\n",
       {"lake.dat:2: warning: the row is spread over 2 lines",
        "lake.dat:3: error: \"****\" is not an area: Invalid numeric input"}},
      {"a marker behind a CR alone", "A\r\nB\r\n", "**** A\r3 1 1\r**** B\r-1 0 0\r",
       {"lake.dat:1: error: " + kNoEndRow + ": the block marker on line 3 comes first"}},
      {"a marker on the last line, without a line end", "A\r\nB\r\n", "**** A\r\n-1 0 0\r\n**** B",
       {"lake.dat:3: error: the block of lake 2 ends without an end row (a row whose level is negative): the file "
        "ends first"}},
      {"an end row cut short by the next marker", "A\r\nB\r\n", "**** A\r\n3 1 1\r\n-1\r\n**** B\r\n-1 0 0\r\n",
       {"lake.dat:4: error: the end row on line 3 lacks its volume and area: the block marker comes first: "
        "Invalid numeric input"}},
      {"an end row whose area does not read", kOneLake, "****\r\n3 1 1\r\n-1 0 x\r\nfree text\r\n",
       {"lake.dat:3: error: \"x\" is not an area: Invalid numeric input"}},
      {"an end row whose volume is out of range", kOneLake, "****\r\n3 1 1\r\n-1 2e38 0\r\n",
       {"lake.dat:3: error: \"2e38\" is out of the range of a volume: Floating point overflow"}},
      {"an end row whose volume does not read, cut short by the next marker", "A\r\nB\r\n",
       "**** A\r\n3 1 1\r\n-1 1,5\r\n**** B\r\n-1 0 0\r\n",
       {"lake.dat:3: error: \"1,5\" is not a volume: Invalid numeric input"}},
      {"an end row whose negative level is out of range", kOneLake, "****\r\n3 1 1\r\n-2147483649 0 0\r\nfree\r\n",
       {"lake.dat:3: error: \"-2147483649\" is out of the range of a level (-2147483648 to 2147483647): Invalid "
        "numeric input"}},
      {"a Ctrl-Z inside a row", kOneLake, "****\r\n3 1 1\r\n\r\n2 1\x1a 1\r\n-1 0 0\r\n",
       {"lake.dat:4: error: " + kNoEndRow + ": a Ctrl-Z ends the file first"}},
      {"a listed lake without a block", "A\r\nB\r\nC\r\n", "**** A\r\n-1 0 0\r\n",
       {"lakes.lst:2: error: lake 2 has no block in \"lake.dat\", which holds 1 block marker",
        "lakes.lst:3: error: lake 3 has no block in \"lake.dat\", which holds 1 block marker"}},
      {"a level against the direction", kOneLake, "****\r\n3 3 3\r\n2 2 2\r\n4 4 4\r\n-1 0 0\r\n",
       {"lake.dat:4: warning: level 4 does not continue the falling levels: 2 comes before it"}},
      {"a level equal to the one before", kOneLake, "****\r\n1 1 1\r\n2 2 2\r\n2 3 3\r\n-1 0 0\r\n",
       {"lake.dat:4: warning: level 2 equals the level before it"}},
      {"a volume against the level", kOneLake, "****\r\n1 1 1\r\n2 0.5 2\r\n-1 0 0\r\n",
       {"lake.dat:3: warning: the volume falls while the level rises"}},
      {"an area against the level", kOneLake, "****\r\n2 1 1\r\n1 0.5 2\r\n-1 0 0\r\n",
       {"lake.dat:3: warning: the area rises while the level falls"}},
      {"negative values", kOneLake, "****\r\n1 -1 -1\r\n2 0 -0.5\r\n-1 -7 -7\r\n",
       {"lake.dat:2: warning: the volume is negative", "lake.dat:2: warning: the area is negative",
        "lake.dat:3: warning: the area is negative"}},
      {"a row spread over lines", kOneLake, "****\r\n211 7.090\r\n\r\n  1109.30 remark\r\n-1\r\n",
       {"lake.dat:2: warning: the row is spread over 3 lines"}},
      {"more blocks than names", kOneLake, "****\r\n-1 0 0\r\n**** extra\r\n1 1 1\r\n-1\r\n",
       {"lake.dat:3: warning: block 2 is beyond the 1 lake of \"lakes.lst\""}},
      {"a name longer than 90 bytes", "A\r\n" + long_name + "\r\n" + std::string(90, 'n') + "\r\n",
       "****\r\n-1 0 0\r\n****\r\n-1 0 0\r\n****\r\n-1\r\n",
       {"lakes.lst:2: warning: the name is longer than 90 bytes: only its first 90 are read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.lakes, c.dat).findings, c.expected);
  }
}

// Lines that end in LF alone, checked for one lake (`lake`) or all (0).
struct LfCase {
  const char* name;
  std::string lakes;
  std::string dat;
  int lake;
  Lines expected;
};

// A LF alone does not end a line, so what follows it belongs to the line in front. In "3 1 1\n2 0
// 0" the second row is lost, but the block still reads, which makes a warning. In "3 1 1\n-1 0 0"
// the end row is lost and the block fails, which makes an error.
TEST(Check, LinesEndingInLfAloneAreErrorsOnlyWhereTheyHideWhatAFailingCreateCommandReads) {
  // The text where the LF hides nothing that matters to the lake checked: numbers of one row that
  // are still read across it, free text behind an end row, or a line in front of the chosen block.
  const std::string plain = "a line ends in LF alone: lines must end in CR LF";
  const std::string text = "a line ends in LF alone, so what follows it is taken for the rest of the line: lines must end in CR LF";
  const std::string marker = "a line ends in LF alone, so the block marker behind it is not read as one: lines must end in CR LF";
  const std::string two = "A\r\nB\r\n";
  // Lake 1 ends its block on line 2, and the marker of lake 2 behind it is
  // swallowed into that line.
  const std::string swallowed = "**** A\r\n-1 0 0\n**** B\r\n-1 0 0\r\n";
  // Expected in front of the marker's error, although that error explains it: findings of
  // lakes.lst come before those of lake.dat.
  const std::string no_block_2 = "lakes.lst:2: error: lake 2 has no block in \"lake.dat\", which holds 1 block marker";
  // The `swallowed` file shows how the severity depends on the lake. Lake 1 has its end row before
  // the LF, so it gets a warning; lake 2 loses its marker, so it gets an error. With a third block
  // behind, the second marker found is that of "C": lake 2 then reads that block, and the LF is an
  // error only if the block fails. A line with several LFs gets one finding, as "3\n1\n1" shows.
  const std::vector<LfCase> cases = {
      {"a row swallowed by the one in front, whose lake reads fine", kOneLake,
       "**** A\r\n3 1 1\n2 0 0\r\n-1 0 0\r\n", 0, {"lake.dat:2: warning: " + text}},
      {"the end row swallowed by the row in front", kOneLake, "**** A\r\n3 1 1\n-1 0 0\r\n", 0,
       {"lake.dat:1: error: " + kNoEndRow + ": the file ends first", "lake.dat:2: error: " + text}},
      {"a row spread over lines ending in LF alone hides nothing", kOneLake,
       "**** A\r\n3\n1\n1\r\n-1 x 0\r\n", 0,
       {"lake.dat:2: warning: " + plain, "lake.dat:3: error: \"x\" is not a volume: Invalid numeric input"}},
      {"text behind the third number of a row read step by step", kOneLake,
       "**** A\r\n3\r\n1 1\nx\r\n-1 y 0\r\n", 0,
       {"lake.dat:2: warning: the row is spread over 2 lines", "lake.dat:3: error: " + text,
        "lake.dat:4: error: \"y\" is not a volume: Invalid numeric input"}},
      {"rows swallowed into the marker's line", kOneLake, "**** A\n3 1 1\n-1 0 0\n", 0,
       {"lake.dat:1: error: " + kNoEndRow + ": the file ends first", "lake.dat:1: error: " + text}},
      {"free text behind the end row", kOneLake, "**** A\r\n3 1 1\r\n-1 0 0\nnote\r\n", 0,
       {"lake.dat:3: warning: " + plain}},
      {"a swallowed marker leaves the next lake without a block", two, swallowed, 0,
       {no_block_2, "lake.dat:2: error: " + marker}},
      {"... which the lake in front does not see", two, swallowed, 1, {"lake.dat:2: warning: " + marker}},
      {"... and is the error of the lake without a block", two, swallowed, 2,
       {no_block_2, "lake.dat:2: error: " + marker}},
      {"a swallowed marker where the lakes behind read fine", two,
       "**** A\r\n-1 0 0\n**** B\r\n-1 0 0\r\n**** C\r\n-1 0 0\r\n", 0, {"lake.dat:2: warning: " + marker}},
      {"a swallowed marker passed by a lake whose block fails", two,
       "**** A\r\n-1 0 0\n**** B\r\n-1 0 0\r\n**** C\r\n5 x 1\r\n-1 0 0\r\n", 0,
       {"lake.dat:2: error: " + marker, "lake.dat:5: error: \"x\" is not a volume: Invalid numeric input"}},
      {"findings in front of the chosen block", two,
       "**** A\r\n3 1 1\n2 0 0\r\n-1 0 0\r\n**** B\r\n-1 0 0\r\n", 2, {"lake.dat:2: warning: " + plain}},
      {"names merged into one line, with the lake still listed", "A\nB\r\n", "****\r\n-1\r\n", 1,
       {"lakes.lst:1: warning: " + text}},
      {"names merged into one line, losing the lake asked for", "A\nB\r\n", "****\r\n-1\r\n", 2,
       {"lakes.lst:0: error: there is no lake 2: the list holds 1 lake", "lakes.lst:1: error: " + text}},
  };
  for (const LfCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.lakes, c.dat, c.lake).findings, c.expected);
  }
}

TEST(Check, MoreThan100NamesIsAWarningOnLine101) {
  std::string lakes, dat;
  for (int i = 1; i <= 101; ++i) lakes += "Lake " + std::to_string(i) + "\r\n";
  // One block fewer than there are names. The 101st name is not listed, so its missing block must
  // not be reported as an error.
  for (int i = 1; i <= 100; ++i) dat += "****\r\n-1 0 0\r\n";
  const Checked c = check(lakes, dat);
  EXPECT_EQ(c.findings, Lines{"lakes.lst:101: warning: \"lakes.lst\" holds more than 100 lakes: only the first 100 are listed"});
  EXPECT_EQ(c.summary.lakes, 100);
}

TEST(Check, MissingFilesAreErrors) {
  MemoryFolder folder;
  Recorder recorder;
  const CheckSummary summary = check_lake_files(folder, 0, recorder);
  EXPECT_EQ(recorder.lines, (Lines{"lakes.lst:0: error: cannot be opened: File not found",
                                   "lake.dat:0: error: cannot be opened: File not found"}));
  EXPECT_EQ(summary.errors, 2);
}

TEST(Check, AReadFailureEndsTheCheckOfTheFile) {
  MemoryFolder folder;
  folder.files["lakes.lst"] = kOneLake;
  folder.failing["lake.dat"] = "****\r\n1 1 1\r\n";
  Recorder recorder;
  check_lake_files(folder, 0, recorder);
  // Stops the test here if nothing was reported, because back() on an empty vector is undefined.
  ASSERT_FALSE(recorder.lines.empty());
  EXPECT_EQ(recorder.lines.back(), "lake.dat:3: error: cannot be read: I/O error 5");
}

TEST(Check, GoesOnAfterErrorsAndCountsThem) {
  const Checked c = check("A\r\nB\r\n",
                          "**** A\r\n"
                          "10 1 1\r\n"
                          "9 x 1\r\n"
                          "8 1,5 1\r\n"
                          "7.5 1 1\r\n"
                          "7 0.5 0.5\r\n"
                          "8 0.6 0.6\r\n"
                          "-1 0 0\r\n"
                          "**** B\r\n"
                          "1 1 1\r\n"
                          "$X 1 1\r\n");
  EXPECT_EQ(c.findings, (Lines{
                            "lake.dat:3: error: \"x\" is not a volume: Invalid numeric input",
                            "lake.dat:4: error: \"1,5\" is not a volume: Invalid numeric input",
                            "lake.dat:5: error: \"7.5\" is not a level: Invalid numeric input",
                            "lake.dat:7: warning: level 8 does not continue the falling levels: 7 comes before it",
                            "lake.dat:9: error: the block of lake 2 ends without an end row (a row whose level is "
                            "negative): the file ends first",
                            "lake.dat:11: error: \"$X\" is not a level: Invalid numeric input",
                        }));
  EXPECT_EQ(c.summary.errors, 5);
  EXPECT_EQ(c.summary.warnings, 1);
  EXPECT_EQ(c.summary.lakes, 2);
}

TEST(Check, ALakeAloneIsCheckedAsItsCreateCommandReadsIt) {
  const std::string lakes = "A\r\nB\r\n" + std::string(95, 'c') + "\r\nD\r\n";
  const std::string dat =
      "**** A\r\n1 x 1\r\n-1 0 0\r\n"      // lake 1: an error
      "**** B\r\n1 1 1\r\n2 0 1\r\n-1 0 0\r\n"  // lake 2: a warning
      "**** C\r\n1 1 1\r\n-1 0 0\r\n"      // lake 3: clean, but a long name
      "**** D\r\n1 1\n";                   // lake 4: LF alone, no end row
  EXPECT_EQ(check(lakes, dat, 2).findings, Lines{"lake.dat:6: warning: the volume falls while the level rises"});
  EXPECT_EQ(check(lakes, dat, 3).findings,
            Lines{"lakes.lst:3: warning: the name is longer than 90 bytes: only its first 90 are read"});
  EXPECT_EQ(check(lakes, dat, 4).findings,
            (Lines{"lake.dat:11: error: the block of lake 4 ends without an end row (a row whose level is negative): "
                   "the file ends first",
                   "lake.dat:12: warning: a line ends in LF alone: lines must end in CR LF"}));
  // With a lake beyond the list, lake.dat adds no findings, not even the error of lake 1. The
  // summary counts the one lake asked for, not the four listed.
  const Checked beyond = check(lakes, dat, 5);
  EXPECT_EQ(beyond.findings, Lines{"lakes.lst:0: error: there is no lake 5: the list holds 4 lakes"});
  EXPECT_EQ(beyond.summary.lakes, 1);
}

TEST(Check, AVeryLongBlockWithoutAnEndRowIsReportedInFrontOfItsRows) {
  // More findings than are held in memory; a LF alone on one row's line.
  constexpr int kRows = 70000;
  std::string dat = "****\r\n";
  for (int i = 0; i < kRows; ++i) dat += std::to_string(kRows - i) + (i == 40000 ? " -1 1\n\r\n" : " -1 1\r\n");
  const Checked c = check(kOneLake, dat);
  // One finding for each row, one for the missing end row and one for the LF alone.
  ASSERT_EQ(c.findings.size(), kRows + 2U);
  EXPECT_EQ(c.findings[0], "lake.dat:1: error: " + kNoEndRow + ": the file ends first");
  EXPECT_EQ(c.findings[1], "lake.dat:2: warning: the volume is negative");
  // The error in front moves the warning of row i to index i + 1. The LF on the same line comes
  // behind the row's own warning and moves the later ones by one more.
  EXPECT_EQ(c.findings[40001], "lake.dat:40002: warning: the volume is negative");
  EXPECT_EQ(c.findings[40002], "lake.dat:40002: warning: a line ends in LF alone: lines must end in CR LF");
  EXPECT_EQ(c.findings[40003], "lake.dat:40003: warning: the volume is negative");
  EXPECT_EQ(c.findings.back(), "lake.dat:70001: warning: the volume is negative");
  EXPECT_EQ(c.summary.warnings, kRows + 1);
}

// That lake 3 has no block is known only once the markers of lake.dat have been counted to its
// end, but the error must come first because it belongs to lakes.lst.
TEST(Check, ManyFindingsComeBehindTheListsEvenWhenPassedOnEarly) {
  // More warnings in the first block than wait for the count of blocks.
  constexpr int kRows = 20000;
  std::string dat = "****\r\n";
  for (int i = 0; i < kRows; ++i) dat += std::to_string(kRows - i) + " -1 1\r\n";
  dat += "-1 0 0\r\n****\r\n2 1 -1\r\n-1 0 0\r\n";
  const Checked c = check("A\r\nB\r\nC\r\n", dat);
  ASSERT_EQ(c.findings.size(), kRows + 2U);
  EXPECT_EQ(c.findings[0], "lakes.lst:3: error: lake 3 has no block in \"lake.dat\", which holds 2 block markers");
  EXPECT_EQ(c.findings[1], "lake.dat:2: warning: the volume is negative");
  EXPECT_EQ(c.findings.back(), "lake.dat:" + std::to_string(kRows + 4) + ": warning: the area is negative");
  // When reading the file fails behind them, that error is its only finding.
  MemoryFolder folder;
  folder.files["lakes.lst"] = "A\r\nB\r\nC\r\n";
  folder.failing["lake.dat"] = dat;
  Recorder recorder;
  check_lake_files(folder, 0, recorder);
  EXPECT_EQ(recorder.lines,
            Lines{"lake.dat:" + std::to_string(kRows + 6) + ": error: cannot be read: I/O error 5"});
}

TEST(Check, LinesStayRightAroundUnusualRowsInALongBlock) {
  // Rows read many at once around a row spread over lines, a blank line, a
  // hexadecimal level (1000, where 1300 was due) and a remark.
  std::string dat = "****\r\n";
  long line = 2;
  long spread = 0, after_hex = 0, negative = 0;
  for (int i = 0; i < 1000; ++i, ++line) {
    if (i == 701) after_hex = line;
    // $3E8 is 1000. It still falls from 1301, so this row gets no warning. The next level, 1299,
    // lies above 1000 and gets one; 1298 falls again, so there is no second.
    const std::string level = i == 700 ? "$" + std::string("3E8") : std::to_string(2000 - i);
    if (i == 300) {
      // Keeps the first line of the row and then steps to its second, because the warning names
      // the line where the row begins.
      spread = line++;
      dat += level + " 5\r\n 5\r\n";
    } else if (i == 600) {
      dat += "\r\n" + level + " 5 5\r\n";
      ++line;
    } else if (i == 900) {
      // The area falls from 5 to -5 along with the level, so this row is warned of for its sign
      // alone. The return to 5 on the next line is a rise against the falling level.
      negative = line;
      dat += level + " 5 -5 remark\r\n";
    } else {
      dat += level + " 5 5\r\n";
    }
  }
  dat += "-1 0 0\r\n";
  EXPECT_EQ(check(kOneLake, dat).findings,
            (Lines{"lake.dat:" + std::to_string(spread) + ": warning: the row is spread over 2 lines",
                   "lake.dat:" + std::to_string(after_hex) +
                       ": warning: level 1299 does not continue the falling levels: 1000 comes before it",
                   "lake.dat:" + std::to_string(negative) + ": warning: the area is negative",
                   "lake.dat:" + std::to_string(negative + 1) + ": warning: the area rises while the level falls"}));
}

// A Recorder that counts the calls that pass on many findings at once.
class WholeRecorder : public Recorder {
 public:
  // Findings passed on together, either as repeats of earlier ones or as rows of codes. Both
  // overrides go on to the base class, so that the findings still reach `lines` one at a time and
  // can be compared with the expected ones.
  long repeat_calls = 0;
  long row_code_calls = 0;
  void report_repeats(const Finding* last, unsigned period, long step, std::size_t count) override {
    ++repeat_calls;
    FindingSink::report_repeats(last, period, step, count);
  }
  void report_row_codes(long line, std::size_t rows, const Finding* both, const std::uint8_t* codes) override {
    ++row_code_calls;
    FindingSink::report_row_codes(line, rows, both, codes);
  }
};

// The test keeps two records: `added`, a plain list of the findings in the order they are added,
// and `adding`, the calls that add the same findings to FileFindings. The calls are run after both
// are complete, and the list is then sorted to give the expected lines. A change to one record
// must be made to the other too, or the comparison means nothing.
TEST(CheckFindings, ComeInTheOrderOfTheirLinesHoweverFewAreHeldInMemory) {
  // Findings mostly on rising lines, some behind, some in front of all
  // (added first), with repeated and new texts, rows of the same findings
  // and rows of codes; held in memory or spilled after every 1, 3 or 1000
  // items. They come as a stable sort by line puts them, those added first
  // in front on their line. And the same without findings behind or in
  // front of all, so that they are read back from one run, its repeats and
  // rows of codes whole.
  std::mt19937 gen(20261226);
  // Gives 0 to n - 1, so n must be at least 1. The generator is not seeded again between the
  // passes below, so they work on different findings.
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  static const char* kTexts[] = {"the area rises while the level falls", "the volume is negative", "", "x"};
  for (const bool scattered : {true, false})
  for (const std::size_t most_held : {std::size_t{1}, std::size_t{3}, std::size_t{1000}, std::size_t{1} << 20}) {
    SCOPED_TRACE(::testing::Message() << most_held << (scattered ? " scattered" : " in order"));
    struct Added {
      long line;
      bool first;
      Severity severity;
      std::string text;
    };
    std::vector<Added> added;
    // How the findings are added, in turn: added[from] on, `n` of them.
    struct Adding {
      std::size_t from, n;
      std::function<void(FileFindings&)> add;
    };
    std::vector<Adding> adding;
    // Call it after the findings have been put into `added`: it takes everything from `from` to
    // the end as the work of this one call.
    auto added_since = [&](std::size_t from, std::function<void(FileFindings&)> add) {
      adding.push_back({from, added.size() - from, std::move(add)});
    };
    long line = 1;
    for (int i = 0; i < 5000; ++i) {
      // At least a third of the findings share the line of the one before. About one in thirty
      // jumps by 2^33, so that lines and the distances between them do not fit in 32 bits.
      line += pick(3) == 0 ? 0 : pick(20) == 0 ? 1L << 33 : pick(4);
      // The cap at 100000 keeps the conversion to int in range after such jumps.
      const long at = scattered && pick(30) == 0 ? pick(static_cast<int>(std::min(line, 100000L)) + 1) : line;
      const std::string text =
          pick(10) == 0 ? "level " + std::to_string(i) + " equals the level before it" : kTexts[pick(4)];
      added.push_back({at, scattered && pick(50) == 0, pick(3) == 0 ? Severity::kError : Severity::kWarning, text});
      // Now and then a run of findings like the last one or the last two,
      // each as far from the one it is like (a few lines, or behind it), as
      // rows with the same warnings give; a few of them different. Now and
      // then a second run, of its own period and distance, right behind.
      if (pick(10) == 0 && added.size() >= 2 && !added.back().first) {
        for (int run = pick(3) == 0 ? 2 : 1; run > 0; --run) {
          const std::size_t period = 1 + static_cast<std::size_t>(pick(2));
          const long distance = scattered && pick(8) == 0 ? -pick(3) : pick(5);
          for (int k = pick(60); k > 0; --k) {
            Added like = added[added.size() - period];
            like.line += distance;
            // With a period of 2 the copied finding may have been one for the front, since the
            // condition above looks at the last one alone.
            like.first = false;
            if (pick(40) == 0) like.severity = Severity::kError;
            if (pick(40) == 0) like.line += 1;
            if (!scattered) like.line = std::max(like.line, added.back().line);
            added.push_back(like);
          }
        }
        line = std::max(line, added.back().line);
      }
      // Turns the findings put in since the last recorded call into single calls, starting where
      // that call's share ends.
      for (std::size_t k = adding.empty() ? 0 : adding.back().from + adding.back().n; k < added.size(); ++k) {
        // A copy, because a reference into `added` would dangle once a later push_back moves the
        // elements.
        const Added a = added[k];
        added_since(k, [a](FileFindings& f) {
          a.first ? f.add_first(a.line, a.severity, a.text) : f.add(a.line, a.severity, a.text);
        });
        // added_since has counted everything up to the end of the list, but this call adds one
        // finding. With a larger n the loop would skip the findings behind it.
        adding.back().n = 1;
      }
      // Now and then rows of the same one or two findings each, added at once.
      if (pick(10) == 0) {
        // The number of rows can be 0, which must add nothing. When scattered, the step can also
        // be negative, so that the rows run backwards.
        const long rows = pick(40), step = scattered && pick(8) == 0 ? -pick(3) : pick(5);
        const std::size_t n = 1 + static_cast<std::size_t>(pick(2));
        const Severity severity = pick(3) == 0 ? Severity::kError : Severity::kWarning;
        const std::size_t from = added.size();
        std::string texts[2];
        // Neighbouring entries of kTexts, so the two texts of a row differ.
        for (std::size_t t = 0; t < n; ++t) texts[t] = kTexts[(static_cast<std::size_t>(i) + t) % 4];
        for (long r = 0; r < rows; ++r)
          for (std::size_t t = 0; t < n; ++t) added.push_back({line + r * step, false, severity, texts[t]});
        // The texts are captured by value, and the views are made inside the call, so they point
        // into the closure's own strings. With one text, the second view is empty and `n` leaves
        // it out.
        added_since(from, [=](FileFindings& f) {
          const std::string_view views[2] = {texts[0], texts[1]};
          f.add_rows(line, rows, step, severity, views, n);
        });
        line = std::max(line, added.empty() ? line : added.back().line);
      }
      // Now and then rows of codes on the lines behind: one or both of two
      // texts (known, new, or the same twice) on each, or none, in any
      // turn or in runs; a few rows, or many.
      if (pick(10) == 0) {
        const long rows = pick(pick(2) == 0 ? 12 : 300);
        const std::string texts[2] = {pick(4) == 0 ? "moves " + std::to_string(i) : kTexts[pick(4)],
                                      pick(8) == 0 ? "moves " + std::to_string(i) : kTexts[pick(4)]};
        const Severity severity = pick(3) == 0 ? Severity::kError : Severity::kWarning;
        std::vector<std::uint8_t> codes(static_cast<std::size_t>(rows));
        const int runs = pick(2);
        // Bit 0 of a code stands for the first text and bit 1 for the second: 0 is a row without
        // findings, 3 a row with both. With runs, about seven rows in eight take the code of the
        // row before.
        for (std::size_t r = 0; r < codes.size(); ++r)
          codes[r] = static_cast<std::uint8_t>(runs != 0 && r > 0 && pick(8) != 0 ? codes[r - 1] : pick(4));
        const long first = line + 1 + pick(2);
        const std::size_t from = added.size();
        // Row by row, and bit 0 before bit 1, which is the order expected among findings of one
        // line.
        for (long r = 0; r < rows; ++r)
          for (unsigned bit = 0; bit < 2; ++bit)
            if (((codes[static_cast<std::size_t>(r)] >> bit) & 1U) != 0) added.push_back({first + r, false, severity, texts[bit]});
        added_since(from, [=](FileFindings& f) {
          const std::string_view views[2] = {texts[0], texts[1]};
          f.add_row_codes(first, rows, severity, views, codes.data());
        });
        line = std::max(line, first + rows);
      }
    }
    WholeRecorder recorder;
    CheckSummary summary;
    {
      FileFindings findings("lake.dat", recorder, summary, most_held);
      for (const Adding& a : adding) a.add(findings);
      // Findings already spilled still count as held: the number must match even when no more than
      // one item stays in memory.
      EXPECT_EQ(findings.held(), added.size());
      findings.flush();
      EXPECT_EQ(findings.held(), 0U);
    }
    // On one line, those added first go in front. Findings equal in both respects keep the order
    // in which they were added, which is why the sort must be stable.
    std::stable_sort(added.begin(), added.end(),
                     [](const Added& a, const Added& b) { return a.line != b.line ? a.line < b.line : a.first > b.first; });
    Lines expected;
    for (const Added& a : added)
      expected.push_back("lake.dat:" + std::to_string(a.line) +
                         (a.severity == Severity::kError ? ": error: " : ": warning: ") + a.text);
    EXPECT_EQ(recorder.lines, expected);
    EXPECT_EQ(summary.errors + summary.warnings, static_cast<long>(added.size()));
    EXPECT_EQ(summary.errors, std::count_if(added.begin(), added.end(),
                                            [](const Added& a) { return a.severity == Severity::kError; }));
    // The lines alone would also match if each finding were passed on singly, so this asks for the
    // grouped calls as well. It is asked only where the lines rise and the limit is large.
    if (!scattered && most_held >= 1000) {
      EXPECT_GT(recorder.repeat_calls, 100);
      EXPECT_GT(recorder.row_code_calls, 100);
    }
  }
}

TEST(CheckFindings, RowsOfTwoFindingsKeepBothTextsBesideNewOnes) {
  // The rows' texts: one met before, one new, which must not take the
  // slot of the one before it.
  Recorder recorder;
  CheckSummary summary;
  {
    FileFindings findings("lake.dat", recorder, summary);
    findings.add(3, Severity::kWarning, "a");
    findings.add(4, Severity::kWarning, "b");
    const std::string_view texts[2] = {"", "x"};
    findings.add_rows(6, 3, 2, Severity::kError, texts, 2);
    findings.add(11, Severity::kWarning, "a");
    findings.flush();
  }
  EXPECT_EQ(recorder.lines, (Lines{"lake.dat:3: warning: a", "lake.dat:4: warning: b", "lake.dat:6: error: ",
                                   "lake.dat:6: error: x", "lake.dat:8: error: ", "lake.dat:8: error: x",
                                   "lake.dat:10: error: ", "lake.dat:10: error: x", "lake.dat:11: warning: a"}));
  EXPECT_EQ(summary.errors, 6);
}

TEST(Check, RowsOfEverySpellingGetTheWarningsOfTheirStoredValues) {
  // Long blocks whose rows are mostly passed by their written decimals: the
  // findings are those of the rules applied to the rows read step by step,
  // also where decimals that differ store as the same real.
  std::mt19937 gen(20261226);
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  auto printed = [](const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return std::string(text);
  };
  int style = 0;  // mostly one spelling a file, so that rows come in runs of the same classes
  // About nine values in ten keep the file's style. Some styles round, so that 0.6 becomes "1." in
  // style 4; that does no harm, as both readings work from the same written text. Leading zeros go
  // in front of values that are not negative, because "000-1.00" would not be a number.
  auto spelled = [&](double v) {
    switch (pick(10) == 0 ? pick(9) : style) {
      case 0: return printed("%.6E", v);
      case 1: return printed("%.3e", v);
      case 2: return printed("%16.3f", v);
      case 3: return v < 0 ? printed("%.2f", v) : "000" + printed("%.2f", v);
      case 4: return printed("%.0f", v) + ".";
      case 5: return printed("%.3f", v) + "0000000000001";  // stores as the value without the 1
      case 6: return printed("%.1f", v);
      case 7: return printed("%.17g", v);
      default: return printed("%.3f", v);
    }
  };
  struct Collected : BlockRules::Warnings {
    Lines lines;
    void warn(long line, std::string_view text) override {
      lines.push_back("lake.dat:" + std::to_string(line) + ": warning: " + std::string(text));
    }
  };
  static const char* kGaps[] = {" ", "\t", "    ", " \t "};
  for (int file = 0; file < 60; ++file) {
    SCOPED_TRACE(file);
    std::string dat = "****\r\n";
    style = pick(9);
    const int rows = 100 + pick(500);
    // At most 599 rows falling by at most 3 leave the level far above zero, so no row can be taken
    // for the end row.
    int level = 1000000;
    double volume = 1 + pick(100000) / 7.0, area = pick(1000) / 3.0;
    for (int i = 0; i < rows; ++i) {
      // Mostly a fall of 1 to 3. Now and then the level stays equal or rises by 2, to bring out
      // the two warnings about levels.
      level -= pick(50) == 0 ? 0 : pick(40) == 0 ? -2 : 1 + pick(3);
      volume -= pick(4) == 0 ? 0 : (pick(30) == 0 ? -1 : 1) * pick(1000) / 1000.0;
      area -= pick(4) == 0 ? 0 : (pick(30) == 0 ? -1 : 1) * pick(100) / 1000.0;
      // Keeps the volume positive and gives a rise against the level. Negative values are left to
      // the area, whose sign changes now and then.
      if (volume < 0.5) volume += 10;
      if (pick(100) == 0) area = -area;
      // Now and then a row spread over lines.
      const char* gaps[2] = {kGaps[pick(4)], kGaps[pick(4)]};
      // At most one of the two gaps is a line end, so a row covers two lines at most, as the
      // expected text below assumes.
      if (pick(10) == 0) gaps[pick(2)] = "\r\n";
      dat += (pick(20) == 0 ? "00" : "") + std::to_string(level) + gaps[0] + spelled(volume) + gaps[1] +
             spelled(area) + "\r\n";
    }
    dat += "-1 0 0\r\n";
    MemoryFolder folder;
    folder.files["lake.dat"] = dat;
    TextReader reader;
    ASSERT_TRUE(reader.open(folder, "lake.dat"));
    ASSERT_TRUE(reader.skip_to_marker());
    BlockRules rules;
    Collected expected;
    for (int i = 0; i < rows; ++i) {
      Row row;
      // Taken before the row is read, when it is still the row's first line. Afterwards line() has
      // moved on by one for a row on a single line and by two for a spread one. BlockRules does
      // not see the spread, so that warning is added by hand, in front of the row's own.
      const long line = reader.line();
      reader.read_row(row);
      if (reader.line() > line + 1)
        expected.lines.push_back("lake.dat:" + std::to_string(line) + ": warning: the row is spread over 2 lines");
      rules.check(row, line, expected);
    }
    testing::for_each_row_lanes([&](RowLanes lanes) {
      SCOPED_TRACE(static_cast<int>(lanes));
      const Lines found = check(kOneLake, dat).findings;
      // Both ends are given, so lists of different length are compared without running past the
      // shorter one. Only the first difference is printed, not two lists of hundreds of lines.
      const auto differ = std::mismatch(found.begin(), found.end(), expected.lines.begin(), expected.lines.end());
      EXPECT_EQ(found.size(), expected.lines.size());
      if (differ.first != found.end() || differ.second != expected.lines.end())
        ADD_FAILURE() << "first difference: " << (differ.first != found.end() ? *differ.first : "(none)") << " / "
                      << (differ.second != expected.lines.end() ? *differ.second : "(none)");
    });
  }
}

// A random block of rows: mostly good, sometimes spread over lines, with
// bad or out-of-range tokens, blank lines, remarks, lines that end in LF
// alone, an end row whose values do not read, or no end row.
std::string random_block(std::mt19937& gen, bool last) {
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  // The calls of pick() below repeat the lengths of these tables as plain numbers. An entry added
  // to a table is not used until its number is raised, and one removed makes the index run past
  // the end.
  static const char* kLevels[] = {"12", "+7", "0", "$1F", "2147483647", "2147483648", "7.5", "x", "-", "0012"};
  static const char* kReals[] = {"1.5", "0", ".5", "5.", "1e3", "-2.25", "2e38", "1e38", "1,5", "E5", "+", "1e-39"};
  static const char* kGaps[] = {" ", "  ", "\t", "\r\n", "\r\n\r\n  ", "\n"};
  static const char* kLineEnds[] = {"\r\n", "\r\n", "\r\n", "\r\n", " remark 1 2\r\n", "\n", " 7\n", "\n\r\n"};
  auto line_end = [&] { return kLineEnds[pick(8)]; };
  std::string block = pick(4) == 0 ? "***** block" : "****";
  block += line_end();
  const int rows = pick(6);
  for (int r = 0; r < rows; ++r) {
    // Two rows in three are plain, so that a block often gets beyond its first row before
    // something odd comes.
    const bool usual = pick(3) != 0;
    block += usual ? std::to_string(100 - r) : kLevels[pick(10)];
    block += usual ? " " : kGaps[pick(6)];
    block += usual ? "1.25" : kReals[pick(12)];
    block += usual ? " " : kGaps[pick(6)];
    block += usual ? "2.5" : kReals[pick(12)];
    block += line_end();
  }
  // Three cases in seven are a normal end row. $FFFFFFFF is -1 when its 32 bits are read as a
  // signed number, so it ends the block too, and the free text behind it must not be read as a
  // row.
  switch (pick(7)) {
    case 0: break;  // no end row
    case 1: block += "-1"; break;  // cut short unless the file ends
    case 2: block += "$FFFFFFFF 0 0\r\nfree text\r\n"; break;
    case 3: block += std::string("-1 ") + kReals[pick(12)] + " " + kReals[pick(12)] + line_end(); break;
    default: block += std::string("-1 0 0") + line_end(); break;
  }
  // When this is left out after a bare "-1", the asterisks of the next block follow on the same
  // line, as "-1****", and make neither an end row nor a marker.
  if (!last && pick(2) == 0) block += "\r\n";
  return block;
}

// The rule tested is that checking one lake finds no error exactly when the create command can
// read that lake's block. Each random file is tried for each of its lakes, and where the command
// fails, the place and text of the failure are compared as well.
TEST(Check, AgreesWithTheCreateCommandOnRandomBlocks) {
  std::mt19937 gen(20261222);
  for (int file = 0; file < 1000; ++file) {
    const int blocks = 1 + static_cast<int>(gen() % 4);
    std::string lakes, dat = "header\r\n";
    for (int b = 1; b <= blocks; ++b) {
      lakes += "Lake " + std::to_string(b) + "\r\n";
      dat += random_block(gen, b == blocks);
    }
    // A Ctrl-Z, which ends the file, anywhere.
    if (gen() % 8 == 0) dat.insert(gen() % (dat.size() + 1), 1, '\x1a');
    auto folder = std::make_shared<MemoryFolder>();
    folder->files["lakes.lst"] = lakes;
    folder->files["lake.dat"] = dat;
    for (int lake = 1; lake <= blocks; ++lake) {
      SCOPED_TRACE(dat + "\nlake " + std::to_string(lake));
      Recorder recorder;
      const CheckSummary summary = check_lake_files(*folder, lake, recorder);
      WorkingData data;
      const Environment environment = environment_with(folder);
      FakeWindow window;
      // The window counts the lakes from 0, the check from 1.
      window.item_index = lake - 1;
      // Stays false when ReadLakeBlock raises an error, since the assignment inside run_guarded is
      // then not reached.
      bool read = false;
      run_guarded(window, [&] { read = ReadLakeBlock(data, environment, window); });
      // Lines that end in LF alone included.
      ASSERT_EQ(summary.errors == 0, read) << ::testing::PrintToString(recorder.lines);
      // A Ctrl-Z in front of the end row is named on the line of the message
      // of a create command that gets so far.
      const auto ctrl_z = std::find_if(recorder.lines.begin(), recorder.lines.end(), [](const std::string& l) {
        return l.ends_with("a Ctrl-Z ends the file first");
      });
      // Compared only if the command raised no error, because an error in an earlier row stops it
      // before it comes to the Ctrl-Z.
      if (ctrl_z != recorder.lines.end() && window.error_reports.empty()) {
        ASSERT_EQ(window.message_places.size(), 1U);
        // rfind with position 0 looks at the start of the string alone, so this asks whether the
        // finding begins with that file and line.
        EXPECT_EQ(ctrl_z->rfind("lake.dat:" + std::to_string(window.message_places[0].line) + ": ", 0), 0U) << *ctrl_z;
      }
      // A raised error is the first error that checking finds, on its line.
      if (!window.error_reports.empty()) {
        const std::string place = "lake.dat:" + std::to_string(window.error_places[0].line) + ": error: ";
        // The window's report ends in a full stop that the finding does not have, so the last
        // character is cut off.
        const std::string text = window.error_reports[0].substr(0, window.error_reports[0].size() - 1);
        // Errors about a LF alone are passed over: they explain why a block fails, but they are
        // not what the command raises.
        auto first_error = std::find_if(recorder.lines.begin(), recorder.lines.end(), [](const std::string& l) {
          return l.find(": error: ") != std::string::npos && l.find("a line ends in LF alone") == std::string::npos;
        });
        ASSERT_NE(first_error, recorder.lines.end());
        // A missing end row is left out because the check puts it on the line of the block's
        // marker, while the command raises its error where its reading stops.
        if (first_error->find("ends without an end row") == std::string::npos) {
          // The create command raises the first error it meets on its line.
          EXPECT_EQ(first_error->rfind(place, 0), 0U) << *first_error;
          EXPECT_TRUE(first_error->ends_with(text)) << *first_error << " / " << text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace lakereport
