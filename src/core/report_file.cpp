#include "report_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "textfile.h"

namespace lakereport {

namespace {

constexpr int kMaxLinkHops = 40;
constexpr int kTempNameAttempts = 100;

// Closes the descriptor it owns when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes the descriptor: 0, or the errno of the failure.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    // On Linux the descriptor is released even when close reports EINTR.
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_;
};

std::string folder_of(const std::string& path);

// The folder part of `path` without its final slashes ("/" stays), or ""
// for a bare name.
std::string parent_folder(const std::string& path) {
  std::string folder = folder_of(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Why the report file `path` could not be opened, in words a user can act
// on: the name is a folder, its folder does not exist, or a file stands
// where a folder on the way should be; otherwise the text of the file error
// `code`.
std::string open_failure_reason(const std::string& path, int code) {
  struct stat st {};
  if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "it is a folder";
  const std::string folder = parent_folder(path);
  if (folder.empty()) return error_text(code);
  // From the report's folder towards the root, up to the first name there is.
  for (std::string up = folder;; up = parent_folder(up)) {
    if (up.empty()) return "the folder \"" + folder + "\" does not exist";  // relative, from a folder there is
    if (::stat(up.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return "\"" + up + "\" is not a folder";
      return up == folder ? error_text(code) : "the folder \"" + folder + "\" does not exist";
    }
    if ((errno != ENOENT && errno != ENOTDIR) || up == "/") return error_text(code);
  }
}

[[noreturn]] void fail_to_open(const std::string& path, int code) {
  throw RaisedError("cannot write \"" + path + "\": " + open_failure_reason(path, code), FilePlace{path, 0});
}

[[noreturn]] void fail_to_write(const std::string& path, int err) {
  throw IoError(result_from_errno(err), FilePlace{path, 0});
}

// Writes all of `bytes`: 0, or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The descriptor that `path` names when it names one of the program's own
// open descriptors ("/dev/stdout", "/dev/stderr", "/dev/fd/N",
// "/proc/self/fd/N"); -1 otherwise.
int descriptor_named(const std::string& path) {
  if (path == "/dev/stdout") return ::fcntl(1, F_GETFD) >= 0 ? 1 : -1;
  if (path == "/dev/stderr") return ::fcntl(2, F_GETFD) >= 0 ? 2 : -1;
  for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view digits = std::string_view(path).substr(prefix.size());
    if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string_view::npos) return -1;
    const int fd = std::stoi(std::string(digits));
    return ::fcntl(fd, F_GETFD) >= 0 ? fd : -1;
  }
  return -1;
}

// The folder part of `path` with its final slash, or "" for a bare name.
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links in the last component of `path` until a name that
// is no link, or does not exist yet. Returns the result code.
int follow_links(const std::string& path, std::string& out) {
  std::string name = path;
  std::vector<char> target(PATH_MAX);
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
      if (errno != ENOENT) return result_from_errno(errno);
      out = name;
      return kOk;
    }
    if (!S_ISLNK(st.st_mode)) {
      out = name;
      return kOk;
    }
    const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
    if (n < 0) return result_from_errno(errno);
    if (static_cast<std::size_t>(n) >= target.size()) return result_from_errno(ENAMETOOLONG);
    const std::string link(target.data(), static_cast<std::size_t>(n));
    name = link.starts_with('/') ? link : folder_of(name) + link;
  }
  return result_from_errno(ELOOP);
}

// A name no other file is likely to have, for the temporary file.
std::string temp_file_name(const std::string& folder) {
  static std::uint64_t counter = 0;
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = (static_cast<std::uint64_t>(now.tv_sec) << 30) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                    (static_cast<std::uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ULL);
  // splitmix64 finaliser
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  x ^= x >> 31;
  constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = folder + ".lakereport-";
  for (int i = 0; i < 10; ++i, x /= 36) name += kAlphabet[x % 36];
  return name + ".tmp";
}

