// A digest of the bytes that a reading passes: a sum over them that does
// not depend on how they were read, so that the same stretch of a file read
// again gives the same digest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lakereport {

class ByteDigest {
 public:
  /// Starts a digest at `offset` of the file.
  void start(std::uint64_t offset);
  /// Stops following the reading: move_to changes nothing until the next start.
  void stop() { on_ = false; }
  /// Brings the digest to `offset`, the byte at `at`: the bytes from where
  /// it was to there (or back from there, for an offset in front) must lie
  /// in front of `at` (or from `at` on).
  void move_to(std::uint64_t offset, const char* at);
  /// The digest of the bytes from where it started to where it was moved
  /// last; 0 when none was started.
  std::uint64_t value() const { return sum_; }

 private:
  bool on_ = false;
  std::uint64_t sum_ = 0;
  std::uint64_t offset_ = 0;  // the digest holds the bytes up to here
};

}  // namespace lakereport
