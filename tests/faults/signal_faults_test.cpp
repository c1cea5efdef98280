// Signals and broken pipes while a report (or a report and its picture) is
// written, with real processes.
// A child writes a report and is held in the sync of its file or in a rename
// (seams that wait on a pipe) while the signal is sent, so nothing hangs on timing.
// Afterwards no temporary file and no half report is left, and the child
// ended as the signal says. A reader of the report that goes away is a
// write error of that report, and the command goes on with the next lake.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/report_files/output_files.h"
#include "core/report_files/report_file.h"
#include "core/report_files/report_replace.h"
#include "core/report_files/temp_names.h"
#include "faults/report_fixture.h"

namespace lakereport::faults {
namespace {

const std::string kNewReport = "name of reservoire  New\r\nthe whole new report\r\n";

// The seams of the child: each sync of a file and each rename tells the
// parent its step ('s', 'r'), then waits for a byte of the parent or for the
// parent's end of the pipe to close.
int g_steps = -1;
int g_release = -1;

void take_step(char step) {
  char ignored;
  if (::write(g_steps, &step, 1) == 1)
    while (::read(g_release, &ignored, 1) < 0 && errno == EINTR) {
    }
}

int stepping_sync(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) take_step('s');
  return ::fsync(fd);
}

int stepping_rename(const char* from, const char* to) {
  take_step('r');
  return ::rename(from, to);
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

// A child process that runs `write` (exit status 0, or 3 when it throws)
// with the stepping seams, with unnamed or named temporary files.
class SteppedWriter {
 public:
  SteppedWriter(const std::function<void()>& write, bool unnamed) {
    // The release is a socket, so that a byte sent to a child that has
    // ended is no SIGPIPE of the test.
    int steps[2], release[2];
    if (::pipe(steps) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, release) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(steps[0]);
      ::close(release[1]);
      g_steps = steps[1];
      g_release = release[0];
      report_write_seams().sync = stepping_sync;
      report_write_seams().rename = stepping_rename;
      report_write_seams().unnamed_temp_files = unnamed;
      try {
        write();
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    ::close(steps[1]);
    ::close(release[0]);
    steps_ = steps[0];
    release_ = release[1];
  }
  ~SteppedWriter() { finish(); }

  /// Waits for the child's next step: false when it has no more.
  bool step() {
    char c;
    return steps_ >= 0 && ::read(steps_, &c, 1) == 1;
  }
  /// Lets the child go on from the step it is held at.
  void go() {
    const char c = 'g';
    if (::send(release_, &c, 1, MSG_NOSIGNAL) != 1) {
      // The child has ended.
    }
  }
  void signal(int sig) { ::kill(child_, sig); }
  /// Lets the child go on to its end, held no more, and waits for it.
  Ended finish() {
    Ended ended;
    if (child_ <= 0) return ended;
    ::close(release_);
    ::close(steps_);
    int wstatus = 0;
    ::waitpid(child_, &wstatus, 0);
    child_ = -1;
    if (WIFSIGNALED(wstatus)) ended.signal = WTERMSIG(wstatus);
    if (WIFEXITED(wstatus)) ended.status = WEXITSTATUS(wstatus);
    return ended;
  }

 private:
  pid_t child_ = -1;
  int steps_ = -1;
  int release_ = -1;
};

// Writes kNewReport to `target` in a child process and sends it `sig` while
// the report's file is being synced.
Ended write_and_signal(const fs::path& target, int sig, bool unnamed) {
  SteppedWriter writer([&] { write_report_file(target.string(), kNewReport); }, unnamed);
  if (writer.step()) writer.signal(sig);
  return writer.finish();
}

TEST_F(ReportFaults, ASignalWhileTheReportIsWrittenLeavesNoTemporaryFileNorHalfReport) {
  struct Case {
    int sig;
    bool unnamed;  // the temporary file is made without a name
  };
  const Case cases[] = {
      {SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGKILL, true}, {SIGUSR1, true}, {SIGALRM, true},
      {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false},  // a name can only be removed by a process that lives
      {SIGUSR2, false}, {SIGALRM, false}, {SIGPROF, false},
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

// Writes `bytes` to each of `files` as one set in a child process, with
// unnamed or named temporary files, and sends it `sig` when it comes to
// step `step` (0 is the first): the steps are the sync of each temporary
// file, then the rename of each. Returns how the child ended; `steps` is
// how many steps it took.
Ended write_set_and_signal(const std::vector<fs::path>& files, const std::vector<std::string>& bytes, int sig,
                           int step, bool unnamed, int* steps = nullptr) {
  SteppedWriter writer(
      [&] {
        OutputFiles set({});
        for (const fs::path& file : files) set.add(file.string(), "report");
        set.write(std::vector<std::string_view>(bytes.begin(), bytes.end()));
      },
      unnamed);
  int taken = 0;
  for (; writer.step(); ++taken) {
    if (taken == step) writer.signal(sig);
    writer.go();
  }
  if (steps != nullptr) *steps = taken;
  return writer.finish();
}

// A report and its picture are one set: a signal before the first rename
// leaves the old pair, one at a rename lets the set finish as the new pair.
TEST_F(ReportFaults, ASignalAtAnyStepOfAPairLeavesTheOldPairOrTheNewPair) {
  const fs::path picture = out_dir() / "north.svg";
  const std::vector<fs::path> files = {report(), picture};
  const std::vector<std::string> old_pair = {kOldReport, "<svg>an earlier picture</svg>"};
  const std::vector<std::string> new_pair = {kNewReport, "<svg>the new picture</svg>"};
  const bool unnamed_work = unnamed_files_work(out_dir());
  struct Case {
    const char* step;
    int at;
    bool finished;  // the new pair is there
  };
  const Case cases[] = {
      {"the sync of the report", 0, false},
      {"the sync of the picture", 1, false},
      {"the rename of the report", 2, true},
      {"the rename of the picture", 3, true},
  };
  for (const bool unnamed : {true, false}) {
    if (unnamed && !unnamed_work) continue;
    for (const int sig : {SIGINT, SIGTERM, SIGUSR1, SIGALRM}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(sig)) + " at " + c.step + (unnamed ? ", unnamed" : ", named"));
        for (std::size_t i = 0; i < files.size(); ++i) write_file(files[i], old_pair[i]);
        int steps = 0;
        const Ended ended = write_set_and_signal(files, new_pair, sig, c.at, unnamed, &steps);
        EXPECT_EQ(ended.signal, sig) << "exit status " << ended.status;
        EXPECT_EQ(steps, c.finished ? 4 : c.at + 1);
        const std::vector<std::string>& expected = c.finished ? new_pair : old_pair;
        EXPECT_EQ(read_file(report()), expected[0]);
        EXPECT_EQ(read_file(picture), expected[1]);
        EXPECT_EQ(names_in(out_dir()), (std::vector<std::string>{"north.svg", "report.txt"}));
      }
    }
  }
  // Without a signal: the new pair, after the same four steps.
  int steps = 0;
  const Ended ended = write_set_and_signal(files, new_pair, 0, -1, unnamed_work, &steps);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(read_file(picture), new_pair[1]);
}

// SIGKILL between the naming of a temporary file and its rename leaves the
// file; the next run that writes into the folder removes it, and keeps the
// temporary file of a run that is still alive.
TEST_F(ReportFaults, ATemporaryFileOfAKilledRunIsRemovedByTheNextRun) {
  // A run that lives, held in the sync of its named temporary file.
  const fs::path other = out_dir() / "other.txt";
  SteppedWriter alive([&] { write_report_file(other.string(), kNewReport); }, false);
  ASSERT_TRUE(alive.step());
  std::vector<std::string> names = names_in(out_dir());
  ASSERT_EQ(names.size(), 1u);
  const std::string living = names[0];

  // A run killed after it named its temporary file, before the rename.
  write_file(report(), kOldReport);
  const Ended killed = write_set_and_signal({report()}, {kNewReport}, SIGKILL, 1, true);
  EXPECT_EQ(killed.signal, SIGKILL);
  names = names_in(out_dir());
  ASSERT_EQ(names.size(), 3u) << "the killed run keeps the living run's file";
  const std::string left = names[0] == living ? names[1] : names[0];
  EXPECT_TRUE(left.starts_with(".lakereport-") && left.ends_with(".tmp")) << left;
  EXPECT_EQ(read_file(report()), kOldReport);

  const Outcome next = create(out_dir() / "next.txt");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(names_in(out_dir()), (std::vector<std::string>{living, "next.txt", "report.txt"}));

  const Ended ended = alive.finish();
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(names_in(out_dir()), (std::vector<std::string>{"next.txt", "other.txt", "report.txt"}));
  EXPECT_EQ(read_file(other), kNewReport);
}

// In a mount namespace of its own: the machine's id hidden, as on a system
// without systemd or D-Bus (a container, a chroot); kCannotSetUp where that
// cannot be made.
int hide_machine_id() {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return kCannotSetUp;
  for (const char* id : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
    if (::access(id, F_OK) == 0 && ::mount("/dev/null", id, nullptr, MS_BIND, nullptr) != 0) return kCannotSetUp;
  return 0;
}

// A child without the machine's id that writes the name of a temporary
// file of its own to `out` and waits until `release` is closed.
pid_t temp_name_without_machine_id(int out, int release) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // No other copy of a pipe's end: the release comes when the test closes its own.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != out && fd != release) ::close(fd);
  if (hide_machine_id() != 0) ::_exit(kCannotSetUp);
  const std::string name = temp_file_name("");
  if (::write(out, name.data(), name.size()) != static_cast<ssize_t>(name.size())) ::_exit(1);
  ::close(out);
  char c;
  while (::read(release, &c, 1) > 0) {
  }
  ::_exit(0);
}

// Where the system has no machine id, a later run still removes the
// temporary file of an ended run of this boot, and keeps a living run's.
TEST_F(ReportFaults, WithoutAMachineIdTheFilesOfEndedRunsAreStillRemoved) {
  std::string names[2];  // of a run that ends, of one that lives on
  pid_t runs[2];
  int releases[2];
  for (int i = 0; i < 2; ++i) {
    int name_pipe[2], release[2];
    ASSERT_EQ(::pipe(name_pipe), 0);
    ASSERT_EQ(::pipe(release), 0);
    runs[i] = temp_name_without_machine_id(name_pipe[1], release[0]);
    ::close(name_pipe[1]);
    ::close(release[0]);
    releases[i] = release[1];
    char buffer[256];
    for (ssize_t n; (n = ::read(name_pipe[0], buffer, sizeof buffer)) > 0;)
      names[i].append(buffer, static_cast<std::size_t>(n));
    ::close(name_pipe[0]);
  }
  ::close(releases[0]);
  int status = 0;
  ::waitpid(runs[0], &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotSetUp) {
    ::close(releases[1]);
    ::waitpid(runs[1], nullptr, 0);
    GTEST_SKIP() << "no mount namespace may be made here";
  }
  for (const std::string& name : names) {
    ASSERT_TRUE(name.starts_with(".lakereport-")) << name;
    write_file(out_dir() / name, "left behind");
  }
  ChildSetup setup;
  setup.before_exec = hide_machine_id;
  const Outcome next = create(out_dir() / "next.txt", setup);
  ::close(releases[1]);
  ::waitpid(runs[1], nullptr, 0);
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(names_in(out_dir()), (std::vector<std::string>{names[1], "next.txt"}));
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
  EXPECT_EQ(all.err, first.string() + ": cannot write \"" + first.string() +
                     "\": the program reading it has stopped.\nlakereport-batch: lake 1 \"North\" skipped\n"
                     "lakereport-batch: 1 of 2 reports written to " + out_dir().string() +
                     "; failed: lake 1 \"North\"\n");
  EXPECT_GT(read_file(second).size(), 900u);

  // Standard output that nobody reads: the report, the findings, the help
  // and the version each say so, and no SIGPIPE ends the command.
  const std::string dir = data_dir().string();
  const struct {
    std::vector<std::string> args;
    std::string said;
  } unread[] = {
      {args_for("-"), "/dev/stdout: cannot write \"/dev/stdout\": the program reading it has stopped.\n"},
      {{"--dir", dir, "--check"}, "lakereport-batch: cannot write the findings: the program reading it has stopped\n"},
      {{"--dir", dir, "--check", "--format", "json", "--lake", "1"},
       "lakereport-batch: cannot write the findings: the program reading it has stopped\n"},
      {{"--help"}, "lakereport-batch: cannot write the help: the program reading it has stopped\n"},
      {{"--version"}, "lakereport-batch: cannot write the version: the program reading it has stopped\n"},
  };
  for (const auto& c : unread) {
    SCOPED_TRACE(c.args.back());
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::close(pipe[0]);
    ChildSetup setup;
    setup.output_fd = pipe[1];
    const Outcome one = run_batch(c.args, scratch_.path(), setup);
    ::close(pipe[1]);
    EXPECT_EQ(one.signal, 0);
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.err, c.said);
  }
}

// Two ends of a pipe, a terminal or a socket, the command's end in
// non-blocking mode and holding little; -1 where this kind cannot be made.
struct NonBlockingOutput {
  const char* kind;
  int command_end = -1;
  int reader_end = -1;
};

NonBlockingOutput non_blocking_output(const char* kind) {
  NonBlockingOutput ends{kind};
  int pair[2] = {-1, -1};
  if (std::string_view(kind) == "pipe") {
    if (::pipe2(pair, O_CLOEXEC) != 0) return ends;
    ::fcntl(pair[1], F_SETPIPE_SZ, 4096);
    ends.command_end = pair[1];
    ends.reader_end = pair[0];
  } else if (std::string_view(kind) == "terminal") {
    struct termios raw {};
    ::cfmakeraw(&raw);
    if (::openpty(&pair[0], &pair[1], nullptr, &raw, nullptr) != 0) return ends;
    ends.command_end = pair[1];
    ends.reader_end = pair[0];
  } else {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return ends;
    const int size = 4096;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ends.command_end = pair[0];
    ends.reader_end = pair[1];
  }
  ::fcntl(ends.command_end, F_SETFL, ::fcntl(ends.command_end, F_GETFL) | O_NONBLOCK);
  return ends;
}

// The command's standard output handed over in non-blocking mode, as a
// parent whose own output it is may have left it, read only after it has
// long been full: every finding arrives, and the description shared with
// the parent is in non-blocking mode again when the command has ended.
class NonBlockingOutputFaults : public ReportFaults, public ::testing::WithParamInterface<const char*> {};

TEST_P(NonBlockingOutputFaults, AStandardOutputHandedOverInNonBlockingModeIsWaitedForLikeAnyPipe) {
  const char* kind = GetParam();
  // A block of equal levels: a warning a row, far more findings than the
  // output holds.
  const fs::path dir = scratch_ / "long";
  fs::create_directory(dir);
  std::string dat = "**** Long\r\n";
  for (int i = 0; i < 3000; ++i) dat += "100 5.0 1.0\r\n";
  write_file(dir / "lakes.lst", "Long\r\n");
  write_file(dir / "lake.dat", dat + "-1 0 0\r\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--dir", dir.string(), "--check"},
                                               {"--dir", dir.string(), "--check", "--format", "json"}}) {
    SCOPED_TRACE(args.back());
    const Outcome into_file = run_batch(args, scratch_.path());
    ASSERT_GT(into_file.out.size(), 64u * 1024);
    const NonBlockingOutput ends = non_blocking_output(kind);
    if (ends.command_end < 0) GTEST_SKIP() << "no " << kind << " can be made here";
    ChildSetup setup;
    setup.output_fd = ends.command_end;
    const pid_t pid = start_batch(args, scratch_.path(), setup);
    ASSERT_GT(pid, 0);
    ::usleep(300 * 1000);
    // Read until the command has ended and nothing more comes; the
    // parent's end stays open to be asked for its mode.
    std::string read;
    char buffer[4096];
    for (;;) {
      struct pollfd ready {ends.reader_end, POLLIN, 0};
      if (::poll(&ready, 1, 200) > 0) {
        const ssize_t n = ::read(ends.reader_end, buffer, sizeof buffer);
        if (n > 0) read.append(buffer, static_cast<std::size_t>(n));
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
      }
      siginfo_t info {};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
        break;
    }
    const Outcome through = finish_batch(pid, scratch_.path(), setup);
    EXPECT_NE(::fcntl(ends.command_end, F_GETFL) & O_NONBLOCK, 0);
    ::close(ends.command_end);
    ::close(ends.reader_end);
    EXPECT_EQ(through.signal, 0);
    EXPECT_EQ(through.status, into_file.status);
    EXPECT_EQ(through.err, into_file.err);
    EXPECT_TRUE(read == into_file.out) << read.size() << " of " << into_file.out.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NonBlockingOutputFaults, ::testing::Values("pipe", "terminal", "socket"),
                         [](const ::testing::TestParamInfo<const char*>& kind) { return std::string(kind.param); });

}  // namespace
}  // namespace lakereport::faults
