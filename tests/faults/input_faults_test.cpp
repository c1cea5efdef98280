// Bad input files, read from disk through the handlers: lines of 10 MB
// without a line break, NUL bytes, number tokens of 10,000 digits, blocks
// without an end row or without any line break, 100,000 block markers, and a
// "lake.dat" that changes between two presses of "create " or while it is
// read. Every case must end with a report or with one message or error
// report, and an earlier report survives every case that writes none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/system/lakereport.h"
#include "core/system/report.h"
#include "faults/fault_support.h"
#include "support/fake_window.h"

namespace lakereport::faults {
namespace {

using lakereport::testing::FakeWindow;

constexpr std::size_t kTenMegabytes = 10u << 20;
const std::string kOldReport = "an earlier report\r\n";
const std::string kNoEndRow =
    "the block of lake 1 in \"lake.dat\" ends without an end row (a row whose level is negative)";

std::string repeated(const std::string& piece, std::size_t times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

std::string hundred_lakes() {
  std::string s;
  for (int i = 1; i <= 100; ++i) s += "Lake " + std::to_string(i) + "\r\n";
  return s;
}

// One session of the program on a folder: start-up, then presses of "create ".
struct Session {
  explicit Session(const fs::path& dir, std::shared_ptr<const DataFolder> folder = nullptr) {
    environment.folder = folder ? std::move(folder) : std::make_shared<DataFolder>(dir.string());
    environment.seed_clock = [] { return 99U; };
    run_guarded(window, [&] { FormCreate(data, environment, window); });
  }

  // Selects item `index` and presses "create ", answering the dialog with
  // `report`. Returns what the press came to: "rows N" when the report was
  // written (N as Label6 shows it), "message ..." or "error ...".
  std::string press(int index, const fs::path& report) {
    const std::size_t messages = window.messages.size();
    const std::size_t errors = window.error_reports.size();
    const int dialogs = window.dialogs_shown;
    window.item_index = index;
    run_guarded(window, [&] { ComboBox1Change(data, window); });
    window.dialog_answers = {report.string()};
    run_guarded(window, [&] { Button1Click(data, environment, window); });
    std::vector<std::string> said;
    for (std::size_t i = messages; i < window.messages.size(); ++i) said.push_back("message " + window.messages[i]);
    for (std::size_t i = errors; i < window.error_reports.size(); ++i)
      said.push_back("error " + window.error_reports[i]);
    if (window.dialogs_shown != dialogs) said.push_back("rows " + window.captions[Caption::Label6]);
    EXPECT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    return said.empty() ? "nothing" : said.front();
  }

  WorkingData data;
  Environment environment;
  FakeWindow window;
};

// A written report: 22 lines, CR LF after each, the title of `name`.
void expect_report_of(const std::string& report, const std::string& name) {
  std::size_t lines = 0;
  for (std::size_t at = report.find("\r\n"); at != std::string::npos; at = report.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 22u);
  EXPECT_TRUE(report.ends_with("\r\n"));
  EXPECT_TRUE(report.starts_with(std::string(kTitleStart) + name + "\r\n") ||
              report.starts_with(std::string(kTitleStart) + name + std::string(kRepeatNoteText) + "\r\n"))
      << report.substr(0, 200);
}

struct Case {
  const char* what;
  std::string lakes;
  std::string dat;
  int index;
  std::string outcome;
};

class InputFaults : public ::testing::Test {
 protected:
  fs::path report() const { return scratch_ / "report.txt"; }

  // Runs every case on a fresh session and checks its outcome; a case that
  // writes no report must leave the earlier one as it was.
  void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      write_file(scratch_ / "lakes.lst", c.lakes);
      write_file(scratch_ / "lake.dat", c.dat);
      write_file(report(), kOldReport);
      Session s(scratch_.path());
      ASSERT_TRUE(s.window.error_reports.empty());
      const std::string outcome = s.press(c.index, report());
      EXPECT_EQ(outcome, c.outcome);
      if (outcome.starts_with("rows "))
        expect_report_of(read_file(report()), s.data.ReportLakeName);
      else
        EXPECT_EQ(read_file(report()), kOldReport);
    }
  }

