// Running part of a test as an unprivileged user. Permission bits do not
// stop root, and the tests run as root in CI, so a test of what a user who
// may not write something sees does that part in a child process that has
// given up root first.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "support/child_process.h"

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
  return run_in_child("unprivileged child", [&]() -> std::string {
    if (::geteuid() == 0 && !give_up_root())
      return std::string("unprivileged child: cannot give up root: ") + std::strerror(errno);
    if (::geteuid() == 0) return "unprivileged child: still root";
    return body();
  });
}

}  // namespace lakereport::testing
