// End-to-end tests of the lakereport-batch executable, run as a process on
// small fixture folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

// POSIX leaves the declaration of this variable to the program. It stands outside the unnamed
// namespace because inside it would name a different variable. run_batch hands it to posix_spawn,
// so the command runs with the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using lakereport::testing::read_file;
using lakereport::testing::write_file;

// A status of -1 means that the command did not start or did not exit by itself. Exit statuses run
// from 0 to 255, so it can't be mistaken for one.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the batch command with `args`, collecting its output and exit status.
// Standard output goes to `out_file` (scratch/stdout.bin when empty),
// appended to when `append` is set.
Outcome run_batch(const std::vector<std::string>& args, const fs::path& scratch, fs::path out_file = {},
                  bool append = false, const std::string& program = LAKEREPORT_BATCH) {
  if (out_file.empty()) out_file = scratch / "stdout.bin";
  const fs::path err_file = scratch / "stderr.bin";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The file actions are carried out in the child on its descriptors 1 and 2, so the test's own
  // output is untouched. With O_APPEND the file is opened as a shell's ">>" would, with O_TRUNC as
  // ">" would.
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC),
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the characters inside argv_strings, so that vector must not change from
  // here until the process is spawned.
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Outcome run;
  // posix_spawn takes the program as a path and does not search PATH. It returns an error number
  // rather than setting errno, and run then still holds the status -1.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) return run;
  posix_spawn_file_actions_destroy(&actions);
  int wstatus = 0;
  // The files are read only after the child has ended, when its output is complete.
  waitpid(pid, &wstatus, 0);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.out = read_file(out_file);
  run.err = read_file(err_file);
  return run;
}

// A data line of the report for values whose text is known exactly.
std::string data_line(int number, int level, const char* volume, const char* area) {
  // The columns are 3, 10, 16 and 14 wide, right-aligned, which makes 43 characters and then CR
  // LF. Volume and area are passed as text so that the expected rounding is written out in the
  // test rather than computed.
  char line[128];
  std::snprintf(line, sizeof line, "%3d%10d%16s%14s\r\n", number, level, volume, area);
  return line;
}

const std::string kHeader = "num  level(m) volume(mln.m^3) area (Th.m^2)  \r\n";
// Belongs to the name line of a report whose lake has too few rows and is padded by repeating one;
// north_report() has it and south_report() does not.
const std::string kNote = " if in the end You see the same digits this mean only repeating of last observation ";

// GoogleTest builds a new fixture object and runs SetUp for each test, so a test may overwrite or
// remove the data files without affecting the others.
class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "data");
    write_file(dir_ / "data" / "lakes.lst", "North\r\nSouth\r\nBroken\r\n");
    // In lake.dat a line of asterisks opens a lake's block, a row with a negative level ends it,
    // and the blocks follow the order of the names in lakes.lst. North gets two rows, fewer than
    // the twenty a report shows.
    std::string dat = "**** North\r\n10 1.5 2.25\r\n9 1 2\r\n-1 0 0\r\n**** South\r\n";
    // South gets exactly twenty rows with rising levels 101 to 120, so nothing is padded, removed
    // or turned round.
    for (int i = 1; i <= 20; ++i) dat += std::to_string(100 + i) + " " + std::to_string(i) + ".25 " + std::to_string(2 * i) + "\r\n";
    dat += "-1 0 0\r\n**** Broken\r\n5 1 1\r\n";
    // Each finished line holds one CR, so the count plus one is the number of the next line. That
    // is 4 lines for North, 22 for South and 2 for Broken so far, giving 29.
    bad_line_ = static_cast<int>(std::count(dat.begin(), dat.end(), '\r')) + 1;
    // The level 7.5 is what makes this block fail: volumes and areas may have fractions, as
    // North's do, but levels are whole numbers.
    dat += "7.5 1 1\r\n-1 0 0\r\n";
    write_file(dir_ / "data" / "lake.dat", dat);
  }

  // Each run reuses the same two output files in dir_ and empties them first; the returned Outcome
  // holds copies, so earlier results stay valid after a later run.
  Outcome batch(std::vector<std::string> args) { return run_batch(args, dir_.path()); }
  std::string data() const { return (dir_ / "data").string(); }

  static std::string north_report() {
    // Row 1 (level 10) is above row 2 (level 9): written from row 20 down.
    std::string r = "name of reservoire  North" + kNote + "\r\n" + kHeader;
    for (int n = 1; n <= 19; ++n) r += data_line(n, 9, "1.00", "2.00");
    return r + data_line(20, 10, "1.50", "2.25");
  }
  static std::string south_report() {
    std::string r = "name of reservoire  South\r\n" + kHeader;
    // Row 3, for example, has level 103, volume "3.25" and area "6.00".
    for (int i = 1; i <= 20; ++i)
      r += data_line(i, 100 + i, (std::to_string(i) + ".25").c_str(), (std::to_string(2 * i) + ".00").c_str());
    return r;
  }

  lakereport::testing::TempDir dir_;
  int bad_line_ = 0;
};

