// What the fault tests share: scratch folders, whole-file reads and writes,
// locks held on behalf of "another program", and the batch command run as a
// child process: with a limit on the size of the files it writes, another
// standard output or working directory, as an unprivileged user.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace lakereport::faults {

namespace fs = std::filesystem;

using testing::names_in;
using testing::read_file;
using testing::write_file;

using testing::TempDir;

/// The two kinds of advisory lock: record locks (fcntl, here on the open
/// file description) and flock(2) locks.
enum class LockKind { kRecord, kFlock };

/// An open file description holding a lock on a file, as another program
/// holding the file open would; released when it goes.
class HeldLock {
 public:
  HeldLock(const fs::path& p, short type, LockKind kind = LockKind::kRecord) {
    // Close on exec: the command run is another program, which must not inherit it.
    fd_ = ::open(p.c_str(), (type == F_WRLCK ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + p.string());
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    const bool locked = kind == LockKind::kRecord ? ::fcntl(fd_, F_OFD_SETLK, &lock) == 0
                                                  : ::flock(fd_, (type == F_WRLCK ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    if (!locked) throw std::runtime_error("cannot lock " + p.string());
  }
  ~HeldLock() { release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Outcome {
  int status = -1;  // the exit status; -1 when the command did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  bool hung = false;  // still running after the deadline, and killed
  std::string out;
  std::string err;
};

/// How long a command may take before it is taken for hung: far longer than
/// any of these commands needs, even under the sanitizers.
inline constexpr int kDeadlineSeconds = 120;

/// How the child process is set up before it runs the command.
struct ChildSetup {
  /// The child may write no file beyond that many bytes (RLIMIT_FSIZE), as
  /// under `ulimit -f`: SIGXFSZ keeps its default action, which would end
  /// the command, so the command itself must take a write past the limit as
  /// a failed write (EFBIG), as on a full disk.
  std::optional<rlim_t> file_size_limit;
  /// The child may map no more than that many bytes (RLIMIT_AS, as `ulimit -v`).
  std::optional<rlim_t> address_space_limit;
  /// Standard output is this file, opened for appending as ">>" does; `out`
  /// of the outcome stays empty.
  std::optional<fs::path> append_output;
  /// Standard output is this descriptor of the test (a pipe, say).
  int output_fd = -1;
  /// Standard output is closed.
  bool close_output = false;
  /// The working directory of the command.
  std::optional<fs::path> working_dir;
  /// Runs as testing::kUnprivilegedUser and its group, in no other group,
  /// as a user does where the tests run as root.
  bool unprivileged = false;
  /// Runs in the child before everything else; a result other than 0 ends
  /// the child with that status at once.
  std::function<int()> before_exec;
};

/// The child's status when `before_exec` found it cannot set the child up
/// here (a mount namespace not allowed, say): the test is skipped.
inline constexpr int kCannotSetUp = 77;

/// Starts lakereport-batch with `args` in a child process, standard output
/// and standard error going to files in `scratch`.
inline pid_t start_batch(const std::vector<std::string>& args, const fs::path& scratch, const ChildSetup& setup = {}) {
  const fs::path out_file = setup.append_output.value_or(scratch / "stdout.bin");
  const int out_flags = O_WRONLY | O_CREAT | (setup.append_output ? O_APPEND : O_TRUNC);
  const fs::path err_file = scratch / "stderr.bin";
  // A user without privilege may not reach the build tree (a checkout in a
  // folder of mode 700, say): that command runs from a copy in `scratch`.
  fs::path program = LAKEREPORT_BATCH;
  if (setup.unprivileged) {
    const fs::path copy = scratch / "lakereport-batch";
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms(0755));
    program = copy;
  }
  std::vector<std::string> argv_strings = {program.string()};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Only system calls from here to exec, besides `before_exec`.
  if (setup.before_exec) {
    if (const int status = setup.before_exec(); status != 0) ::_exit(status);
  }
  const int out = setup.output_fd >= 0 ? setup.output_fd : ::open(out_file.c_str(), out_flags, 0644);
  const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
  if (setup.close_output) ::close(1);
  // As a shell starts it: a write to a pipe nobody reads would end it.
  ::signal(SIGPIPE, SIG_DFL);
  if (setup.address_space_limit) {
    const struct rlimit limit {*setup.address_space_limit, *setup.address_space_limit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
  }
  if (setup.file_size_limit) {
    ::signal(SIGXFSZ, SIG_DFL);
    const struct rlimit limit {*setup.file_size_limit, *setup.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  if (setup.working_dir && ::chdir(setup.working_dir->c_str()) != 0) ::_exit(126);
  if (setup.unprivileged && !testing::give_up_root()) ::_exit(126);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

/// Waits for the command started as `pid` and collects what it did.
inline Outcome finish_batch(pid_t pid, const fs::path& scratch, const ChildSetup& setup = {}) {
  Outcome run;
  if (pid < 0) return run;
  int wstatus = 0;
  for (int waited_ms = 0;; waited_ms += 10) {
    const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return run;
    if (waited_ms >= kDeadlineSeconds * 1000 && !run.hung) {
      run.hung = true;
      ::kill(pid, SIGKILL);
    }
    ::usleep(10000);
  }
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
  if (!setup.append_output && setup.output_fd < 0) run.out = read_file(scratch / "stdout.bin");
  run.err = read_file(scratch / "stderr.bin");
  return run;
}

/// Runs lakereport-batch with `args` in a child process set up as `setup`
/// says, and waits for it.
inline Outcome run_batch(const std::vector<std::string>& args, const fs::path& scratch, const ChildSetup& setup) {
  return finish_batch(start_batch(args, scratch, setup), scratch, setup);
}

/// As above, with a file size limit or standard output appended to a file.
inline Outcome run_batch(const std::vector<std::string>& args, const fs::path& scratch,
                         std::optional<rlim_t> file_size_limit = std::nullopt,
                         const std::optional<fs::path>& append_output = std::nullopt) {
  ChildSetup setup;
  setup.file_size_limit = file_size_limit;
  setup.append_output = append_output;
  return run_batch(args, scratch, setup);
}

}  // namespace lakereport::faults
