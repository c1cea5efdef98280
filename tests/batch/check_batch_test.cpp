// End-to-end tests of lakereport-batch --check, run as a process in the
// fixture folders.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Checked {
  int status = -1;
  std::string out;  // standard output and standard error
};

// Runs the batch command with `args` (which may redirect its output) in the
// folder `dir`.
Checked run_in(const fs::path& dir, const std::string& args) {
  const std::string command = "cd '" + dir.string() + "' && '" LAKEREPORT_BATCH "' 2>&1 " + args;
  Checked run;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

using lakereport::testing::read_file;
using lakereport::testing::write_file;

const fs::path kFixtures = LAKEREPORT_FIXTURES;

TEST(BatchCheck, ListsEveryProblemOfTheFixturesAndExitsWith1) {
  for (const char* fixture : {"check-kinds", "check-list"}) {
    SCOPED_TRACE(fixture);
    const Checked r = run_in(kFixtures / fixture, "--check");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, read_file(kFixtures / fixture / "expected.txt"));
  }
}

TEST(BatchCheck, WarningsAloneExitWith0) {
  const Checked r = run_in(LAKEREPORT_EXAMPLES, "--check");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "lake.dat:8: warning: the row is spread over 2 lines\n1 warning in 6 lakes\n");
}

TEST(BatchCheck, ALakeAloneAndTheFolderOption) {
  const Checked clean = run_in(kFixtures, "--dir check-kinds --check --lake 4");
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out,
            "check-kinds/lakes.lst:4: warning: the name is longer than 90 bytes: only its first 90 are read\n"
            "1 warning in 1 lake\n");
  const Checked broken = run_in(kFixtures, "--dir check-kinds/ --check --lake 3");
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.out,
            "check-kinds/lake.dat:23: error: the block of lake 3 ends without an end row (a row whose level is "
            "negative): the block marker on line 26 comes first\n1 error in 1 lake\n");
  const Checked examples = run_in(LAKEREPORT_EXAMPLES, "--check --lake 2");
  EXPECT_EQ(examples.status, 0);
  EXPECT_EQ(examples.out, "no problems in 1 lake\n");
}

TEST(BatchCheck, MissingFilesAreErrors) {
  const Checked r = run_in(kFixtures, "--check");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "lakes.lst: error: cannot be opened: File not found\n"
            "lake.dat: error: cannot be opened: File not found\n"
            "2 errors in 0 lakes\n");
}

TEST(BatchCheck, ControlCharactersOfATokenAreWrittenAsEscapes) {
  const lakereport::testing::TempDir dir;
  write_file(dir / "lakes.lst", "A\r\n");
  write_file(dir / "lake.dat", "****\r\n1 \x9b[2J 1\r\n2 1 \x7f\r\n-1 0 0\r\n");
  const Checked r = run_in(dir.path(), "--check");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "lake.dat:2: error: \"\\x9b[2J\" is not a volume: Invalid numeric input\n"
            "lake.dat:3: error: \"\\x7f\" is not an area: Invalid numeric input\n2 errors in 1 lake\n");
}

TEST(BatchCheck, LineNumbersStayRightWhereTheyGainADigit) {
  // Findings on every row, the rows one line or three apart, and findings
  // whose lines jump: their numbers are counted on from the one before
  // where they lie a few lines behind it.
  const lakereport::testing::TempDir dir;
  write_file(dir / "lakes.lst", "A\r\nB\r\n");
  std::string dat = "****\r\n";
  std::string expected;
  for (int i = 0; i < 1200; ++i) {
    dat += std::to_string(5000 - i) + " 1.5 " + std::to_string(100 + i) + "\r\n";
    if (i > 0) expected += "lake.dat:" + std::to_string(i + 2) + ": warning: the area rises while the level falls\n";
  }
  dat += "-1 0 0\r\n****\r\n";
  const long second = 1200 + 4;  // the first row of the second block
  for (int i = 0; i < 400; ++i) {
    const long line = second + 3L * i;
    dat += std::to_string(5000 - i) + "\r\n1.5\r\n" + std::to_string(i % 7 == 0 ? 1 : 100 + i) + "\r\n";
    expected += "lake.dat:" + std::to_string(line) + ": warning: the row is spread over 3 lines\n";
    if (i % 7 != 0) expected += "lake.dat:" + std::to_string(line) + ": warning: the area rises while the level falls\n";
  }
  dat += "-1 0 0\r\n";
  write_file(dir / "lake.dat", dat);
  const Checked r = run_in(dir.path(), "--check");
  EXPECT_EQ(r.status, 0);
  const auto warnings = std::count(expected.begin(), expected.end(), '\n');
  EXPECT_EQ(r.out, expected + std::to_string(warnings) + " warnings in 2 lakes\n");
}