TEST_F(Batch, WritesOneLakesReportToAFile) {
  const fs::path out = dir_ / "north.txt";
  const Outcome r = batch({"--dir", data(), "--lake", "1", "--seed", "0", "--out", out.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // A successful run that writes to a file leaves both streams empty, which scripts can rely on.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(out), north_report());
}

TEST_F(Batch, WritesToStandardOutputByDefault) {
  const Outcome r = batch({"--dir", data(), "--lake", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, south_report());
  // "-" names standard output explicitly and must give the same bytes as leaving out the option.
  const Outcome dash = batch({"--dir", data(), "--lake", "2", "--out", "-"});
  EXPECT_EQ(dash.out, south_report());
}

TEST_F(Batch, StandardOutputRedirectedToAFileIsWrittenAsRedirected) {
  // ">>" appends to what the file held; ">" has emptied it before.
  const fs::path log = dir_ / "log.txt";
  write_file(log, "earlier\n");
  // A program that reopened or truncated its output by itself would lose the line "earlier".
  const Outcome appended = run_batch({"--dir", data(), "--lake", "2"}, dir_.path(), log, true);
  EXPECT_EQ(appended.status, 0) << appended.err;
  EXPECT_EQ(read_file(log), "earlier\n" + south_report());
  const Outcome replaced = run_batch({"--dir", data(), "--lake", "2"}, dir_.path(), log, false);
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(read_file(log), south_report());
}

TEST_F(Batch, WritesEveryLakeAndSkipsTheOneThatFails) {
  // Neither "reports" nor "new" exists yet, so the command has to create both levels.
  const fs::path reports = dir_ / "reports" / "new";
  const Outcome r = batch({"--dir", data(), "--all", "--seed", "1", "--out-dir", reports.string()});
  // One failed lake is enough for status 1, even though the other two reports are written.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(reports / "lake-001.txt"), north_report());
  EXPECT_EQ(read_file(reports / "lake-002.txt"), south_report());
  EXPECT_FALSE(fs::exists(reports / "lake-003.txt"));
  // The whole of standard error is compared: the fault with its file and line, the notice that the
  // lake is skipped, and the closing count. Any extra message would fail the test.
  EXPECT_EQ(r.err, data() + "/lake.dat:" + std::to_string(bad_line_) +
                       ": Invalid numeric input.\nlakereport-batch: lake 3 \"Broken\" skipped\n"
                       "lakereport-batch: 2 of 3 reports written to " +
                       reports.string() + "; failed: lake 3 \"Broken\"\n");
}

TEST_F(Batch, MissingFilesEndWithTheirMessages) {
  fs::remove(dir_ / "data" / "lake.dat");
  const fs::path out = dir_ / "out.txt";
  const Outcome no_dat = batch({"--dir", data(), "--lake", "1", "--out", out.string()});
  EXPECT_EQ(no_dat.status, 1);
  EXPECT_EQ(no_dat.err, data() + "/lake.dat: \"lake.txt\" must be in the same directory\n");
  // A failed run must not leave an empty report behind.
  EXPECT_FALSE(fs::exists(out));

  // Now both files are missing, and the message is about the list, so that fault is reported ahead
  // of the missing data.
  fs::remove(dir_ / "data" / "lakes.lst");
  const Outcome no_list = batch({"--dir", data(), "--lake", "1", "--out", out.string()});
  EXPECT_EQ(no_list.status, 1);
  EXPECT_EQ(no_list.err, data() + "/lakes.lst: \"lakes.lst\" must placed in the same folder\n");
}

TEST_F(Batch, ABadNumberNamesItsLineAndWritesNothing) {
  const fs::path out = dir_ / "broken.txt";
  // An older report must survive a failed run, so the output file may not be opened for writing
  // until the lake's data has been read without error.
  write_file(out, "old report");
  const Outcome r = batch({"--dir", data(), "--lake", "3", "--out", out.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, data() + "/lake.dat:" + std::to_string(bad_line_) + ": Invalid numeric input.\n");
  EXPECT_EQ(read_file(out), "old report");
}

TEST_F(Batch, ALakeBeyondTheListIsAnError) {
  // 4 is a valid lake number on the command line, where 1 to 100 is accepted. It is refused only
  // against the list of three names, hence status 1 and not the 2 of a usage error.
  const Outcome r = batch({"--dir", data(), "--lake", "4"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, data() + "/lakes.lst: there is no lake 4: the list holds 3 lakes\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(Batch, TheSameSeedGivesTheSameReport) {
  std::string dat = "****\r\n";
  // Sixty rows with levels falling from 500 to 441 and volumes rising from 0 to 59. Forty of them
  // must be removed, so the result depends on the seed.
  for (int i = 0; i < 60; ++i) dat += std::to_string(500 - i) + " " + std::to_string(i) + " 1\r\n";
  write_file(dir_ / "data" / "lake.dat", dat + "-1 0 0\r\n");
  // 4294967295 is the largest seed accepted, so this also covers the upper end of the range.
  const Outcome a = batch({"--dir", data(), "--lake", "1", "--seed", "4294967295"});
  const Outcome b = batch({"--dir", data(), "--lake", "1", "--seed", "4294967295"});
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  // Falling levels are written rising: the last row of the block comes first.
  EXPECT_NE(a.out.find(kHeader + data_line(1, 441, "59.00", "1.00")), std::string::npos);
  EXPECT_NE(a.out.find(data_line(20, 500, "0.00", "1.00")), std::string::npos);
}

TEST_F(Batch, TheSampleDataGivesTheReportsOnFile) {
  // Lake 1 falls and is padded (written rising, with the note); lake 2 has
  // exactly twenty rows: neither depends on the seed. Lake 4 has 160 rows,
  // of which the generator seeded with 12345 picks the 140 to remove.
  struct Case {
    const char* lake;
    const char* seed;  // null: seeded from the clock
    const char* fixture;
  };
  for (const Case& c : {Case{"1", nullptr, "alder-report.txt"}, Case{"2", nullptr, "birchwater-report.txt"},
                        Case{"4", "12345", "dunmore-seed-12345-report.txt"}}) {
    SCOPED_TRACE(c.fixture);
    std::vector<std::string> args = {"--dir", LAKEREPORT_EXAMPLES, "--lake", c.lake};
    // Without --seed the option is left out entirely, so a report that did depend on the seed
    // would differ from its fixture from run to run.
    if (c.seed != nullptr) args.insert(args.end(), {"--seed", c.seed});
    const Outcome r = batch(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, read_file(fs::path(LAKEREPORT_FIXTURES) / c.fixture));
  }
}

TEST_F(Batch, UsageErrorsExitWith2) {
  // The cases cover no arguments at all, numbers out of range, options that exclude or require
  // each other, a stray word and an unknown option. All are refused while the arguments are read,
  // so the data folder is not given.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--lake", "0"},
      {"--lake", ""},
      {"--lake", "1", "--all", "--out-dir", "x"},
      {"--all"},
      {"--lake", "1", "--out-dir", "x"},
      {"--all", "--out-dir", "x", "--out", "y"},
      {"--lake", "1", "--seed", "4294967296"},
      {"--lake", "1", "--seed", "-1"},
      {"--lake", "1", "extra"},
      {"--colour"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    const Outcome r = batch(args);
    // Status 2 sets a wrong command line apart from a run that failed on its data, which gives 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Batch, ABadNumberIsRefusedInOneLineThatSaysWhatIsAccepted) {
  const std::string lake = "lakereport-batch: --lake: \"";
  const std::string lake_range = "\" is not a lake number from 1 to 100\n";
  const std::string seed = "lakereport-batch: --seed: \"";
  const std::string seed_range = "\" is not a seed from 0 to 4294967295\n";
  // Some values are chosen to catch wrapping: 18446744073709551617 is 2^64 + 1 and would become
  // lake 1 in 64 bits, and 4294967296 is 2^32 and would become seed 0 in 32 bits. "1e3" must be
  // refused as a whole rather than read as 1.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--lake", "0"}, lake + "0" + lake_range},
      {{"--lake", "000"}, lake + "000" + lake_range},
      {{"--lake", "101"}, lake + "101" + lake_range},
      {{"--lake", ""}, lake + lake_range},
      {{"--lake", "18446744073709551617"}, lake + "18446744073709551617" + lake_range},
      {{"--lake", "1", "--seed", "4294967296"}, seed + "4294967296" + seed_range},
      {{"--lake", "1", "--seed", "-1"}, seed + "-1" + seed_range},
      {{"--lake", "1", "--seed", "1e3"}, seed + "1e3" + seed_range},
  };
  for (const auto& [args, line] : cases) {
    // The trace shows the last two arguments, so each case needs at least two and must end with
    // the faulty option and its value.
    SCOPED_TRACE(args[args.size() - 2] + " " + args.back());
    const Outcome r = batch(args);
    EXPECT_EQ(r.status, 2);
    // Only the first line is compared, with its LF, since the usage text may follow. If there were
    // no LF, find() would give npos, npos + 1 is 0, and the empty string would fail the
    // comparison.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), line);
  }
}

TEST_F(Batch, NumbersWithLeadingZerosAreDecimal) {
  std::string lakes;
  std::string dat;
  // Ten lakes with forty rows each, so that lake 10 exists and can be told from lake 8 by its
  // name.
  for (int n = 1; n <= 10; ++n) {
    lakes += "Lake" + std::to_string(n) + "\r\n";
    dat += "****\r\n";
    for (int i = 0; i < 40; ++i) dat += std::to_string(n * 1000 - i) + " " + std::to_string(i) + " 1\r\n";
    dat += "-1 0 0\r\n";
  }
  write_file(dir_ / "data" / "lakes.lst", lakes);
  write_file(dir_ / "data" / "lake.dat", dat);
  // Read as octal, "010" would select lake 8 and "08" would not be a number at all.
  for (const auto& [number, name] : {std::pair{"010", "Lake10"}, std::pair{"08", "Lake8"}, std::pair{"0001", "Lake1"}}) {
    SCOPED_TRACE(number);
    const Outcome r = batch({"--dir", data(), "--lake", number, "--seed", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Forty rows need no padding, so the name line carries no note and its CR comes right after
    // the name.
    EXPECT_EQ(r.out.substr(0, r.out.find('\r')), std::string("name of reservoire  ") + name);
  }
  // Twenty of forty rows are removed at random: the seed decides which.
  const Outcome ten = batch({"--dir", data(), "--lake", "1", "--seed", "10"});
  // Seed 8 is what "010" would mean in octal. The check that the reports for 10 and 8 differ is
  // needed, or the comparison of "010" with 10 would prove nothing.
  const Outcome eight = batch({"--dir", data(), "--lake", "1", "--seed", "8"});
  const Outcome zero_ten = batch({"--dir", data(), "--lake", "1", "--seed", "010"});
  ASSERT_EQ(zero_ten.status, 0) << zero_ten.err;
  EXPECT_NE(ten.out, eight.out);
  EXPECT_EQ(zero_ten.out, ten.out);
  EXPECT_EQ(batch({"--dir", data(), "--lake", "1", "--seed", "0"}).out,
            batch({"--dir", data(), "--lake", "1", "--seed", "000"}).out);
}

TEST_F(Batch, HelpAndVersion) {
  const Outcome help = batch({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind() with position 0 can match only at the very start, so a result of 0 means that the text
  // begins with this string.
  EXPECT_EQ(help.out.rfind("Usage:\n  lakereport-batch [--dir DIR] --lake N", 0), 0U) << help.out;
  // The search starts at index 1 to pass over the "Usage" already found at 0.
  EXPECT_EQ(help.out.find("Usage", 1), std::string::npos) << "the usage is printed once";
  for (const char* part : {"--lake N", "--all", "--out-dir DIR", "lakes.lst", "lake.dat", "Exit status"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  const Outcome version = batch({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("lakereport-batch ", 0), 0U);
}

TEST_F(Batch, PlotWritesAPictureBesideTheReport) {
  // Each picture format is recognised by the first bytes of its file, which shows that the
  // extension of the --plot path really chose the format.
  for (const auto& [extension, start] : {std::pair{".svg", "<?xml"}, std::pair{".png", "\x89PNG"},
                                         std::pair{".pdf", "%PDF-"}}) {
    SCOPED_TRACE(extension);
    const fs::path out = dir_ / "south.txt";
    const fs::path picture = dir_ / (std::string("south") + extension);
    const Outcome r =
        batch({"--dir", data(), "--lake", "2", "--out", out.string(), "--plot", picture.string(), "--quiet"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Asking for a picture must not change the text of the report.
    EXPECT_EQ(read_file(out), south_report());
    EXPECT_EQ(read_file(picture).rfind(start, 0), 0U);
  }
}

TEST_F(Batch, AllWritesEachLakesPictureAsItsOwnRunWould) {
  const fs::path reports = dir_ / "reports";
  const Outcome all = batch({"--dir", data(), "--all", "--seed", "1", "--out-dir", reports.string(), "--plot-format", "svg"});
  EXPECT_EQ(all.status, 1);  // lake 3 fails: no report and no picture
  EXPECT_TRUE(fs::exists(reports / "lake-001.svg"));
  EXPECT_FALSE(fs::exists(reports / "lake-003.svg"));
  EXPECT_FALSE(fs::exists(reports / "lake-003.txt"));
  // The second picture of a run has the same bytes as a run of its own.
  const fs::path alone = dir_ / "alone.svg";
  // The report goes to /dev/null because only the picture is compared here; the seed is the same
  // as in the run over all lakes.
  const Outcome one = batch({"--dir", data(), "--lake", "2", "--seed", "1", "--out", "/dev/null", "--plot", alone.string()});
  EXPECT_EQ(one.status, 0) << one.err;
  // Comparing bytes catches anything carried over from the first picture of a run, such as a
  // running counter used in element names, and anything that varies by time.
  EXPECT_EQ(read_file(reports / "lake-002.svg"), read_file(alone));
  EXPECT_EQ(read_file(reports / "lake-002.txt"), south_report());
}

// The drawing code is a module loaded only for a picture: a program without
// it still writes reports, and a picture asked of it fails its lake, naming
// the module.
TEST_F(Batch, WithoutThePictureModuleOnlyAPictureFails) {
  // Only the executable is copied. It looks for the module in a folder beside itself, so the copy
  // in "bin" finds none.
  fs::create_directory(dir_ / "bin");
  const fs::path program = dir_ / "bin" / "lakereport-batch";
  fs::copy_file(LAKEREPORT_BATCH, program);
  // The first run asks for no picture and has to succeed, which shows that the module is not
  // needed at start-up.
  const Outcome report = run_batch({"--dir", data(), "--lake", "2"}, dir_.path(), {}, false, program);
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(report.out, south_report());
  const fs::path picture = dir_ / "south.svg";
  const Outcome r =
      run_batch({"--dir", data(), "--lake", "2", "--plot", picture.string()}, dir_.path(), {}, false, program);
  EXPECT_EQ(r.status, 1);
  // The report could have been produced, but it is held back when the picture fails, so a lake
  // gives both or neither.
  EXPECT_EQ(r.out, "");
  // The message names the full path tried, followed by the dynamic loader's own reason.
  EXPECT_EQ(r.err, "lakereport-batch: cannot draw the picture: " + (dir_ / "bin").string() + "/" +
                       LAKEREPORT_PLOT_MODULE_DIR + "/lakereport-plot.so: cannot open shared object file: No such file "
                       "or directory.\n");
  EXPECT_FALSE(fs::exists(picture));
}

TEST_F(Batch, APictureThatCannotBeWrittenFailsItsLake) {
  // The parent folder of the picture does not exist.
  const fs::path picture = dir_ / "missing" / "south.svg";
  const Outcome r = batch({"--dir", data(), "--lake", "2", "--plot", picture.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");  // nor is the report written
  EXPECT_EQ(r.err, picture.string() + ": cannot write \"" + picture.string() + "\": the folder \"" +
                       (dir_ / "missing").string() + "\" does not exist.\n");
  // Unlike the folder given to --out-dir, the one in a --plot path is not created by the command.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(Batch, PictureUsageErrorsExitWith2) {
  // A --plot path needs a supported extension, and "svg" alone has none. --plot serves a single
  // lake and --plot-format a run over all lakes, so each is refused with the other kind of run.
  const std::vector<std::vector<std::string>> cases = {
      {"--lake", "1", "--plot", "x.gif"},
      {"--lake", "1", "--plot", "svg"},
      {"--all", "--out-dir", "x", "--plot", "x.svg"},
      {"--lake", "1", "--plot-format", "svg"},
      {"--all", "--out-dir", "x", "--plot-format", "gif"},
  };
  for (const auto& args : cases) {
    // args[2] requires at least three arguments in each case; it and the last one together tell
    // the cases apart.
    SCOPED_TRACE(args[2] + " " + args.back());
    const Outcome r = batch(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
  }
}

}  // namespace
