#include "core/base/own_descriptors.h"

#include <dirent.h>
#include <fcntl.h>

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/file_errors.h"
#include "core/base/same_file.h"

namespace lakereport {

namespace {

// The standard descriptors that were closed when the program started.
bool closed_at_start[3] = {false, false, false};

// Descriptors looked at when /proc is not there to list them.
constexpr int kDescriptorsWithoutProc = 1024;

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

void note_closed_at_start(int fd) {
  if (fd >= 0 && fd <= 2) closed_at_start[fd] = true;
}

int closed_descriptor_named(const std::string& path) {
  constexpr int kMaxLinkHops = 40;
  std::string name = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    if (const int fd = descriptor_spelled(name); fd >= 0 && (fd <= 2 ? closed_at_start[fd] : ::fcntl(fd, F_GETFD) < 0))
      return fd;
    std::string next;
    if (link_target(name, next) != kOk || next.empty()) return -1;
    name = std::move(next);
  }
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
