// Where the bytes of an input file come from: a file on disk, opened with a
// shared lock, or bytes in memory; and the folder the input files are
// opened in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lakereport {

/// The bytes of an input file, read at any offset: the reader keeps its own
/// position, so that it can read a stretch of the file again.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `n` bytes from `offset` on into `dst`: the count read (0 at
  /// the end of the data, fewer than `n` only there or when the source
  /// hands out less at a time) or -errno on failure.
  virtual long read_at(char* dst, std::size_t n, std::uint64_t offset) = 0;
  /// Releases the source: 0, or -errno on failure.
  virtual int close() { return 0; }
};

/// Owns one open file descriptor: closed when it goes, unless closed before.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  /// Closes the descriptor: 0, or -errno on failure.
  int close();
  /// Closes the descriptor held, if any, and owns `fd` instead.
  void reset(int fd = -1) {
    static_cast<void>(close());
    fd_ = fd;
  }

 private:
  int fd_;
};

/// Opens `path` for reading with a shared lock (others may read, not write).
/// Returns the result code; on success `out` holds the source. Anything but
/// a regular file (a directory, a pipe, a device), or a file that another
/// process holds a write lock on, fails with kFileAccessDenied. Opening
/// never waits.
int open_file_for_reading(const std::string& path, std::unique_ptr<ByteSource>& out);

/// A source that serves the given bytes.
std::unique_ptr<ByteSource> memory_source(std::string bytes);

/// The folder that "lakes.lst" and "lake.dat" are opened in. The default is
/// the folder given (empty: the current working directory); the page, the
/// tests and the fuzzers serve files from memory instead.
class DataFolder {
 public:
  explicit DataFolder(std::string dir = {}) : dir_(std::move(dir)) {}
  virtual ~DataFolder() = default;
  /// Opens the file `name` in this folder for reading; returns the result code.
  virtual int open(const std::string& name, std::unique_ptr<ByteSource>& out) const;
  /// The path under which `name` is opened.
  std::string path_of(const std::string& name) const;

 private:
  std::string dir_;
};

}  // namespace lakereport
