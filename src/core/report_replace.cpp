#include "core/report_replace.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/report_interrupts.h"
#include "core/textfile.h"

namespace lakereport {

namespace {

constexpr int kTempNameAttempts = 100;

// The folder part of `name` with its final slash, or "" for a bare name.
std::string folder_of(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string folder_to_open(const std::string& name) {
  const std::string folder = folder_of(name);
  return folder.empty() ? "." : folder;
}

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

// The temporary file of one replacement: without a name until it is
// complete where the file system allows it, so that not even SIGKILL can
// leave it behind; removed again unless it has been given the final name.
class TempFile {
 public:
  explicit TempFile(const std::string& name) : name_(name), folder_(folder_of(name)) {}
  ~TempFile() { discard(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates the file: 0, or the errno of the failure.
  int create() {
    if (report_write_seams().unnamed_temp_files && ::access("/proc/self/fd", X_OK) == 0) {
      const int fd = ::open(folder_to_open(name_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_.reset(fd);
        return 0;
      }
      // File systems without unnamed files say so in several ways.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    }
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
      temp_name_ = temp_file_name(folder_);
      const int fd = ::open(temp_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd >= 0) {
        fd_.reset(fd);
        return 0;
      }
      temp_name_.clear();
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  int fd() const { return fd_.get(); }

  // Gives the complete file the final name: 0, or the errno of the failure
  // (of the rename when `name_` exists).
  int give_name() {
    if (temp_name_.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
      // A new name is linked at once; over an existing one, the file needs a
      // name of its own to be renamed from.
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
      if (errno != EEXIST) return errno;
      for (int attempt = 0;; ++attempt) {
        if (attempt == kTempNameAttempts) return EEXIST;
        const std::string temp = temp_file_name(folder_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          temp_name_ = temp;
          break;
        }
        if (errno != EEXIST) return errno;
      }
    }
    if (::rename(temp_name_.c_str(), name_.c_str()) != 0) return errno;
    temp_name_.clear();
    return 0;
  }

  int close() { return fd_.close(); }
  void discard() {
    fd_.reset(-1);
    if (!temp_name_.empty()) ::unlink(temp_name_.c_str());
    temp_name_.clear();
  }

 private:
  std::string name_;
  std::string folder_;
  std::string temp_name_;  // the temporary file's name while it has one
  Descriptor fd_;
};

// Where a file may not be made or a name not be renamed over, but an
// existing file may still be written.
bool folder_refuses(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == EBUSY || err == EXDEV;
}

// Makes the names in the folder of `name` durable. A folder that cannot be
// opened or synced (some file systems do not sync folders) is left as it is.
void sync_folder_of(const std::string& name) {
  Descriptor folder(::open(folder_to_open(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) (void)report_write_seams().sync(folder.get());
}

}  // namespace

ReportWriteSeams& report_write_seams() {
  static ReportWriteSeams seams{::fsync, true};
  return seams;
}

int write_all(int fd, std::string_view bytes, bool stoppable) {
  while (!bytes.empty()) {
    if (stoppable && InterruptGuard::interrupted()) return EINTR;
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

void fail_to_open(const std::string& path, int code, const std::string& reason) {
  throw RaisedError("cannot write \"" + path + "\": " + (reason.empty() ? open_failure_reason(path, code) : reason),
                    FilePlace{path, 0});
}

void fail_to_write(const std::string& path, int err) { throw IoError(result_from_errno(err), FilePlace{path, 0}); }

bool replace_through_temp_file(const std::string& path, const std::string& name, std::string_view bytes,
                               const struct stat* replaced) {
  TempFile temp(name);
  if (const int err = temp.create(); err != 0) {
    if (replaced != nullptr && folder_refuses(err)) return false;
    fail_to_open(path, result_from_errno(err));
  }
  int err = 0;
  if (replaced != nullptr) {
    // The owner carries over where the system allows it; the group and
    // permissions then follow the replaced file.
    if (::fchown(temp.fd(), replaced->st_uid, replaced->st_gid) != 0 &&
        ::fchown(temp.fd(), static_cast<uid_t>(-1), replaced->st_gid) != 0) {
      // Neither is allowed: the new file keeps the owner and group it was made with.
    }
    if (::fchmod(temp.fd(), replaced->st_mode & 07777) != 0) err = errno;
  }
  if (err == 0) err = write_all(temp.fd(), bytes, true);
  if (err == 0 && report_write_seams().sync(temp.fd()) != 0) err = errno;
  if (err == 0 && InterruptGuard::interrupted()) err = EINTR;
  if (err == 0) {
    err = temp.give_name();
    if (err != 0 && replaced != nullptr && folder_refuses(err)) return false;
  }
  if (err != 0) {
    temp.discard();
    fail_to_write(path, err);
  }
  // The bytes are durable already: what closing might say changes nothing.
  (void)temp.close();
  sync_folder_of(name);
  return true;
}

void write_in_place(const std::string& path, Descriptor& fd, const struct stat& st, std::string_view bytes) {
  if (InterruptGuard::interrupted()) fail_to_write(path, EINTR);
  const auto size = static_cast<off_t>(bytes.size());
  if (size > st.st_size && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
    fail_to_write(path, errno);
  int err = write_all(fd.get(), bytes, false);
  if (err == 0 && ::ftruncate(fd.get(), size) != 0) err = errno;
  if (err == 0 && report_write_seams().sync(fd.get()) != 0) err = errno;
  if (err == 0) err = fd.close();
  if (err != 0) fail_to_write(path, err);
}

}  // namespace lakereport
