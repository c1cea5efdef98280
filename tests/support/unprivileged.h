// Running part of a test as an unprivileged user. Permission bits do not
// stop root, and the tests run as root in CI, so a test of what a user who
// may not write something sees does that part in a child process that has
// given up root first.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace lakereport::testing {

/// The user and group the child becomes when the tests run as root:
/// nobody and nogroup.
inline constexpr uid_t kUnprivilegedUser = 65534;
inline constexpr gid_t kUnprivilegedGroup = 65534;

/// Makes the calling process kUnprivilegedUser and kUnprivilegedGroup,
/// without supplementary groups. Only system calls: safe in a child between
/// fork and exec. False on failure.
inline bool give_up_root() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedGroup) == 0 && ::setuid(kUnprivilegedUser) == 0;
}

/// Gives `path` to the unprivileged user when the tests run as root, so
/// that the child may work in it; does nothing otherwise. False on failure.
inline bool hand_to_unprivileged_user(const std::string& path) {
  return ::geteuid() != 0 || ::chown(path.c_str(), kUnprivilegedUser, kUnprivilegedGroup) == 0;
}

/// Runs `body` in a child process and gives back the text it returns.
/// When the tests run as root, the child first becomes kUnprivilegedUser
/// and kUnprivilegedGroup without supplementary groups (so without any
/// privilege); otherwise it runs as the user itself. When the child cannot
/// give up root or ends abnormally, the text says so and begins with
/// "unprivileged child: ". `body` must not use gtest assertions: their
/// failures would stay in the child.
inline std::string run_unprivileged(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "unprivileged child: pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "unprivileged child: fork failed";
  if (child == 0) {
    ::close(fds[0]);
    std::string out;
    if (::geteuid() == 0 && !give_up_root()) {
      out = std::string("unprivileged child: cannot give up root: ") + std::strerror(errno);
    } else if (::geteuid() == 0) {
      out = "unprivileged child: still root";
    } else {
      try {
        out = body();
      } catch (const std::exception& e) {
        out = std::string("unprivileged child: unexpected exception: ") + e.what();
      }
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
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "unprivileged child: ended abnormally";
  return out;
}

}  // namespace lakereport::testing