// Creates a new temporary file in `folder`, exclusively, with the
// permissions a new file gets there. Returns the result code.
int create_temp_file(const std::string& folder, Descriptor& fd, std::string& name) {
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    name = temp_file_name(folder);
    const int opened = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (opened >= 0) {
      fd.reset(opened);
      return kOk;
    }
    if (errno != EEXIST) return result_from_errno(errno);
  }
  return result_from_errno(EEXIST);
}

// Writes `bytes` to a temporary file beside `name` and renames it to `name`.
// `replaced` is the file now under that name, if any: its owner and
// permissions carry over. `path` is the name the user gave, for errors.
void replace_through_temp_file(const std::string& path, const std::string& name, std::string_view bytes,
                               const struct stat* replaced) {
  Descriptor temp;
  std::string temp_name;
  if (const int code = create_temp_file(folder_of(name), temp, temp_name); code != kOk) fail_to_open(path, code);

  int err = 0;
  if (replaced != nullptr) {
    // The owner carries over where the system allows it; the group and
    // permissions then follow the replaced file.
    if (::fchown(temp.get(), replaced->st_uid, replaced->st_gid) != 0)
      (void)::fchown(temp.get(), static_cast<uid_t>(-1), replaced->st_gid);
    if (::fchmod(temp.get(), replaced->st_mode & 07777) != 0) err = errno;
  }
  if (err == 0) err = write_all(temp.get(), bytes);
  if (err == 0 && ::fsync(temp.get()) != 0) err = errno;
  if (err == 0) err = temp.close();
  if (err == 0 && ::rename(temp_name.c_str(), name.c_str()) != 0) err = errno;
  if (err != 0) {
    temp.reset(-1);
    ::unlink(temp_name.c_str());
    fail_to_write(path, err);
  }
}

}  // namespace

void write_report_file(const std::string& path, std::string_view bytes) {
  if (path.empty() || path.find('\0') != std::string::npos) fail_to_open(path, kInvalidFilename);

  // A descriptor the program was given (standard output, say) is written as
  // it was set up: a report sent to a file with ">>" is appended to it, not
  // put in the file's place.
  if (const int fd = descriptor_named(path); fd >= 0) {
    if (const int err = write_all(fd, bytes); err != 0) fail_to_write(path, err);
    return;
  }

  // Opening without truncating proves that an existing file may be written
  // and changes nothing in it. O_NONBLOCK: a pipe that nobody reads fails at
  // once (ENXIO) instead of keeping the command waiting for a reader.
  Descriptor target(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (target.get() < 0) {
    if (errno != ENOENT) fail_to_open(path, result_from_errno(errno));
    // A new file, possibly the missing target of a symbolic link.
    std::string name;
    if (const int code = follow_links(path, name); code != kOk) fail_to_open(path, code);
    replace_through_temp_file(path, name, bytes, nullptr);
    return;
  }

  struct stat st {};
  if (::fstat(target.get(), &st) != 0) fail_to_open(path, result_from_errno(errno));

  if (!S_ISREG(st.st_mode)) {
    // A device, pipe or terminal takes the bytes as they come, waiting for
    // room as an ordinary write does.
    const int flags = ::fcntl(target.get(), F_GETFL);
    if (flags < 0 || ::fcntl(target.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
      fail_to_open(path, result_from_errno(errno));
    int err = write_all(target.get(), bytes);
    if (err == 0) err = target.close();
    if (err != 0) fail_to_write(path, err);
    return;
  }

  // Others may read the file while the report is written, but not write it;
  // a file that another process holds locked is not ours to replace.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(target.get(), F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES))
    fail_to_open(path, kFileAccessDenied);

  // The name the file really has (links followed), to rename onto.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) fail_to_open(path, result_from_errno(errno));
  const std::string name(resolved);
  std::free(resolved);
  struct stat named {};
  if (::stat(name.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino)
    fail_to_open(path, kFileAccessDenied);  // the name no longer leads to the file opened

  replace_through_temp_file(path, name, bytes, &st);
  // The lock goes with `target` once the new content is in place.
}

}  // namespace lakereport
