// Runs lakereport-batch as a process in a chosen working folder, with its
// standard output and standard error collected from files or from a
// pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lakereport::testing {

struct BatchRun {
  explicit BatchRun(std::vector<std::string> arguments = {}) : args(std::move(arguments)) {}
  std::vector<std::string> args;
  /// The program run with `args`: lakereport-batch, or one that runs it.
  std::string program = LAKEREPORT_BATCH;
  /// The working folder; the test's own when empty.
  std::filesystem::path folder;
  /// The working folder is removed once the process is in it.
  bool remove_folder = false;
  /// Standard error (and, with `output_on_terminal`, standard output) is a
  /// pseudo-terminal rather than a file.
  bool error_on_terminal = false;
  bool output_on_terminal = false;
};

struct BatchResult {
  int status = -1;
  std::string out;  // empty when standard output was the terminal
  std::string err;  // everything the terminal received, when it was one
};

/// Whether this machine can open a pseudo-terminal (a chroot without
/// /dev/pts cannot).
inline bool pseudo_terminals_available() {
  int terminal = -1, slave = -1;
  if (::openpty(&terminal, &slave, nullptr, nullptr, nullptr) != 0) return false;
  ::close(terminal);
  ::close(slave);
  return true;
}

/// Runs `run` with files in `scratch` and waits for its end.
inline BatchResult run_batch_process(const BatchRun& run, const std::filesystem::path& scratch) {
  const std::filesystem::path out_file = scratch / "run-stdout.bin";
  const std::filesystem::path err_file = scratch / "run-stderr.bin";
  int terminal = -1, slave = -1;
  // A raw terminal passes the bytes as written: no CR before each LF.
  termios raw{};
  ::cfmakeraw(&raw);
  if (run.error_on_terminal && ::openpty(&terminal, &slave, nullptr, &raw, nullptr) != 0) return {};
  std::vector<std::string> words = {run.program};
  words.insert(words.end(), run.args.begin(), run.args.end());
  const pid_t child = ::fork();
  if (child == 0) {
    if (!run.folder.empty() && ::chdir(run.folder.c_str()) != 0) ::_exit(126);
    if (run.remove_folder && ::rmdir(run.folder.c_str()) != 0) ::_exit(126);
    const int out = run.output_on_terminal ? slave : ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = run.error_on_terminal ? slave : ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (terminal >= 0) ::close(terminal);
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  BatchResult result;
  if (slave >= 0) ::close(slave);
  if (terminal >= 0) {
    // Read until every copy of the terminal's other end is closed.
    char buffer[4096];
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) result.err.append(buffer, static_cast<std::size_t>(n));
    ::close(terminal);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!run.output_on_terminal) result.out = read_file(out_file);
  if (!run.error_on_terminal) result.err = read_file(err_file);
  return result;
}

/// Runs lakereport-batch with --dir `data` and `args`, its files in `scratch`.
inline BatchResult run_batch_on(const std::filesystem::path& data, std::vector<std::string> args,
                                const std::filesystem::path& scratch) {
  args.insert(args.begin(), {"--dir", data.string()});
  return run_batch_process(BatchRun(std::move(args)), scratch);
}

}  // namespace lakereport::testing
