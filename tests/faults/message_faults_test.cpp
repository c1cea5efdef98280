// Messages that must not mislead: the CR LF hint only where lines ending in
// LF alone cut the block short, the report file named as the user gave it,
// a closed standard output said so, running out of memory named with the
// lake, and no control character of a path or name reaching the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/system/lakereport.h"
#include "faults/report_fixture.h"
#include "support/fake_window.h"
#include "support/memory_folder.h"

namespace lakereport::faults {
namespace {

using lakereport::testing::environment_with;
using lakereport::testing::FakeWindow;
using lakereport::testing::MemoryFolder;

TEST(MessageFaults, TheCrLfHintComesOnlyWhenLinesEndingInLfCutTheBlockShort) {
  const std::string no_end_row =
      "the block of lake 2 in \"lake.dat\" ends without an end row (a row whose level is negative)";
  const std::string hint = "; the lines of \"lake.dat\" must end with CR LF";
  const std::string first = "**** 1\r\n5 1 1\r\n-1 0 0\r\n";
  struct Case {
    const char* what;
    std::string dat;
    bool hinted;
  };
  const Case cases[] = {
      {"CR LF everywhere", first + "**** 2\r\n5 1 1\r\n", false},
      {"a LF behind a Ctrl-Z", first + "**** 2\r\n5 1 1\r\n\x1a" "6 1 1\n-1 0 0\n", false},
      {"a LF in free text of an earlier block", "**** 1\r\n-1 0 0\r\nnote\nmore\r\n**** 2\r\n5 1 1\r\n", false},
      {"LFs among the blanks at the end", first + "**** 2\r\n5 1 1\r\n\n\n", false},
      {"the block's lines end in LF", first + "**** 2\n5 1 1\n-1 0 0\n", true},
      {"its last lines end in LF", first + "**** 2\r\n5 1 1\r\n6 1 1\n-1 0 0\n", true},
      {"LF lines before a Ctrl-Z", first + "**** 2\r\n5 1 1\n-1 0 0\n\x1a", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto folder = std::make_shared<MemoryFolder>();
    folder->files["lake.dat"] = c.dat;
    WorkingData data;
    Environment environment = environment_with(folder);
    FakeWindow window;
    window.item_index = 1;
    run_guarded(window, [&] { ReadLakeBlock(data, environment, window); });
    EXPECT_EQ(window.messages, std::vector<std::string>{no_end_row + (c.hinted ? hint : "")});
  }
}


TEST_F(ReportFaults, TheReportFileIsNamedAsGivenAlsoWithTheNameOfAnInputFile) {
  // In the working directory "lake.dat" is a folder: the report cannot be
  // written there, while the data come from another folder.
  const fs::path work = scratch_ / "work";
  fs::create_directories(work / "lake.dat");
  ChildSetup setup;
  setup.working_dir = work;
  const Outcome r = create("lake.dat", setup);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lake.dat: cannot write \"lake.dat\": it is a folder.\n");
}

TEST_F(ReportFaults, AClosedStandardOutputIsSaidSo) {
  ChildSetup closed;
  closed.close_output = true;
  for (const char* out : {"-", "/dev/stdout", "//dev/./fd/1"}) {
    SCOPED_TRACE(out);
    const Outcome r = create(out, closed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lakereport-batch: cannot write the report: standard output is closed\n");
  }

  // Through a link, as the report, the picture, or a report of --all: the
  // stand-in held on the closed descriptor takes nothing, and old files stay.
  fs::create_symlink("/dev/stdout", scratch_ / "stdout.txt");
  fs::create_symlink("/dev/stdout", scratch_ / "stdout.svg");
  write_file(report(), kOldReport);
  const fs::path run = scratch_ / "run";
  fs::create_directory(run);
  fs::create_symlink("/dev/stdout", run / "lake-002.txt");
  std::vector<std::string> picture = args_for(report());
  picture.insert(picture.end(), {"--plot", (scratch_ / "stdout.svg").string()});
  // Names that no spelling of a descriptor gives away: they lead to the
  // stand-in itself.
  fs::create_symlink("/proc/thread-self/fd/1", scratch_ / "thread.svg");
  fs::create_symlink("/proc/self", scratch_ / "self");
  std::vector<std::string> thread_picture = args_for(report());
  thread_picture.insert(thread_picture.end(), {"--plot", (scratch_ / "thread.svg").string()});
  const struct {
    std::vector<std::string> args;
    std::string named;
  } linked[] = {
      {args_for(scratch_ / "stdout.txt"), (scratch_ / "stdout.txt").string()},
      {picture, (scratch_ / "stdout.svg").string()},
      {{"--dir", data_dir().string(), "--all", "--out-dir", run.string(), "--quiet"}, (run / "lake-002.txt").string()},
      {args_for("/proc/thread-self/fd/1"), "/proc/thread-self/fd/1"},
      {args_for("/dev/fd/../fd/1"), "/dev/fd/../fd/1"},
      {args_for(scratch_ / "self/fd/1"), (scratch_ / "self/fd/1").string()},
      {thread_picture, (scratch_ / "thread.svg").string()},
  };
  for (const auto& c : linked) {
    SCOPED_TRACE(c.named);
    const Outcome r = run_batch(c.args, scratch_.path(), closed);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.named + ": cannot write \"" + c.named + "\": standard output is closed.\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(report()), kOldReport);
  }

  // Another file that takes no bytes is no stand-in.
  const Outcome null = create("/dev/null", closed);
  EXPECT_EQ(null.status, 0) << null.err;

  // Any other descriptor that is not open, by its name or through a link.
  fs::create_symlink("/proc/self/fd/937", scratch_ / "fd937.txt");
  for (const std::string& out : {std::string("/dev/fd/937"), (scratch_ / "fd937.txt").string()}) {
    SCOPED_TRACE(out);
    const Outcome other = create(out);
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err, out + ": cannot write \"" + out + "\": descriptor 937 is not open.\n");
  }
}

// Control characters of paths reach the terminal escaped: an escape
// sequence, a C1 control in UTF-8 and as a single byte. Letters stay.
TEST_F(ReportFaults, ControlCharactersOfPathsReachStandardErrorEscaped) {
  const std::string folder = "x\x1b]0;owned\x07 \xc2\x9b" "2J \x9b \x7f caf\xc3\xa9 caf\xe9";
  const std::string shown = "x\\x1b]0;owned\\x07 \\xc2\\x9b" "2J \\x9b \\x7f caf\xc3\xa9 caf\xe9";
  fs::create_directory(scratch_ / folder);
  const Outcome r = run_batch({"--dir", (scratch_ / folder).string(), "--lake", "1"}, scratch_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, (scratch_ / shown).string() + "/lakes.lst: " + kNoList + "\n");
  const Outcome missing = run_batch({"--dir", (scratch_ / folder / "x").string(), "--lake", "1"}, scratch_.path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "lakereport-batch: " + (scratch_ / shown / "x").string() + ": no such folder\n");
}

// Sees the rows of the block and runs out of memory.
class MemoryRunsOut : public RowObserver {
 public:
  void observe(const Row*, std::size_t) override { throw std::bad_alloc(); }
};

TEST(MessageFaults, RunningOutOfMemoryNamesTheLake) {
  auto folder = std::make_shared<MemoryFolder>();
  folder->files["lakes.lst"] = "North\r\nSouth\r\n";
  folder->files["lake.dat"] = "**** North\r\n-1 0 0\r\n**** South\r\n5 1 1\r\n-1 0 0\r\n";
  WorkingData data;
  Environment environment = environment_with(folder);
  MemoryRunsOut observer;
  environment.row_observer = &observer;
  FakeWindow window;
  FormCreate(data, environment, window);
  window.item_index = 1;
  run_guarded(window, [&] { Button1Click(data, environment, window); });
  EXPECT_EQ(window.error_reports, std::vector<std::string>{"Out of memory for lake 2 (\"South\")"});

  // Elsewhere than in a lake's command, it is said without a lake.
  FakeWindow other;
  run_guarded(other, [] { throw std::bad_alloc(); });
  EXPECT_EQ(other.error_reports, std::vector<std::string>{"Out of memory."});
}

}  // namespace
}  // namespace lakereport::faults
