#include "core/base/same_file.h"

#include <limits.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "core/base/file_errors.h"

namespace lakereport {

namespace {

constexpr int kMaxLinkHops = 40;

// The `device` of a FileIdentity that is a device file's: no file system has it.
constexpr dev_t kDeviceFiles = static_cast<dev_t>(-1);

// The process's controlling terminal (field 7 of /proc/self/stat, in the
// kernel's encoding of a device number), 0 where it has none.
dev_t controlling_terminal() {
  std::ifstream in("/proc/self/stat");
  std::string stat;
  std::getline(in, stat);
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::size_t at = close + 2;  // field 3, the state
  for (int field = 3; field < 7 && at != std::string::npos; ++field) {
    at = stat.find(' ', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return 0;
  const unsigned long tty = std::strtoul(stat.c_str() + at, nullptr, 10);
  return tty == 0 ? 0 : makedev((tty >> 8) & 0xfff, (tty & 0xff) | ((tty >> 12) & 0xfff00));
}

// `path` split at its last slash: the folder ("." for a bare name, "/" for
// the root) and the last component.
std::pair<std::string, std::string> split_last(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  std::string folder = path.substr(0, slash);
  return {folder.empty() ? "/" : folder, path.substr(slash + 1)};
}

}  // namespace

int link_target(const std::string& name, std::string& next) {
  next.clear();
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT ? kOk : result_from_errno(errno);
  if (!S_ISLNK(st.st_mode)) return kOk;
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
  if (n < 0) return result_from_errno(errno);
  if (static_cast<std::size_t>(n) >= target.size()) return result_from_errno(ENAMETOOLONG);
  const std::string link(target.data(), static_cast<std::size_t>(n));
  const auto slash = name.rfind('/');
  next = link.starts_with('/') || slash == std::string::npos ? link : name.substr(0, slash + 1) + link;
  return kOk;
}

int follow_links(const std::string& path, std::string& out) {
  std::string name = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    std::string next;
    if (const int code = link_target(name, next); code != kOk) return code;
    if (next.empty()) {
      out = name;
      return kOk;
    }
    name = next;
  }
  return result_from_errno(ELOOP);
}

FileIdentity identity_of(const struct stat& st) {
  if (!S_ISCHR(st.st_mode)) return FileIdentity{st.st_dev, st.st_ino, {}};
  dev_t device = st.st_rdev;
  if (device == makedev(5, 0))  // /dev/tty
    if (const dev_t terminal = controlling_terminal(); terminal != 0) device = terminal;
  return FileIdentity{kDeviceFiles, static_cast<ino_t>(device), {}};
}

std::optional<FileIdentity> identity_of(const std::string& path) {
  if (path.empty()) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return identity_of(st);
  if (errno != ENOENT) return std::nullopt;
  std::string name;
  if (follow_links(path, name) != kOk) return std::nullopt;
  // Up from the name to the first folder there is; "." and ".." below it
  // cannot be followed through folders that do not exist, so are kept.
  std::string below;
  for (std::string at = name;;) {
    auto [folder, last] = split_last(at);
    below = below.empty() ? last : last + "/" + below;
    if (::stat(folder.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return std::nullopt;
      return FileIdentity{st.st_dev, st.st_ino, below};
    }
    if (errno != ENOENT || folder == "/" || folder == ".") return std::nullopt;
    at = folder;
  }
}

}  // namespace lakereport