TEST(BatchCheck, RowsOfTheSameFindingsAreWrittenAsEachAlone) {
  // Rows with the same findings one after the other, in either file, as
  // errors or warnings, one, two or eleven lines apart, across line
  // numbers that gain digits and across the reader's views.
  struct Case {
    const char* name;
    int rows;
    int blank_lines;  // between a row's level and its volume
    bool errors;
  };
  for (const Case c : {Case{"a line each", 12000, 0, false}, Case{"errors", 1500, 0, true},
                       Case{"two lines each", 6000, 1, false}, Case{"eleven lines each", 300, 10, false}}) {
    SCOPED_TRACE(c.name);
    const lakereport::testing::TempDir dir;
    std::string lakes, expected;
    for (int n = 1; n <= 100; ++n) {
      lakes += std::string(91, 'n') + "\r\n";
      expected += "lakes.lst:" + std::to_string(n) + ": warning: the name is longer than 90 bytes: only its first 90 are read\n";
    }
    write_file(dir / "lakes.lst", lakes);
    std::string dat = "****\r\n";
    long line = 2;
    for (int i = 0; i < c.rows; ++i, line += c.blank_lines + 1) {
      dat += std::to_string(90000 - i);
      for (int b = 0; b < c.blank_lines; ++b) dat += "\r\n";
      dat += c.errors ? " x 1\r\n" : " 1.5 " + std::to_string(100 + i) + "\r\n";
      const std::string at = "lake.dat:" + std::to_string(line);
      if (c.blank_lines > 0)
        expected += at + ": warning: the row is spread over " + std::to_string(c.blank_lines + 1) + " lines\n";
      if (c.errors) expected += at + ": error: \"x\" is not a volume: Invalid numeric input\n";
      else if (i > 0) expected += at + ": warning: the area rises while the level falls\n";
    }
    dat += "-1 0 0\r\n";
    for (int n = 2; n <= 100; ++n) dat += "****\r\n-1 0 0\r\n";
    write_file(dir / "lake.dat", dat);
    const Checked r = run_in(dir.path(), "--check");
    const auto warnings = std::count(expected.begin(), expected.end(), '\n') - (c.errors ? c.rows : 0);
    EXPECT_EQ(r.status, c.errors ? 1 : 0);
    EXPECT_EQ(r.out, expected + (c.errors ? std::to_string(c.rows) + " errors, " : "") + std::to_string(warnings) +
                         " warnings in 100 lakes\n");
  }
}

