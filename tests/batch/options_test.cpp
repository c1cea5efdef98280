// lakereport-batch's command line as a user meets it: the short and long
// forms of the options, --lake by name, the usage errors in words, the
// version text, the summary of --all and the progress line on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using lakereport::testing::BatchResult;
using lakereport::testing::BatchRun;
using lakereport::testing::read_file;
using lakereport::testing::run_batch_process;
using lakereport::testing::write_file;

// Starts the batch program as a process of its own and compares its exit status, standard output
// and standard error with exact text. Many tests use the folder of six example lakes with seed 1,
// for which a saved report exists; others write small folders of their own. The fixture runs the
// program in two ways: batch() captures the streams apart, and on_terminal() gives it a
// pseudo-terminal so that the progress line appears. screen_lines() then replays such bytes into
// the lines a user would see.
const std::string kExamples = LAKEREPORT_EXAMPLES;
const std::string kSynopsisStart = "Usage:\n  lakereport-batch [--dir DIR] --lake N|NAME";

// The line feed is kept, so that comparisons cover it. Text without one gives an empty string, as
// npos + 1 wraps to 0, and the comparison fails.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) text += arg + " ";
  return text;
}

class Options : public ::testing::Test {
 protected:
  BatchResult batch(std::vector<std::string> args) { return run_batch_process(BatchRun(std::move(args)), dir_.path()); }
  // Standard error goes to a pseudo-terminal, which is what lets the program draw its progress
  // line. With output_too standard output goes there as well, and the result's err then holds the
  // text of both.
  BatchResult on_terminal(std::vector<std::string> args, bool output_too = false) {
    BatchRun run(std::move(args));
    run.error_on_terminal = true;
    run.output_on_terminal = output_too;
    return run_batch_process(run, dir_.path());
  }
  lakereport::testing::TempDir dir_;
};

TEST_F(Options, ShortLongAndJoinedFormsGiveTheSameReport) {
  const std::string expected = read_file(fs::path(LAKEREPORT_FIXTURES) / "birchwater-report.txt");
  const std::string file = (dir_ / "r.txt").string();
  // A lake is found by its whole name or a part of it, in upper or lower case: "water" occurs only
  // in Birchwater Reservoir, lake 2. "-o -" means standard output. Seed 1 is in each form because
  // the saved report belongs to it, and a seed from the clock would also be told on standard
  // error.
  const std::vector<std::vector<std::string>> forms = {
      {"--dir", kExamples, "--lake", "2", "--seed", "1"},
      {"-d", kExamples, "-l", "2", "-s", "1"},
      {"--dir=" + kExamples, "--lake=2", "--seed=1"},
      {"-d" + kExamples, "-l2", "-s1", "-o", "-"},
      {"-d", kExamples, "-l", "Birchwater", "-s", "1"},
      {"-d", kExamples, "-l", "birchwater reservoir", "-s", "1"},
      {"-d", kExamples, "-l", "water", "-s", "1", "-q"},
  };
  for (const auto& args : forms) {
    SCOPED_TRACE(joined(args));
    const BatchResult r = batch(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected);
  }
  const BatchResult to_file = batch({"-d", kExamples, "-l", "2", "-s", "1", "-o", file});
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(read_file(file), expected);
  const BatchResult checked = batch({"-c", "-d", kExamples, "-l", "Dunmore"});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out, batch({"--check", "--dir", kExamples, "--lake", "4"}).out);
}

