// Data folders and byte sources in memory, shared by the tests and the fuzz
// targets: whole files, files read in short pieces, and files that fail.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/system/lakereport.h"

namespace lakereport::testing {

/// Serves its bytes at most `piece` a read (0: as many as asked for). With
/// `fail_from`, a read from that offset on fails with EIO, as a disk with a
/// bad sector there would; it may lie at the end of the bytes, which then
/// fails instead of ending the file.
class TestSource : public ByteSource {
 public:
  TestSource(std::string bytes, std::size_t piece, std::optional<std::size_t> fail_from)
      : bytes_(std::move(bytes)), piece_(piece) {
    if (fail_from) fail_from_ = std::min(*fail_from, bytes_.size());
  }
  long read_at(char* dst, std::size_t n, std::uint64_t offset) override {
    const std::size_t end = fail_from_.value_or(bytes_.size());
    if (fail_from_ && offset >= end) return -EIO;
    const std::size_t from = std::min(end, static_cast<std::size_t>(offset));
    const std::size_t take = std::min({n, piece_ == 0 ? n : piece_, end - from});
    std::copy_n(bytes_.data() + from, take, dst);
    return static_cast<long>(take);
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::optional<std::size_t> fail_from_;
};

/// Serves `bytes` up to `fail_from` (the end of the bytes when not given);
/// a read from there on fails with EIO.
inline std::unique_ptr<ByteSource> failing_source(std::string bytes, std::size_t fail_from = std::string::npos) {
  return std::make_unique<TestSource>(std::move(bytes), 0, fail_from);
}

/// Hands out `bytes` in pieces of at most `piece` bytes a read.
inline std::unique_ptr<ByteSource> piecewise_source(std::string bytes, std::size_t piece) {
  return std::make_unique<TestSource>(std::move(bytes), piece, std::nullopt);
}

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
      out = failing_source(f->second, from == failing_from.end() ? std::string::npos : from->second);
      return kOk;
    }
    auto it = files.find(name);
    if (it == files.end()) return kFileNotFound;
    if (piece == 0)
      out = memory_source(it->second);
    else
      out = piecewise_source(it->second, piece);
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