  TempDir scratch_;
};

TEST_F(InputFaults, TenMegabyteLinesWithoutALineBreak) {
  const std::string huge_x(kTenMegabytes, 'x');
  const std::string one_row = "**** A\r\n5 1 2\r\n-1 0 0\r\n**** B\r\n6 1 2\r\n7 1 2\r\n-1 0 0\r\n";
  run_cases({
      {"the only line of lakes.lst", huge_x, one_row, 0, "rows 1"},
      {"the first line of lakes.lst", huge_x + "\r\nSecond\r\n", one_row, 1, "rows 2"},
      {"before the first marker", "A\r\n", huge_x + "\r\n" + one_row, 0, "rows 1"},
      {"behind the asterisks of a marker", "A\r\n", "****" + huge_x + "\r\n5 1 2\r\n-1 0 0\r\n", 0, "rows 1"},
      {"behind a row", "A\r\n", "****\r\n5 1 2 " + huge_x + "\r\n6 1 2\r\n-1 0 0\r\n", 0, "rows 2"},
      {"of asterisks in a block passed over", "A\r\nB\r\n",
       "**** A\r\na" + std::string(kTenMegabytes, '*') + "\r\n**** B\r\n7 8 9\r\n-1\r\n", 1, "rows 1"},
      {"of rows that never end", "A\r\n", "****\r\n" + repeated("1 2 3 ", kTenMegabytes / 6), 0,
       "message " + kNoEndRow},
  });
}

TEST_F(InputFaults, TenMegabyteNameIsCutTo90Bytes) {
  write_file(scratch_ / "lakes.lst", std::string(kTenMegabytes, 'n') + "\r\nSecond");
  write_file(scratch_ / "lake.dat", "****\r\n-1\r\n");
  Session s(scratch_.path());
  EXPECT_EQ(s.window.items, (std::vector<std::string>{std::string(kMaxNameLength, 'n'), "Second"}));
  EXPECT_TRUE(s.window.messages.empty());
  EXPECT_EQ(s.press(0, report()), "rows 0");
  expect_report_of(read_file(report()), std::string(kMaxNameLength, 'n'));
}

TEST_F(InputFaults, NulBytes) {
  const std::string nul(1, '\0');
  run_cases({
      {"NUL bytes separate numbers", "A\r\n", "****\r\n1" + nul + "2" + nul + "3\r\n" + nul + nul + "-1" + nul + "0 0\r\n", 0,
       "rows 1"},
      {"a NUL byte among the asterisks is no marker", "A\r\n", "**" + nul + "*\r\n1 x\r\n****\r\n2 2 2\r\n-1\r\n", 0, "rows 1"},
      {"a file of NUL bytes holds no marker", "A\r\n", std::string(1 << 20, '\0'), 0,
       "message \"lake.dat\" has no block for lake 1: it holds 0 block markers"},
      {"a block of NUL bytes has no end row", "A\r\n", "****\r\n" + std::string(1 << 20, '\0'), 0, "message " + kNoEndRow},
  });

  // NUL bytes in a name are kept, into the report's title.
  const std::string name = "Al" + nul + "der" + nul;
  write_file(scratch_ / "lakes.lst", name + "\r\n" + nul + "\r\nC");
  write_file(scratch_ / "lake.dat", "****\r\n3 1 1\r\n-1\r\n");
  Session s(scratch_.path());
  EXPECT_EQ(s.window.items, (std::vector<std::string>{name, nul, "C"}));
  EXPECT_EQ(s.press(0, report()), "rows 1");
  expect_report_of(read_file(report()), name);
}

TEST_F(InputFaults, NumberTokensOfTenThousandDigits) {
  const auto digits = [](char d) { return std::string(10000, d); };
  run_cases({
      // A token is cut after 32 (integer) or 64 (real) bytes; the rest
      // starts the next number.
      {"a level of ones, too big, then volumes of ones that overflow at once", "A\r\n",
       "****\r\n" + digits('1') + " 1 1\r\n-1\r\n", 0, "error Floating point overflow."},
      {"a level of ones is out of range", "A\r\n", "****\r\n" + std::string(40, '1') + " 1 1\r\n-1\r\n", 0,
       "error Invalid numeric input."},
      {"a volume of ones overflows", "A\r\n", "****\r\n1 " + digits('1') + " 1\r\n-1\r\n", 0,
       "error Floating point overflow."},
      {"a hexadecimal level beyond 32 bits", "A\r\n", "****\r\n$" + digits('F') + " 1 1\r\n-1\r\n", 0,
       "error Invalid numeric input."},
      {"a level of zeros gives zeros, the rest of the line is skipped", "A\r\n",
       "****\r\n" + digits('0') + " 1 1\r\n-1\r\n", 0, "rows 1"},
      {"a volume of a point and zeros", "A\r\n", "****\r\n1 0." + digits('0') + "5 7\r\n-1\r\n", 0, "rows 1"},
      {"an exponent of nines overflows", "A\r\n", "****\r\n1 1e" + digits('9') + " 1\r\n-1\r\n", 0,
       "error Floating point overflow."},
  });
}

TEST_F(InputFaults, ABlockWithoutEndRowOrLineBreaks) {
  const std::string numbers = repeated(" 7 8 9", 100000);
  run_cases({
      {"one marker line holds the whole file", "A\r\n", "**** 1 2 3" + numbers, 0, "message " + kNoEndRow},
      {"the rows run to the end on the marker's next line", "A\r\n", "****\r\n1 2 3" + numbers, 0,
       "message " + kNoEndRow},
      {"no marker and no line break", "A\r\n", "1 2 3" + numbers, 0,
       "message \"lake.dat\" has no block for lake 1: it holds 0 block markers"},
      {"lines that end in LF alone", "A\r\n", "****\n1 2 3\n-1 0 0\n", 0,
       "message " + kNoEndRow + "; the lines of \"lake.dat\" must end with CR LF"},
  });
}

TEST_F(InputFaults, AHundredThousandBlockMarkers) {
  const std::string markers = repeated("****\r\n", 100000);
  const std::string empty_blocks = repeated("****\r\n-1 0 0\r\n", 100000);
  run_cases({
      // An end row's volume and area are read over line ends: "-1" alone
      // before the next marker makes "****" its volume.
      {"end rows of a level alone", hundred_lakes(), repeated("****\r\n-1\r\n", 100000), 99,
       "error Invalid numeric input."},
      {"markers only, lake 1", hundred_lakes(), markers, 0, "error Invalid numeric input."},
      {"markers only, lake 100", hundred_lakes(), markers, 99, "error Invalid numeric input."},
      {"empty blocks, lake 1", hundred_lakes(), empty_blocks, 0, "rows 0"},
      {"empty blocks, lake 100", hundred_lakes(), empty_blocks, 99, "rows 0"},
      {"99 blocks, lake 100", hundred_lakes(), repeated("****\r\n-1 0 0\r\n", 99), 99,
       "message \"lake.dat\" has no block for lake 100: it holds 99 block markers"},
      {"markers on one line, lake 1", hundred_lakes(), repeated("****", 100000), 0, "message " + kNoEndRow},
      {"markers on one line, lake 2", hundred_lakes(), repeated("****", 100000), 1,
       "message \"lake.dat\" has no block for lake 2: it holds 1 block marker"},
  });

  // The error names the line of the marker that stood where a row should be.
  write_file(scratch_ / "lakes.lst", hundred_lakes());
  write_file(scratch_ / "lake.dat", markers);
  Session s(scratch_.path());
  s.press(99, report());
  ASSERT_EQ(s.window.error_places.size(), 1u);
  EXPECT_EQ(s.window.error_places[0].file, "lake.dat");
  EXPECT_EQ(s.window.error_places[0].line, 101);
}

TEST_F(InputFaults, TheBatchCommandWritesEveryLakeOfHugeFiles) {
  // A first name of 10 MB, and 100,000 blocks for 100 lakes.
  std::string lakes = std::string(kTenMegabytes, 'n') + "\r\n";
  for (int i = 2; i <= 100; ++i) lakes += "Lake " + std::to_string(i) + "\r\n";
  fs::create_directory(scratch_ / "data");
  write_file(scratch_ / "data" / "lakes.lst", lakes);
  write_file(scratch_ / "data" / "lake.dat", repeated("****\r\n5 1 1\r\n-1 0 0\r\n", 100000));
  const fs::path out = scratch_ / "out";
  const Outcome r = run_batch({"--dir", (scratch_ / "data").string(), "--all", "--seed", "3", "--out-dir", out.string()},
                              scratch_.path());
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_EQ(r.err, "lakereport-batch: 100 reports written to " + out.string() + "\n");
  EXPECT_EQ(names_in(out).size(), 100u);
  expect_report_of(read_file(out / "lake-001.txt"), std::string(kMaxNameLength, 'n'));
  expect_report_of(read_file(out / "lake-100.txt"), "Lake 100");
}

TEST_F(InputFaults, ALongBlockIsReadWithinASmallAddressSpace) {
  // As `ulimit -v 60000`: the reading needs no thread and no memory that
  // grows with the block, so it ends with a report, never an abort.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps far more than the limit";
#endif
  std::string dat = "**** Big\r\n";
  for (int i = 100000; i > 0; --i) dat += std::to_string(i) + " " + std::to_string(i) + ".125 12.5\r\n";
  dat += "-1 0 0\r\n";
  fs::create_directory(scratch_ / "data");
  write_file(scratch_ / "data" / "lakes.lst", "Big\r\n");
  write_file(scratch_ / "data" / "lake.dat", dat);
  ChildSetup setup;
  setup.address_space_limit = rlim_t{60000} * 1024;
  const Outcome r = run_batch({"--dir", (scratch_ / "data").string(), "--lake", "1", "--seed", "5"}, scratch_.path(), setup);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0) << r.err;
  expect_report_of(r.out, "Big");
}