TEST_F(Options, UsageErrorsAreSaidInWords) {
  const std::string p = "lakereport-batch: ";
  // Where arguments break two rules, the text shows which is told first: "--lake= -a" also joins
  // --lake with --all, but the empty value comes first. A suggestion leaves out the value
  // (--seeds=4 gives --seed), a beginning shared by two options names both (--pl), and a word
  // close to no option gets no suggestion (--colour).
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "give --lake, --all or --check"},
      {{"-l", "1", "--lake", "2"}, "--lake is given twice (\"1\", \"2\"): give it once"},
      {{"-l", "1", "-s", "1", "-s", "2", "--seed=3"}, "--seed is given 3 times (\"1\", \"2\", \"3\"): give it once"},
      {{"--lkae", "1"}, "unknown option --lkae; did you mean --lake?"},
      {{"-l", "1", "--seeds=4"}, "unknown option --seeds=4; did you mean --seed?"},
      {{"-a", "--outdir", "x"}, "unknown option --outdir; did you mean --out-dir?"},
      {{"-l", "1", "--pl", "x"}, "unknown option --pl; did you mean --plot or --plot-format?"},
      {{"-l", "1", "--colour"}, "unknown option --colour"},
      {{"-l", "1", "-x"}, "unknown option -x"},
      {{"-l", "1", "extra"}, "unexpected argument \"extra\""},
      {{"-l", "Dunmore", "Reservoir"},
       "unexpected argument \"Reservoir\" (a name with blanks is given in quotes: --lake \"Dunmore Reservoir\")"},
      {{"-l"}, "--lake needs a value: N|NAME"},
      // An empty value after "=" is that option's value, not the next argument.
      {{"--seed=", "-l", "1"}, "--seed: \"\" is not a seed from 0 to 4294967295"},
      {{"--lake=", "-a"}, "--lake: \"\" is not a lake number from 1 to 100"},
      // An empty folder name is not the working folder.
      {{"--dir=", "-l", "1"}, "--dir: the folder name is empty"},
      {{"-d", "", "-l", "1"}, "--dir: the folder name is empty"},
      {{"-a", "--out-dir="}, "--out-dir: the folder name is empty"},
      {{"-l", "1", "-a", "--out-dir", "x"}, "--lake and --all cannot be given together"},
      {{"-a"}, "--all needs --out-dir"},
      {{"-l", "1", "--out-dir", "x"}, "--out-dir needs --all"},
      {{"-a", "--out-dir", "x", "-o", "y"}, "--out and --all cannot be given together"},
      {{"-a", "--out-dir", "x", "-p", "x.svg"}, "--plot needs --lake"},
      {{"-l", "1", "--plot-format", "svg"}, "--plot-format needs --all"},
      {{"-c", "-s", "1"}, "--check and --seed cannot be given together"},
      {{"-c", "-p", "x.svg", "-l", "1"}, "--check and --plot cannot be given together"},
  };
  for (const auto& [args, text] : cases) {
    SCOPED_TRACE(joined(args));
    const BatchResult r = batch(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(first_line(r.err), p + text + "\n");
    EXPECT_NE(r.err.find(kSynopsisStart), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Options, AnEmptyReportNameIsRefusedAndTheNextArgumentIsNoName) {
  // The status is 1 and not 2: the command line reads well, and it is the writing that fails. Had
  // --out= taken the next argument as its value, a file named --quiet would have been made.
  const BatchResult r = batch({"-d", kExamples, "-l", "1", "-s", "1", "--out=", "--quiet"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lakereport-batch: cannot write \"\": Invalid filename.\n");
  EXPECT_FALSE(fs::exists(dir_ / "--quiet"));
}

TEST_F(Options, AFolderThatIsNotThereIsAUsageError) {
  // The plain file serves two cases: a path below it counts as no such folder, the file itself as
  // not a folder.
  write_file(dir_ / "file", "");
  fs::create_directory(dir_ / "empty");
  fs::create_directory(dir_ / "gone");
  struct Case {
    BatchRun run;
    int status;
    std::string err;
  };
  // No --dir is given here, so the program falls back on its working folder, which has been
  // removed. The settings have to be made before the array below copies this run.
  BatchRun gone({"-l", "1"});
  gone.folder = dir_ / "gone";
  gone.remove_folder = true;
  const Case cases[] = {
      {BatchRun({"--dir", "/nowhere", "-l", "1"}), 2, "lakereport-batch: /nowhere: no such folder\n"},
      {BatchRun({"-d", (dir_ / "file" / "x").string(), "-a", "--out-dir", "x"}), 2,
       "lakereport-batch: " + (dir_ / "file" / "x").string() + ": no such folder\n"},
      {BatchRun({"-d", (dir_ / "file").string(), "-c"}), 2,
       "lakereport-batch: " + (dir_ / "file").string() + ": not a folder\n"},
      {gone, 2, "lakereport-batch: the working folder no longer exists\n"},
      // A folder without the list keeps the list's own message.
      {BatchRun({"-d", (dir_ / "empty").string(), "-l", "1"}), 1,
       (dir_ / "empty" / "lakes.lst").string() + ": \"lakes.lst\" must placed in the same folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.run.args));
    // Called directly, because batch() takes arguments alone and could not pass on the folder
    // settings. The whole of standard error is compared: no usage text follows these messages,
    // even with status 2.
    const BatchResult r = run_batch_process(c.run, dir_.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(Options, ALakeByANameThatIsMissingOrAmbiguousListsTheCandidates) {
  const std::string list = kExamples + "/lakes.lst: ";
  // "Lake" is part of three names and so ambiguous. "Dunmroe" is part of none but close to a word
  // in one name, and "Reservior" to a word in three. "Zzz" is close to nothing, so the whole list
  // is shown.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Lake", list + "\"Lake\" names 3 lakes; give more of the name, or the number:\n" +
                   "    1  Lake Alder\n    3  Cold Spring Lake\n    5  Eagle Lake\n"},
      {"Dunmroe", list + "no lake is named \"Dunmroe\"; did you mean:\n    4  Dunmore Reservoir\n"},
      {"Reservior", list + "no lake is named \"Reservior\"; did you mean:\n    2  Birchwater Reservoir\n" +
                        "    4  Dunmore Reservoir\n    6  Fernhill Reservoir\n"},
      {"Zzz", list + "no lake is named \"Zzz\"; the lakes are:\n    1  Lake Alder\n    2  Birchwater Reservoir\n" +
                  "    3  Cold Spring Lake\n    4  Dunmore Reservoir\n    5  Eagle Lake\n    6  Fernhill Reservoir\n"},
  };
  for (const auto& [name, err] : cases) {
    SCOPED_TRACE(name);
    for (const char* mode : {"--lake", "--check"}) {
      std::vector<std::string> args = {"-d", kExamples, "-l", name};
      // -c joins -l rather than replacing it, so both modes look the lake up by name and must give
      // the same message.
      if (std::string(mode) == "--check") args.push_back("-c");
      const BatchResult r = batch(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, err);
      EXPECT_EQ(r.out, "");
    }
  }
  // Two lakes of the same name: the number tells them apart.
  fs::create_directory(dir_ / "twins");
  write_file(dir_ / "twins" / "lakes.lst", "Twin\r\nTwin\r\n");
  write_file(dir_ / "twins" / "lake.dat", "****\r\n1 1 1\r\n-1 0 0\r\n****\r\n1 1 1\r\n-1 0 0\r\n");
  const BatchResult twins = batch({"-d", (dir_ / "twins").string(), "-l", "twin"});
  EXPECT_EQ(twins.status, 1);
  EXPECT_EQ(twins.err, (dir_ / "twins" / "lakes.lst").string() +
                           ": \"twin\" names 2 lakes; give more of the name, or the number:\n    1  Twin\n    2  Twin\n");
}

TEST_F(Options, HelpAndVersion) {
  const BatchResult help = batch({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind(kSynopsisStart, 0), 0U) << help.out;
  // Words the help must not contain. The search minds case and looks inside longer words, so an
  // upper-case PRINT in the help would fail it too.
  for (const char* inner : {"Needs", "Excludes", "REQUIRED", "TEXT", "UINT", "INT"})
    EXPECT_EQ(help.out.find(inner), std::string::npos) << inner;
  // The line feed put in front pins each entry to the start of a line, and the blank at its end
  // keeps a longer option or value name from matching. --out-dir has no short form and is indented
  // to line up with the others.
  for (const char* line : {"  -d, --dir DIR ", "  -l, --lake N|NAME ", "  -a, --all ", "  -c, --check ", "  -s, --seed S ",
                           "  -o, --out FILE ", "      --out-dir DIR ", "  -p, --plot PICTURE ", "  -q, --quiet ",
                           "  -V, --version ", "  -h, --help "})
    EXPECT_NE(help.out.find(std::string("\n") + line), std::string::npos) << line;
  const std::string version =
      "lakereport-batch " LAKEREPORT_VERSION "\n"
      "Copyright (C) 2026 The lakereport developers\n"
      "License MIT: <https://opensource.org/licenses/MIT>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";
  for (const char* option : {"--version", "-V"}) {
    const BatchResult r = batch({option});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, version);
  }
}

TEST_F(Options, AllEndsWithASummaryUnlessQuiet) {
  const std::string reports = (dir_ / "reports").string();
  const BatchResult all = batch({"-d", kExamples, "-a", "--out-dir", reports, "-s", "1"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.err, "lakereport-batch: 6 reports written to " + reports + "\n");
  const BatchResult pictures = batch({"-d", kExamples, "-a", "--out-dir", reports, "-s", "1", "--plot-format", "svg"});
  EXPECT_EQ(pictures.err, "lakereport-batch: 6 reports and their pictures written to " + reports + "\n");
  // No seed is given here: --quiet has to silence the lines that tell the seeds as well as the
  // summary.
  const BatchResult quiet = batch({"-d", kExamples, "-a", "--out-dir", reports, "-q"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

// The progress line: drawn on standard error where it is a terminal,
// redrawn with a carriage return and cleared to the end of the line, and
// cleared before anything else is written there.
TEST_F(Options, AProgressLineOnATerminalOnly) {
  if (!lakereport::testing::pseudo_terminals_available()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  const std::string reports = (dir_ / "reports").string();
  const std::vector<std::string> all = {"-d", kExamples, "-a", "--out-dir", reports, "-s", "1"};
  const std::string summary = "lakereport-batch: 6 reports written to " + reports + "\n";
  const BatchResult shown = on_terminal(all);
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.err.rfind("\rlakereport-batch: 0 of 6 lakes, ", 0), 0U) << shown.err;
  EXPECT_NE(shown.err.find(" B read"), std::string::npos) << shown.err;
  const std::string cleared = "\r\x1b[K" + summary;
  // Without this the subtraction below could wrap round, and substr would throw instead of the
  // test failing with the text shown.
  ASSERT_GE(shown.err.size(), cleared.size());
  EXPECT_EQ(shown.err.substr(shown.err.size() - cleared.size()), cleared) << shown.err;

  EXPECT_EQ(on_terminal({"-d", kExamples, "-a", "--out-dir", reports, "-q"}).err, "");
  EXPECT_EQ(batch(all).err, summary);
  // A block read in a moment shows nothing.
  EXPECT_EQ(on_terminal({"-d", kExamples, "-l", "2", "-s", "1", "-o", (dir_ / "r.txt").string()}).err, "");

  // --check: the findings on the same terminal are written with the line
  // cleared, and are the same as without one.
  const BatchResult plain = batch({"-d", kExamples, "-c"});
  const BatchResult check = on_terminal({"-d", kExamples, "-c"}, true);
  EXPECT_EQ(check.status, plain.status);
  EXPECT_EQ(check.err.rfind("\rlakereport-batch: 0 of 6 lakes, 0 B read\x1b[K\r\x1b[K", 0), 0U) << check.err;
  // Cuts out each stretch from a carriage return through the next clear sequence, which is 3 bytes
  // long. A drawn line goes as one stretch, and the carriage return and clear that wipe it as the
  // next. This works as long as the findings hold no carriage return of their own.
  std::string without_line;
  for (std::size_t at = 0; at < check.err.size();) {
    const std::size_t line = check.err.find('\r', at);
    // With no carriage return left, line is npos and the count reaches past the end, so substr
    // takes the rest before the loop stops.
    without_line += check.err.substr(at, line - at);
    if (line == std::string::npos) break;
    const std::size_t end = check.err.find("\x1b[K", line);
    at = end == std::string::npos ? check.err.size() : end + 3;
  }
  EXPECT_EQ(without_line, plain.out);
}

// What a terminal shows of `bytes`: a carriage return goes back to the start
// of the line, "ESC [ K" clears to its end, a line feed begins the next one.
std::vector<std::string> screen_lines(const std::string& bytes) {
  // Starts with one empty line, so text that ends in a line feed leaves an empty last line. Take
  // carriage return, ab, clear, carriage return, clear, xy, line feed: ab moves the column to 2,
  // where the first clear cuts nothing; the second cuts at column 0, and xy is written on the
  // emptied line. The result is xy and an empty line.
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Taken afresh for each byte, since emplace_back may move the lines and leave an older
    // reference dangling.
    std::string& line = lines.back();
    if (bytes.compare(i, 3, "\x1b[K") == 0) {
      line.resize(std::min(line.size(), column));
      i += 2;
    } else if (bytes[i] == '\r') {
      column = 0;
    } else if (bytes[i] == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      // The column is at most the line's length: after a carriage return bytes overwrite what
      // stood there, and at the end of the line they are appended.
      if (column < line.size())
        line[column] = bytes[i];
      else
        line += bytes[i];
      ++column;
    }
  }
  return lines;
}

// Findings enough to fill many of the stream's buffers, whose ends fall
// within lines: the progress line is drawn only where the terminal is at the
// start of a line, so every finding shows whole.
TEST_F(Options, EveryFindingShowsWholeOnTheTerminalOfTheProgressLine) {
  if (!lakereport::testing::pseudo_terminals_available()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  std::string dat = "**** Rough\r\n";
  // The levels fall by 1 from 20000 while the volume climbs by 81 a row and wraps at 1000: 0.5,
  // 81.5, 162.5 and so on. The volume thus mostly rises as the level falls, and the test counts on
  // more than 10000 lines of output.
  for (int i = 20000; i > 0; --i) dat += std::to_string(i) + " " + std::to_string(i * 7919 % 1000) + ".5 1\r\n";
  fs::create_directory(dir_ / "data");
  write_file(dir_ / "data" / "lakes.lst", "Rough\r\n");
  write_file(dir_ / "data" / "lake.dat", dat + "-1 0 0\r\n");
  const std::vector<std::string> args = {"-d", (dir_ / "data").string(), "-c"};
  const BatchResult plain = batch(args);
  const BatchResult shown = on_terminal(args, true);
  EXPECT_EQ(shown.status, plain.status);
  std::vector<std::string> expected = screen_lines(plain.out);
  std::vector<std::string> seen = screen_lines(shown.err);
  ASSERT_GT(expected.size(), 10000U);
  // The progress line is cleared at the end: an empty last line on both.
  ASSERT_EQ(seen.size(), expected.size());
  // The assertion stops at the first line that differs instead of reporting thousands of them.
  for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], expected[i]) << "line " << i + 1;
}

// A block read slowly (strace holds every pread64 of the files for 0.6 s)
// shows the line after half a second, which is cleared before the report
// is written to the same terminal.
TEST_F(Options, ABlockThatTakesAWhileShowsTheLineUntilItsReport) {
  if (!lakereport::testing::pseudo_terminals_available()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  // Tracing a trivial command shows both that strace is installed and that it is allowed to trace
  // here, which some containers forbid.
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot run here";
  // The leak check of a sanitizer build cannot run under ptrace: it is left out there.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string no_leak_check = std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") + ":detect_leaks=0";
  // The arguments before LAKEREPORT_BATCH are strace's, the ones after it the program's. -f
  // follows threads and child processes, wherever the reads happen. The delay is in microseconds:
  // 600000 is 0.6 s, so the first read alone outlasts the half second after which the line
  // appears.
  BatchRun run({"-f", "-o", "/dev/null", "-E", no_leak_check, "-e", "trace=pread64", "-e",
                "inject=pread64:delay_enter=600000", LAKEREPORT_BATCH, "-d", kExamples, "-l", "2", "-s", "1"});
  run.program = "strace";
  run.error_on_terminal = true;
  run.output_on_terminal = true;
  const BatchResult r = run_batch_process(run, dir_.path());
  EXPECT_EQ(r.status, 0);
  const std::size_t report = r.err.find("name of reservoire  Birchwater Reservoir");
  ASSERT_NE(report, std::string::npos) << r.err;
  const std::string before = r.err.substr(0, report);
  EXPECT_EQ(before.rfind("\rlakereport-batch: ", 0), 0U) << before;
  EXPECT_NE(before.find(" B read"), std::string::npos) << before;
  EXPECT_TRUE(before.ends_with("\x1b[K\r\x1b[K")) << before;
  // From the report's first byte to the end the terminal holds the report alone, so the line must
  // not be drawn again after it.
  EXPECT_EQ(r.err.substr(report), read_file(fs::path(LAKEREPORT_FIXTURES) / "birchwater-report.txt"));
}

}  // namespace
