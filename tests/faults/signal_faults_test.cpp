// Signals and broken pipes while a report is written, with real processes.
// A child writes a report and is held in the sync of its file (a seam that
// waits on a pipe) while the signal is sent, so nothing hangs on timing.
// Afterwards no temporary file and no half report is left, and the child
// ended as the signal says. A reader of the report that goes away is a
// write error of that report, and the command goes on with the next lake.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/report_file.h"
#include "core/report_replace.h"
#include "faults/report_fixture.h"

namespace lakereport::faults {
namespace {

const std::string kNewReport = "name of reservoire  New\r\nthe whole new report\r\n";

// The seam of the child: tells the parent that a file is being synced, then
// waits until the parent closes its end of the pipe.
int g_syncing = -1;
int g_release = -1;

int held_sync(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const char c = 's';
    if (::write(g_syncing, &c, 1) == 1) {
      char ignored;
      while (::read(g_release, &ignored, 1) < 0 && errno == EINTR) {
      }
    }
  }
  return ::fsync(fd);
}

bool unnamed_files_work(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

struct Ended {
  int signal = 0;
  int status = -1;
};

// Writes kNewReport to `target` in a child process and sends it `sig` while
// the report's file is being synced.
Ended write_and_signal(const fs::path& target, int sig, bool unnamed) {
  int syncing[2], release[2];
  if (::pipe(syncing) != 0 || ::pipe(release) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(syncing[0]);
    ::close(release[1]);
    g_syncing = syncing[1];
    g_release = release[0];
    report_write_seams().sync = held_sync;
    report_write_seams().unnamed_temp_files = unnamed;
    try {
      write_report_file(target.string(), kNewReport);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  ::close(syncing[1]);
  ::close(release[0]);
  char c;
  const bool held = ::read(syncing[0], &c, 1) == 1;
  if (held) ::kill(child, sig);
  ::close(release[1]);
  ::close(syncing[0]);
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  Ended ended;
  if (WIFSIGNALED(wstatus)) ended.signal = WTERMSIG(wstatus);
  if (WIFEXITED(wstatus)) ended.status = WEXITSTATUS(wstatus);
  return ended;
}

TEST_F(ReportFaults, ASignalWhileTheReportIsWrittenLeavesNoTemporaryFileNorHalfReport) {
  struct Case {
    int sig;
    bool unnamed;  // the temporary file is made without a name
  };
  const Case cases[] = {
      {SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGKILL, true},
      {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false},  // a name can only be removed by a process that lives
  };
  const bool unnamed_work = unnamed_files_work(out_dir());
  for (const auto& c : cases) {
    if (c.unnamed && !unnamed_work) continue;
    for (const bool existing : {true, false}) {
      SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.unnamed ? ", unnamed" : ", named") +
                   (existing ? ", over an earlier report" : ", a new file"));
      fs::remove(report());
      if (existing) write_file(report(), kOldReport);
      const Ended ended = write_and_signal(report(), c.sig, c.unnamed);
      EXPECT_EQ(ended.signal, c.sig) << "exit status " << ended.status;
      EXPECT_EQ(names_in(out_dir()), existing ? std::vector<std::string>{"report.txt"} : std::vector<std::string>{});
      if (existing) {
        EXPECT_EQ(read_file(report()), kOldReport);
      }
    }
  }
  if (!unnamed_work) GTEST_SKIP() << "the file system of " << out_dir() << " makes no unnamed files: only named ones tried";
}

// Whether `pid` runs the command (no longer the test before exec) and has
// `file` open.
bool holds_open(pid_t pid, const fs::path& file) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  if (fs::read_symlink(proc / "exe", error) != fs::canonical(LAKEREPORT_BATCH)) return false;
  for (const auto& fd : fs::directory_iterator(proc / "fd", error)) {
    std::error_code ignored;
    if (fs::read_symlink(fd.path(), ignored) == file) return true;
  }
  return false;
}

TEST_F(ReportFaults, AReaderThatGoesAwayIsAWriteErrorOfThatReportAlone) {
  const fs::path first = out_dir() / "lake-001.txt";
  const fs::path second = out_dir() / "lake-002.txt";
  ASSERT_EQ(::mkfifo(first.c_str(), 0600), 0);
  // A reader that reads nothing: the pipe is filled up before the command
  // writes, so the command waits in its write until the reader goes away.
  const int reader = ::open(first.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int filler = ::open(first.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(filler, 0);
  ::fcntl(filler, F_SETPIPE_SZ, 4096);
  const std::string block(4096, 'x');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  ::close(filler);
  const std::vector<std::string> args = {"--dir", data_dir().string(), "--all", "--seed", "1", "--out-dir",
                                         out_dir().string()};
  const pid_t pid = start_batch(args, scratch_.path());
  ASSERT_GT(pid, 0);
  while (!holds_open(pid, first) && ::waitpid(pid, nullptr, WNOHANG) == 0) ::sched_yield();
  ::close(reader);
  const Outcome all = finish_batch(pid, scratch_.path());
  EXPECT_EQ(all.signal, 0);
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(all.err, first.string() + ": I/O error 32.\nlakereport-batch: lake 1 \"North\" skipped\n"
                     "lakereport-batch: 1 of 2 reports written to " + out_dir().string() +
                     "; failed: lake 1 \"North\"\n");
  EXPECT_GT(read_file(second).size(), 900u);

  // Standard output that nobody reads.
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ::close(pipe[0]);
  ChildSetup setup;
  setup.output_fd = pipe[1];
  const Outcome one = create("-", setup);
  ::close(pipe[1]);
  EXPECT_EQ(one.signal, 0);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "/dev/stdout: I/O error 32.\n");
}

}  // namespace
}  // namespace lakereport::faults
