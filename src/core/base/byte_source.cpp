#include "core/base/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/file_errors.h"
#include "core/base/file_locks.h"

namespace lakereport {

namespace {

class FileSource : public ByteSource {
 public:
  explicit FileSource(Descriptor fd) : fd_(std::move(fd)) {}
  long read_at(char* dst, std::size_t n, std::uint64_t offset) override {
    for (;;) {
      const ssize_t got = ::pread(fd_.get(), dst, n, static_cast<off_t>(offset));
      if (got >= 0) return static_cast<long>(got);
      if (errno != EINTR) return -errno;
    }
  }
  int close() override { return fd_.close(); }

 private:
  Descriptor fd_;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  long read_at(char* dst, std::size_t n, std::uint64_t offset) override {
    if (offset >= bytes_.size()) return 0;
    const auto from = static_cast<std::size_t>(offset);
    const std::size_t take = std::min(n, bytes_.size() - from);
    std::memcpy(dst, bytes_.data() + from, take);
    return static_cast<long>(take);
  }

 private:
  std::string bytes_;
};

}  // namespace

int Descriptor::close() {
  if (fd_ < 0) return 0;
  const int fd = release();
  // On Linux the descriptor is released even when close reports EINTR.
  return ::close(fd) == 0 || errno == EINTR ? 0 : -errno;
}

int open_file_for_reading(const std::string& path, std::unique_ptr<ByteSource>& out) {
  if (path.empty() || path.find('\0') != std::string::npos) return kInvalidFilename;
  // O_NONBLOCK: opening a pipe that has no writer must not wait for one. It
  // does not change how a regular file is read.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return result_from_errno(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return result_from_errno(errno);
  // Only a regular file is sure to end: a directory has no bytes, and a pipe
  // or a device such as /dev/zero may never deliver its last one.
  if (!S_ISREG(st.st_mode)) return kFileAccessDenied;
  // Others may read the file while we do, but not write it.
  if (const int code = lock_for_reading(fd.get()); code != kOk) return code;
  out = std::make_unique<FileSource>(std::move(fd));
  return kOk;
}

std::unique_ptr<ByteSource> memory_source(std::string bytes) { return std::make_unique<MemorySource>(std::move(bytes)); }

int DataFolder::open(const std::string& name, std::unique_ptr<ByteSource>& out) const {
  return open_file_for_reading(path_of(name), out);
}

std::string DataFolder::path_of(const std::string& name) const {
  if (dir_.empty()) return name;
  return dir_.back() == '/' ? dir_ + name : dir_ + "/" + name;
}

}  // namespace lakereport
