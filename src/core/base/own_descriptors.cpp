#include "core/base/own_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/file_errors.h"
#include "core/base/same_file.h"

namespace lakereport {

namespace {

// The standard descriptors that were closed when the program started, and
// the files of their stand-ins.
bool closed_at_start[3] = {false, false, false};
std::optional<FileIdentity> stand_in[3];

// Descriptors looked at when /proc is not there to list them.
constexpr int kDescriptorsWithoutProc = 1024;

// F_GETFL fails on a closed number, and a read-only descriptor is refused even when it is the same
// file.
bool writable_and_same(int fd, const struct stat& file) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

// The components of `path` without empty ones and ".".
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

int descriptor_number(std::string_view digits) {
  // At most nine digits keep the value within int; the "." and ".." entries of a directory listing
  // give -1 here too.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return -1;
  return std::atoi(std::string(digits).c_str());
}

}  // namespace

int own_descriptor_for(const struct stat& file) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) {
    for (int fd = 0; fd < kDescriptorsWithoutProc; ++fd)
      if (writable_and_same(fd, file)) return fd;
    return -1;
  }
  int found = -1;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const int fd = descriptor_number(entry->d_name);
    // The listing's own descriptor is skipped. Entries may come in any order, so a number above
    // the one already found is passed over to end with the lowest.
    if (fd < 0 || fd == own || (found >= 0 && fd > found)) continue;
    if (writable_and_same(fd, file)) found = fd;
  }
  ::closedir(dir);
  return found;
}

int descriptor_spelled(const std::string& path) {
  if (path.empty() || path.front() != '/') return -1;
  const std::vector<std::string_view> parts = components(path);
  if (parts.size() == 2 && parts[0] == "dev") {
    if (parts[1] == "stdin") return 0;
    if (parts[1] == "stdout") return 1;
    if (parts[1] == "stderr") return 2;
  }
  if (parts.size() == 3 && parts[0] == "dev" && parts[1] == "fd") return descriptor_number(parts[2]);
  if (parts.size() == 4 && parts[0] == "proc" && parts[1] == "self" && parts[2] == "fd")
    return descriptor_number(parts[3]);
  return -1;
}

void hold_closed_descriptor(int fd) {
  if (fd < 0 || fd > 2) return;
  closed_at_start[fd] = true;
  // The lowest free number is the one just found closed.
  int held = -1;
#if defined(MFD_ALLOW_SEALING)
  held = ::memfd_create("lakereport: closed descriptor", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (held >= 0) (void)::fcntl(held, F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
#endif
  if (held < 0) held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  // Another number means that a lower one was free: with 0 and 1 both closed, holding 1 first
  // would get 0. Hence the caller's ascending order.
  if (held >= 0 && held != fd) {
    ::close(held);
    return;
  }
  // /dev/null is everyone's: only a stand-in of its own is known by its file.
  struct stat st {};
  if (held == fd && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) stand_in[fd] = identity_of(st);
}

void hold_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0) hold_closed_descriptor(fd);
  }
}

int closed_descriptor_named(const std::string& path) {
  constexpr int kMaxLinkHops = 40;
  std::string name = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    // A held descriptor looks open to fcntl, so 0 to 2 go by the record made at the start. The
    // spelling is tested before a link is followed, since /dev/stdout and /proc/self/fd/1 are
    // links themselves and the number may be lost behind them.
    if (const int fd = descriptor_spelled(name); fd >= 0 && (fd <= 2 ? closed_at_start[fd] : ::fcntl(fd, F_GETFD) < 0))
      return fd;
    std::string next;
    if (link_target(name, next) != kOk || next.empty()) break;
    name = std::move(next);
  }
  struct stat st {};
  // Unlike the loop, which follows only the last component, stat also resolves links among the
  // folders.
  if (::stat(path.c_str(), &st) != 0) return -1;
  for (int fd = 0; fd <= 2; ++fd)
    if (stand_in[fd] && *stand_in[fd] == identity_of(st)) return fd;
  return -1;
}

std::string closed_descriptor_text(int fd) {
  switch (fd) {
    case 0: return "standard input is closed";
    case 1: return "standard output is closed";
    case 2: return "standard error is closed";
    default: return "descriptor " + std::to_string(fd) + " is not open";
  }
}

}  // namespace lakereport
