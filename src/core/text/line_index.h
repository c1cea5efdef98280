// The lines of a file as the text reader reads it: the line of a byte is
// one more than the CRs in front of it. A line asked for is counted from the
// last one asked for, reading the file again where its bytes are no longer
// buffered. Where the reader scans the lines too (TextReader::scan_lines),
// every byte read passes here once, in order, and is scanned for its line
// ends as it comes: the line of any byte read lately, whether a byte begins
// a line, and the lines that end in LF alone are then known at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/base/byte_source.h"

namespace lakereport {

class LineIndex {
 public:
  LineIndex();
  ~LineIndex();
  LineIndex(LineIndex&&) noexcept;
  LineIndex& operator=(LineIndex&&) noexcept;

  /// Scans the bytes taken from now on, from the file's first byte.
  void start_scanning();
  /// The file's bytes at `offset`, as they are read (up to a Ctrl-Z, which
  /// ends the file): scanned when scanning, from where the bytes scanned
  /// end. A reading that jumps ahead of them ends the scanning.
  void take(const char* p, std::size_t n, std::uint64_t offset);

  /// The bytes of the file that count_line_at counts in: those still
  /// buffered, from `buffered_from` on, and `source` for the others.
  struct FileBytes {
    ByteSource* source = nullptr;
    std::string_view buffered;
    std::uint64_t buffered_from = 0;
  };
  /// The 1-based line of the byte at `offset`: from the bytes scanned when
  /// they hold it (line_at), else counted from the last offset counted (or
  /// from the file's start), in `file`; 0 when reading it fails.
  long count_line_at(std::uint64_t offset, const FileBytes& file);

  /// The line of the byte at `offset` from the bytes scanned: for an offset
  /// up to the end of the bytes scanned and no more than 256 KiB behind it;
  /// 0 for any other.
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
  /// as far as the bytes have been scanned.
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
  // Adds the CRs in the file's bytes [from, to) to `crs`; false when they
  // cannot be read.
  bool count_carriage_returns(std::uint64_t from, std::uint64_t to, const FileBytes& file, long& crs);

  // Scanning.
  std::unique_ptr<Group[]> groups_;  // null while not scanning
  std::uint64_t scanned_ = 0;        // the bytes from the start that have been scanned
  long line_ = 1;                    // the line of the byte at scanned_
  bool last_cr_ = false;             // the byte in front of scanned_ is a CR
  bool ended_ = false;               // a Ctrl-Z has been met, or a gap in the reading
  std::vector<long> bare_;
  // Counting.
  std::uint64_t counted_offset_ = 0;  // lines counted up to here:
  long counted_line_ = 1;             // the line of that offset
  std::unique_ptr<char[]> scratch_;   // for the bytes read again
};

}  // namespace lakereport
