// Data folders and byte sources in memory, shared by the tests and the fuzz
// targets: whole files, files read in short pieces, and files that fail.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/lakereport.h"

namespace lakereport::testing {

/// Serves its bytes up to `fail_from` (the end of the bytes when not given);
/// a read from there on fails with EIO, as a disk with a bad sector there
/// would.
class FailingSource : public ByteSource {
 public:
  explicit FailingSource(std::string bytes, std::size_t fail_from = std::string::npos)
      : bytes_(std::move(bytes)), fail_from_(std::min(fail_from, bytes_.size())) {}
  long read_at(char* dst, std::size_t n, std::uint64_t offset) override {
    if (offset >= fail_from_) return -EIO;
    const std::size_t take = std::min(n, fail_from_ - static_cast<std::size_t>(offset));
    std::copy_n(bytes_.data() + offset, take, dst);
    return static_cast<long>(take);
  }

 private:
  std::string bytes_;
  std::size_t fail_from_;
};

/// Hands out its bytes in pieces of at most `piece` bytes a read.
class PiecewiseSource : public ByteSource {
 public:
  PiecewiseSource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  long read_at(char* dst, std::size_t n, std::uint64_t offset) override {
    const std::size_t from = std::min(bytes_.size(), static_cast<std::size_t>(offset));
    const std::size_t take = std::min({n, piece_, bytes_.size() - from});
    std::copy_n(bytes_.data() + from, take, dst);
    return static_cast<long>(take);
  }

 private:
  std::string bytes_;
  std::size_t piece_;
};

/// A data folder whose files are served from memory; a missing name is
/// "File not found", a name mapped to an error code fails with that code,
/// and a name in `failing` serves its bytes and then fails with EIO.
/// `piece` 0 serves each read of `files` whole; otherwise a read gives at
/// most `piece` bytes, so that every buffer boundary of the reader gets hit.
class MemoryFolder : public DataFolder {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, int> failures;
  std::map<std::string, std::string> failing;
  std::map<std::string, std::size_t> failing_from;  // where a file in `failing` fails, when not at its end
  std::size_t piece = 0;
  int open(const std::string& name, std::unique_ptr<ByteSource>& out) const override {
    if (auto f = failures.find(name); f != failures.end()) return f->second;
    if (auto f = failing.find(name); f != failing.end()) {
      const auto from = failing_from.find(name);
      out = std::make_unique<FailingSource>(f->second, from == failing_from.end() ? std::string::npos : from->second);
      return kOk;
    }
    auto it = files.find(name);
    if (it == files.end()) return kFileNotFound;
    if (piece == 0)
      out = memory_source(it->second);
    else
      out = std::make_unique<PiecewiseSource>(it->second, piece);
    return kOk;
  }
};

/// An environment that reads the given in-memory files, with a clock that
/// always seeds the generator with 0.
inline Environment environment_with(std::shared_ptr<MemoryFolder> folder) {
  Environment environment;
  environment.folder = std::move(folder);
  environment.seed_clock = [] { return 0U; };
  return environment;
}

}  // namespace lakereport::testing