TEST_F(InputFaults, EveryCommandThatRunsOutOfMemorySaysSoAndIsNeverAborted) {
  // As `ulimit -v` from the least that the program starts in upwards: each
  // command ends with its output or with "Out of memory." and status 1, never
  // by a signal. --check holds the text of a file's findings while it reads,
  // so a block with a finding on every row needs memory that the others do not.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps far more than the limits";
#endif
  std::string dat = "**** Rough\r\n";
  for (int i = 30000; i > 0; --i) dat += std::to_string(i) + " " + std::to_string(i * 7919 % 1000) + ".5 1\r\n";
  dat += "-1 0 0\r\n";
  const fs::path data = scratch_ / "data";
  fs::create_directory(data);
  write_file(data / "lakes.lst", "Rough\r\n");
  write_file(data / "lake.dat", dat);
  const std::string out = (scratch_ / "out").string();
  const std::vector<std::vector<std::string>> commands = {
      {"--dir", data.string(), "--check"},
      {"--dir", data.string(), "--check", "--format", "json"},
      {"--dir", data.string(), "--lake", "1", "--seed", "5", "--out", out + ".txt"},
      {"--dir", data.string(), "--lake", "1", "--at", "100,2000"},
      {"--dir", data.string(), "--all", "--seed", "5", "--out-dir", out},
  };
  constexpr rlim_t kMegabyte = rlim_t{1} << 20;
  constexpr rlim_t kStep = 64 * 1024;
  for (const auto& args : commands) {
    SCOPED_TRACE(args[2] + (args.size() > 3 ? " " + args[3] : ""));
    bool ran_out = false, finished = false;
    for (rlim_t limit = 4 * kMegabyte; !finished && limit <= 64 * kMegabyte; limit += kStep) {
      ChildSetup setup;
      setup.address_space_limit = limit;
      // Below what the loader and the C++ run-time need to start, nothing
      // the program does can help.
      if (run_batch({"--version"}, scratch_.path(), setup).status != 0) continue;
      SCOPED_TRACE("under " + std::to_string(limit / 1024) + " KiB");
      const Outcome r = run_batch(args, scratch_.path(), setup);
      ASSERT_EQ(r.signal, 0) << r.err.substr(0, 300);
      if (r.status == 1 && r.err.find("Out of memory") != std::string::npos) {
        ran_out = true;
        continue;
      }
      ASSERT_EQ(r.status, 0) << r.err.substr(0, 300);
      if (args[2] == "--check" && args.size() == 3) {
        EXPECT_NE(r.out.find("warnings in 1 lake\n"), std::string::npos);
      }
      finished = true;
    }
    EXPECT_TRUE(finished) << "no limit up to 64 MiB was enough";
    if (args[2] == "--check") {
      EXPECT_TRUE(ran_out) << "no limit stopped the check itself";
    }
  }
}

