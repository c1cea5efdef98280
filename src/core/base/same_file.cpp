#include "core/base/same_file.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/file_errors.h"

namespace lakereport {

namespace {

constexpr int kMaxLinkHops = 40;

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

FileIdentity identity_of(const struct stat& st) { return FileIdentity{st.st_dev, st.st_ino, {}}; }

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
