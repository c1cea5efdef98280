#include "core/report_files/report_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/file_errors.h"
#include "core/report_files/report_interrupts.h"
#include "core/report_files/temp_names.h"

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
// on: the name is a folder, a pipe that no program reads, its folder does
// not exist, or a file stands where a folder on the way should be;
// otherwise the text of the file error `code`.
std::string open_failure_reason(const std::string& path, int code) {
  struct stat st {};
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (S_ISFIFO(st.st_mode) && code == kSystemError + ENXIO) return "no program is reading it";
  }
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

}  // namespace

ReportWriteSeams& report_write_seams() {
  static ReportWriteSeams seams{::fsync, true, ::rename};
  return seams;
}

int write_all(int fd, std::string_view bytes, bool stoppable) {
  while (!bytes.empty()) {
    if (stoppable && InterruptGuard::interrupted()) return -EINTR;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (n == 0) return -EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void fail_to_open(const std::string& path, int code, const std::string& reason) {
  throw RaisedError("cannot write \"" + path + "\": " + (reason.empty() ? open_failure_reason(path, code) : reason),
                    FilePlace{path, 0});
}

void fail_to_write(const std::string& path, int err) {
  // Only a pipe or a socket fails so, when the program that read it has ended.
  if (err == -EPIPE) throw RaisedError("cannot write \"" + path + "\": " + write_error_text(EPIPE), FilePlace{path, 0});
  throw IoError(result_from_errno(-err), FilePlace{path, 0});
}

bool folder_refuses(int err) {
  return err == -EACCES || err == -EPERM || err == -EROFS || err == -EBUSY || err == -EXDEV;
}

int StagedFile::create(const std::string& name) {
  name_ = name;
  const std::string folder = folder_of(name);
  // A run that was killed may have left its temporary files here.
  remove_stale_temp_files(folder_to_open(name));
  if (report_write_seams().unnamed_temp_files && ::access("/proc/self/fd", X_OK) == 0) {
    const int fd = ::open(folder_to_open(name).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_.reset(fd);
      return 0;
    }
    // File systems without unnamed files say so in several ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -errno;
  }
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    temp_name_ = temp_file_name(folder);
    const int fd = ::open(temp_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      fd_.reset(fd);
      return 0;
    }
    temp_name_.clear();
    if (errno != EEXIST) return -errno;
  }
  return -EEXIST;
}

int StagedFile::fill(std::string_view bytes, const struct stat* replaced) {
  if (replaced != nullptr) {
    // The owner carries over where the system allows it; the group and
    // permissions then follow the replaced file.
    if (::fchown(fd_.get(), replaced->st_uid, replaced->st_gid) != 0 &&
        ::fchown(fd_.get(), static_cast<uid_t>(-1), replaced->st_gid) != 0) {
      // Neither is allowed: the new file keeps the owner and group it was made with.
    }
    if (::fchmod(fd_.get(), replaced->st_mode & 07777) != 0) return -errno;
  }
  if (const int err = write_all(fd_.get(), bytes, true); err != 0) return err;
  if (report_write_seams().sync(fd_.get()) != 0) return -errno;
  return InterruptGuard::interrupted() ? -EINTR : 0;
}

int StagedFile::commit() {
  const std::string folder = folder_of(name_);
  if (temp_name_.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    // A new name is linked at once; over an existing one, the file needs a
    // name of its own to be renamed from.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      fd_.reset(-1);
      return 0;
    }
    if (errno != EEXIST) return -errno;
    for (int attempt = 0;; ++attempt) {
      if (attempt == kTempNameAttempts) return -EEXIST;
      const std::string temp = temp_file_name(folder);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_name_ = temp;
        break;
      }
      if (errno != EEXIST) return -errno;
    }
  }
  if (report_write_seams().rename(temp_name_.c_str(), name_.c_str()) != 0) return -errno;
  temp_name_.clear();
  // The bytes are durable already: what closing might say changes nothing.
  fd_.reset(-1);
  return 0;
}

void StagedFile::discard() {
  fd_.reset(-1);
  if (!temp_name_.empty()) ::unlink(temp_name_.c_str());
  temp_name_.clear();
}

void sync_folder_of(const std::string& name) {
  Descriptor folder(::open(folder_to_open(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) (void)report_write_seams().sync(folder.get());
}

bool beyond_file_size_limit(off_t end) {
  struct rlimit limit {};
  return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
         end > static_cast<off_t>(limit.rlim_cur);
}

int reserve_room(int fd, const struct stat& st, off_t size) {
  // Room kept beyond the file's size (FALLOC_FL_KEEP_SIZE) is not held to
  // the file size limit, which the writing would meet only half way.
  if (size > st.st_size && beyond_file_size_limit(size)) return -EFBIG;
  if (size > st.st_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
    return -errno;
  return 0;
}

void write_in_place(const std::string& path, Descriptor& fd, const struct stat& st, std::string_view bytes) {
  const auto size = static_cast<off_t>(bytes.size());
  if (const int err = reserve_room(fd.get(), st, size); err != 0) fail_to_write(path, err);
  int err = write_all(fd.get(), bytes, false);
  if (err == 0 && ::ftruncate(fd.get(), size) != 0) err = -errno;
  if (err == 0 && report_write_seams().sync(fd.get()) != 0) err = -errno;
  if (err == 0) err = fd.close();
  if (err != 0) fail_to_write(path, err);
}

}  // namespace lakereport
