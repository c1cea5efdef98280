// Running part of a test in a child process: for what the test process must
// not do to itself (give up root, limit the size of its files).
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace lakereport::testing {

/// Runs `body` in a forked child process and gives back the text it
/// returns. When the pipe or the fork fails, `body` throws or the child ends
/// abnormally, the text says so and begins with `name` and ": ". `body` must
/// not use gtest assertions: their failures would stay in the child.
inline std::string run_in_child(const std::string& name, const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return name + ": pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return name + ": fork failed";
  if (child == 0) {
    ::close(fds[0]);
    std::string out;
    try {
      out = body();
    } catch (const std::exception& e) {
      out = name + ": unexpected exception: " + e.what();
    }
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += name + ": ended abnormally";
  return out;
}

}  // namespace lakereport::testing
