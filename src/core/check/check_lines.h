// The lines of "lake.dat" as the checker reads it: a source that the reader
// reads through, so that every byte passes it once, in order, and is scanned
// for its line ends as it comes. It knows the line of any byte read lately,
// whether a byte begins a line, and the lines that end in LF alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/byte_source.h"

namespace lakereport {

class LineIndex : public ByteSource {
 public:
  explicit LineIndex(std::unique_ptr<ByteSource> source);
  ~LineIndex() override;
  LineIndex(const LineIndex&) = delete;
  LineIndex& operator=(const LineIndex&) = delete;

  long read_at(char* dst, std::size_t n, std::uint64_t offset) override;
  int close() override;

  /// The 1-based line of the byte at `offset` (one more than the CRs in
  /// front of it), for an offset up to the end of the bytes read and no
  /// more than 256 KiB behind it; 0 for any other.
  long line_at(std::uint64_t offset) const;
  /// The line that ends in front of `offset`: the line before that of
  /// `offset` when a line end (a CR, and a LF directly behind it) lies
  /// directly in front, else that of `offset`. 0 as for line_at.
  long line_ending_at(std::uint64_t offset) const;
  /// Whether the byte at `offset` begins a line: the first byte of the
  /// file, a byte behind a CR, or one behind a LF that directly follows a
  /// CR. False beyond what line_at knows.
  bool starts_line(std::uint64_t offset) const;
  /// The lines that hold a LF not directly behind a CR, rising, each once,
  /// as far as the file has been read (up to a Ctrl-Z).
  const std::vector<long>& bare_line_feeds() const { return bare_; }

 private:
  struct Group;  // the line ends of 64 bytes of the file
  static constexpr std::size_t kGroups = 4096;
  void scan(const char* p, std::size_t n);  // up to a Ctrl-Z
  bool scan_byte(char c);                    // false for a Ctrl-Z
  // Runs of 64 bytes, from a multiple of 64: those done, up to one with a Ctrl-Z.
  std::size_t scan_groups(const char* p, std::size_t groups);
  void bare_line_feed(long line);
  const Group* group_of(std::uint64_t offset) const;  // nullptr when not kept
  bool is_byte(std::uint64_t offset, char c) const;   // a CR or LF at `offset`

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<Group[]> groups_;
  std::uint64_t scanned_ = 0;  // the bytes from the start that have been scanned
  long line_ = 1;              // the line of the byte at scanned_
  bool last_cr_ = false;       // the byte in front of scanned_ is a CR
  bool ended_ = false;         // a Ctrl-Z has been met, or a gap in the reading
  std::vector<long> bare_;
};

}  // namespace lakereport