// "lake.dat" of two lakes; the second has 30 rows.
std::string two_lakes() {
  std::string dat = "**** A\r\n1 1 1\r\n-1 0 0\r\n**** B\r\n";
  for (int i = 0; i < 30; ++i) dat += std::to_string(100 + i) + " " + std::to_string(i) + ".5 " + std::to_string(i) + "\r\n";
  return dat + "-1 0 0\r\n";
}

TEST_F(InputFaults, LakeDatChangedBetweenTwoPresses) {
  const fs::path dat = scratch_ / "lake.dat";
  const std::string full = two_lakes();
  struct Change {
    const char* what;
    std::function<void()> apply;
    std::string outcome;
  };
  const std::vector<Change> changes = {
      {"it shrinks into the block", [&] { fs::resize_file(dat, full.size() - 40); },
       "message the block of lake 2 in \"lake.dat\" ends without an end row (a row whose level is negative)"},
      {"it shrinks before the block", [&] { fs::resize_file(dat, full.find("**** B")); },
       "message \"lake.dat\" has no block for lake 2: it holds 1 block marker"},
      {"it is emptied", [&] { fs::resize_file(dat, 0); },
       "message \"lake.dat\" has no block for lake 2: it holds 0 block markers"},
      {"it vanishes", [&] { fs::remove(dat); }, "message \"lake.txt\" must be in the same directory"},
      {"it becomes a directory", [&] {
         fs::remove(dat);
         fs::create_directory(dat);
       },
       "message \"lake.txt\" must be in the same directory"},
  };
  write_file(scratch_ / "lakes.lst", "A\r\nB\r\n");
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    fs::remove_all(dat);
    write_file(dat, full);
    Session s(scratch_.path());
    ASSERT_EQ(s.press(1, report()), "rows 30");
    const std::string first = read_file(report());
    change.apply();
    EXPECT_EQ(s.press(1, report()), change.outcome);
    EXPECT_EQ(read_file(report()), first);
    EXPECT_EQ(s.window.captions[Caption::Label6], "30");
    // With the file back, the next press reads it afresh.
    fs::remove_all(dat);
    write_file(dat, full);
    EXPECT_EQ(s.press(1, report()), "rows 30");
  }
}