TEST(BatchCheck, RowsWhoseVolumeOrAreaOrBothMoveAgainstTheLevelAreWrittenAsEachAlone) {
  // Rows of changing spellings (read many at once) whose volume, area,
  // both or neither move against the level, in random turns or in runs
  // long and short, now and then a row of an equal level between them, or
  // rows written alike (compared by their bytes) behind them; across line
  // numbers that gain digits, behind findings of the list. As text and as
  // JSON.
  struct Case {
    const char* name;
    int rows;
    bool rising;
    int run;          // rows of the same moves, at most
    int equal_every;  // a row of an equal level every so many rows
    int one_spelling_from;  // the row from which on the numbers are written alike
  };
  for (const Case c : {Case{"random turns", 12000, false, 1, 0, 12000}, Case{"rising, runs", 12000, true, 40, 0, 12000},
                       Case{"short runs and equal levels", 3000, false, 4, 97, 3000},
                       Case{"changing spellings, then one", 12000, false, 1, 0, 5000}}) {
    SCOPED_TRACE(c.name);
    const lakereport::testing::TempDir dir;
    std::string lakes, text, json;
    auto add = [&](const std::string& file, long line, const std::string& message) {
      text += file + ":" + std::to_string(line) + ": warning: " + message + "\n";
      json += "{\"file\":\"" + file + "\",\"line\":" + std::to_string(line) + ",\"severity\":\"warning\",\"message\":\"" +
              message + "\"}\n";
    };
    for (int n = 1; n <= 100; ++n) {
      lakes += std::string(91, 'n') + "\r\n";
      add("lakes.lst", n, "the name is longer than 90 bytes: only its first 90 are read");
    }
    write_file(dir / "lakes.lst", lakes);
    std::mt19937 gen(20261226);
    auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
    static const char* kDecimals[] = {"", ".0", ".00", ".000"};
    const char* way = c.rising ? "rises" : "falls";
    const std::string volume_text = std::string("the volume ") + (c.rising ? "falls" : "rises") + " while the level " + way;
    const std::string area_text = std::string("the area ") + (c.rising ? "falls" : "rises") + " while the level " + way;
    std::string dat = "****\r\n";
    long level = 50000, volume = 1000000, area = 1000000;
    int code = 0, left = 0;
    for (int i = 0; i < c.rows; ++i) {
      const long line = 2 + i;
      const bool equal = i > 0 && c.equal_every > 0 && i % c.equal_every == 0;
      if (left-- <= 0) {
        code = pick(4);
        left = pick(c.run);
      }
      if (i > 0 && !equal) level += c.rising ? 1 : -1;
      // Against the level: away from its way; otherwise with it or level.
      const long volume_step = 1 + pick(3), area_step = 1 + pick(3);
      volume += ((code & 1) != 0) == c.rising ? -volume_step : volume_step;
      area += ((code & 2) != 0) == c.rising ? -area_step : area_step;
      if ((code & 1) == 0 && pick(5) == 0) volume += c.rising ? -volume_step : volume_step;  // level
      const bool alike = i >= c.one_spelling_from;
      dat += std::to_string(level) + " " + std::to_string(volume) + kDecimals[alike ? 1 : pick(4)] + " " +
             std::to_string(area) + kDecimals[alike ? 1 : pick(4)] + "\r\n";
      if (i == 0) continue;
      if (equal) {
        add("lake.dat", line, "level " + std::to_string(level) + " equals the level before it");
        continue;
      }
      if ((code & 1) != 0) add("lake.dat", line, volume_text);
      if ((code & 2) != 0) add("lake.dat", line, area_text);
    }
    dat += "-1 0 0\r\n";
    for (int n = 2; n <= 100; ++n) dat += "****\r\n-1 0 0\r\n";
    write_file(dir / "lake.dat", dat);
    const auto warnings = std::to_string(std::count(text.begin(), text.end(), '\n'));
    const Checked as_text = run_in(dir.path(), "--check");
    EXPECT_EQ(as_text.status, 0);
    EXPECT_EQ(as_text.out, text + warnings + " warnings in 100 lakes\n");
    const Checked as_json = run_in(dir.path(), "--check --format json");
    EXPECT_EQ(as_json.status, 0);
    EXPECT_EQ(as_json.out, json + "{\"errors\":0,\"warnings\":" + warnings + ",\"lakes\":100}\n");
  }
}

TEST(BatchCheck, FindingsThatCannotBeWrittenExitWith1) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Checked r = run_in(LAKEREPORT_EXAMPLES, "--check >/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "lakereport-batch: cannot write the findings: Disk full\n");
}

TEST(BatchCheck, AClosedStandardOutputIsSaidSoAndExitsWith1) {
  const Checked r = run_in(LAKEREPORT_EXAMPLES, "--check >&-");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "lakereport-batch: cannot write the findings: standard output is closed\n");
}

// The help and the version, like the findings, say that they cannot be
// written rather than exit with 0.
TEST(BatchCheck, HelpAndVersionThatCannotBeWrittenExitWith1) {
  const struct {
    const char* args;
    const char* said;
  } cases[] = {
      {"--help >&-", "lakereport-batch: cannot write the help: standard output is closed\n"},
      {"--version >&-", "lakereport-batch: cannot write the version: standard output is closed\n"},
      {"--help >/dev/full", "lakereport-batch: cannot write the help: Disk full\n"},
      {"-V >/dev/full", "lakereport-batch: cannot write the version: Disk full\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    if (std::string(c.args).ends_with("/dev/full") && !fs::exists("/dev/full")) continue;
    const Checked r = run_in(LAKEREPORT_EXAMPLES, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.said);
  }
}

TEST(BatchCheck, UsageErrorsExitWith2) {
  for (const char* args : {"--check --all --out-dir x", "--check --out x", "--check --seed 1", "--check --lake 0",
                           "--check --out-dir x"}) {
    SCOPED_TRACE(args);
    const Checked r = run_in(LAKEREPORT_EXAMPLES, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
  }
}

TEST(BatchCheck, HelpDescribesIt) {
  const Checked r = run_in(LAKEREPORT_EXAMPLES, "--help");
  EXPECT_EQ(r.status, 0);
  for (const char* part : {"--check [--lake N|NAME]", "warning: the row is spread over 2 lines", "--check: an error"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

}  // namespace