// Opens "lake.dat" like the program's folder does, then changes the file
// before the first byte is read from it.
class ChangingFolder : public DataFolder {
 public:
  ChangingFolder(const fs::path& dir, std::function<void(const fs::path&)> change)
      : DataFolder(dir.string()), dir_(dir), change_(std::move(change)) {}
  int open(const std::string& name, std::unique_ptr<ByteSource>& out) const override {
    const int code = DataFolder::open(name, out);
    if (code == kOk && name == "lake.dat" && !changed_) {
      changed_ = true;
      change_(dir_ / name);
    }
    return code;
  }

 private:
  fs::path dir_;
  std::function<void(const fs::path&)> change_;
  mutable bool changed_ = false;
};

TEST_F(InputFaults, LakeDatChangedWhileItIsRead) {
  const std::string full = two_lakes();
  struct Change {
    const char* what;
    std::function<void(const fs::path&)> apply;
    std::string outcome;
  };
  const std::vector<Change> changes = {
      // A write lock keeps other programs from writing, not from truncating.
      {"it shrinks into the block", [&](const fs::path& p) { fs::resize_file(p, full.size() - 40); },
       "message the block of lake 2 in \"lake.dat\" ends without an end row (a row whose level is negative)"},
      // The file opened is read to its end, whatever happens to its name.
      {"it vanishes", [](const fs::path& p) { fs::remove(p); }, "rows 30"},
  };
  write_file(scratch_ / "lakes.lst", "A\r\nB\r\n");
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    write_file(scratch_ / "lake.dat", full);
    write_file(report(), kOldReport);
    Session s(scratch_.path(), std::make_shared<ChangingFolder>(scratch_.path(), change.apply));
    const std::string outcome = s.press(1, report());
    EXPECT_EQ(outcome, change.outcome);
    if (outcome.starts_with("rows"))
      expect_report_of(read_file(report()), "B");
    else
      EXPECT_EQ(read_file(report()), kOldReport);
  }
}

}  // namespace
}  // namespace lakereport::faults
