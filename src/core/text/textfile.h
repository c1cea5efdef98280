// Text files as the program reads them: 8-bit bytes, lines ended by CR (a LF
// directly behind it belongs to the line end), Ctrl-Z as the end of the file,
// result codes of file steps, tested and checked steps, the reading of
// numbers and of the rows of "lake.dat".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/byte_source.h"
#include "core/base/file_errors.h"
#include "core/base/text_bytes.h"
#include "core/numbers/number_tokens.h"
#include "core/numbers/real48.h"
#include "core/rows/fast_rows.h"
#include "core/rows/row.h"
#include "core/text/byte_digest.h"
#include "core/text/line_index.h"
#include "core/text/read_buffer.h"

namespace lakereport {

/// Reads one input file forward, in large blocks, on the thread that calls
/// it. Every step sets the file's result code when it fails (the first
/// failure is kept until the code is asked for with `take_result` or raised
/// with `check`). A read of the file that fails counts only once a step
/// needs the bytes it should have brought. Its parts: the bytes buffered
/// and the position (ReadBuffer), the lines (LineIndex: counted only when
/// asked for, unless scan_lines), the digest (ByteDigest); the marker
/// search is in marker_search.cpp, the rows read from the buffer at once
/// in text_rows.cpp.
class TextReader {
 public:
  TextReader();
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  TextReader(TextReader&&) noexcept;
  TextReader& operator=(TextReader&&) noexcept;

  /// Opens `name` in `folder`. Tested step: false when it fails, with the
  /// result code set. `name` is also the file named in error places.
  bool open(const DataFolder& folder, const std::string& name);
  /// Starts reading from `source`, named `name` in error places.
  void open(std::unique_ptr<ByteSource> source, std::string name);
  bool is_open() const { return source_ != nullptr; }

  /// Line reading: the bytes up to the next CR, at most `max_len` of them,
  /// then the rest of the line skipped with its CR and a LF directly behind.
  /// At the end of the file: an empty text and no error.
  std::string read_line(std::size_t max_len);

  /// Skips the rest of the current line, up to and including its CR and a
  /// LF directly behind it.
  void skip_line();

  /// The end-of-file test: no byte left, or the next byte is Ctrl-Z. Skips
  /// nothing.
  bool at_end();

  /// Reads lines as `read_line(4)` would until one is a block marker (its
  /// first four bytes are "****"); the marker line is consumed. False when
  /// the end of the file (or a failure, with the result code set) comes first.
  /// Costs about one scan of the bytes passed, and no memory that grows with them.
  bool skip_to_marker();

  /// Skips every byte from 0 to 32 (blanks, control characters, line ends);
  /// true when the end of the file comes first.
  bool skip_blanks() {
    // Mostly a row starts at once: nothing to skip.
    if (buffer_.size() != 0 && !is_blank(*buffer_.position())) return false;
    return skip_blanks_slowly();
  }

  /// Number reading: skips bytes 0..32, then converts the next token of at
  /// most 32 bytes. At the end of the file: 0, no error. A token that does
  /// not convert gives 0 and sets result code 106.
  std::int32_t read_integer();

  /// As `read_integer`, for a real token of at most 64 bytes, stored as a
  /// 6-byte real. A magnitude of 2^127 or more raises "Floating point
  /// overflow" at once.
  Real48 read_real();

  /// Reads one row of "lake.dat" step by step: `read_integer`, `read_real`
  /// twice, then `skip_line`. The reference for read_usual_rows.
  void read_row(Row& row) {
    row.level = read_integer();
    row.volume = read_real();
    row.area = read_real();
    skip_line();
  }

  /// Reads up to `capacity` rows as `read_row` would, straight from the
  /// buffered bytes, and gives their number: it stops in front of a row
  /// that `read_row` must read (see read_usual_rows), and reads nothing
  /// while a failure waits to be raised. When `starts` is given, starts[i]
  /// is the file offset of row i's first byte above 32.
  std::size_t read_usual_rows(Row* out, std::size_t capacity, std::uint64_t* starts = nullptr);
  /// As read_usual_rows, for rows whose numbers are not needed: passes over
  /// up to `capacity` rows that it would read, checked as it would check
  /// them, and gives their number (see pass_usual_rows). It stops no later
  /// than read_usual_rows would.
  std::size_t pass_usual_rows(std::size_t capacity, std::uint64_t* starts = nullptr);
  /// As pass_usual_rows, for whoever takes the rows passed by their bytes:
  /// starts[i] (`capacity` of them) points to row i's first byte above 32
  /// in the buffer, valid until the next step; the row's bytes up to its
  /// line end and kFastRowSlack more are readable from there.
  std::size_t pass_usual_rows(std::size_t capacity, const char** starts);

  /// Starts a digest of the bytes that the reading passes from here on.
  void start_digest();
  /// The digest of the bytes from where start_digest() was called up to the
  /// reading position: a sum over them that does not depend on how they
  /// were read, so that the same stretch of a file read again gives the
  /// same digest. 0 when no digest was started.
  std::uint64_t digest();

  /// The file offset of the reading position.
  std::uint64_t offset() const { return buffer_.offset(); }
  /// Up to the next `n` bytes from the reading position, as far as they are
  /// buffered or can be; nothing is consumed. Valid until the next step.
  std::string_view peek(std::size_t n);
  /// Moves the reading position `n` bytes on, over bytes that `peek` has
  /// shown (at most to the end of the buffered bytes).
  void consume(std::size_t n) { buffer_.skip(std::min(n, buffer_.size())); }
  /// Reads on from `offset` of the file, as after a fresh opening that has
  /// passed that many bytes: the bytes are read afresh, and the result code
  /// is cleared.
  void seek(std::uint64_t offset);
  /// Moves the reading position back to `offset`, in the bytes still
  /// buffered (those since the last step that read the file, at least):
  /// false, with nothing moved, when they are not.
  bool unread_to(std::uint64_t offset);

  /// Closes the file. Checked step: raises the I/O error when it fails.
  void close();

  /// The result code of the steps since it was last asked for; clears it.
  int take_result();
  /// Whether a step has failed since the result code was last asked for.
  bool failing() const { return result_ != kOk; }
  /// Checked step: raises the pending result code as an IoError.
  void check() {
    if (result_ != kOk) raise_result();
  }

  /// The 1-based line that the byte at `offset` of the file is on: one more
  /// than the CRs in front of it (LineIndex::count_line_at); 0 when
  /// reading the file again for it fails.
  long line_at(std::uint64_t offset);
  /// The line of the reading position.
  long line() { return line_at(offset()); }
  /// Scans every byte read from now on for its line ends (LineIndex), from
  /// the start of the file: call it after opening, before reading.
  void scan_lines() { lines_.start_scanning(); }
  /// The lines of the bytes read, as far as they are scanned.
  const LineIndex& lines() const { return lines_; }
  /// Whether the reading position is at a Ctrl-Z, which ended the file.
  bool at_ctrl_z() const { return buffer_.at_ctrl_z(); }
  const std::string& name() const { return name_; }
  /// The place of the first failure since the result code was last cleared.
  FilePlace failure_place();

 private:
  bool fill(std::size_t want);  // ensures `want` bytes buffered if the file has them
  bool refill();                // reads the next block; false when nothing came
  bool has_byte();              // a byte at the position; false at the end of the bytes
  void met_end();               // a step needed a byte behind the last one read
  void fail(int code);
  std::string_view read_token(std::size_t max_len);
  void consume_line_end();      // after a CR at the position: the CR and a LF behind it
  bool skip_blanks_slowly();
  [[noreturn]] void raise_result();
  // Runs `read` (the row reading of `pointer`) on the buffered bytes, with
  // the end mark in place, and moves the reading position behind the rows.
  template <typename Read>
  std::size_t read_buffered_rows(std::size_t capacity, std::uint64_t* starts, Read read);

  std::unique_ptr<ByteSource> source_;
  std::string name_;
  ReadBuffer buffer_;
  LineIndex lines_;
  ByteDigest digest_;
  int result_ = kOk;
  std::uint64_t failure_offset_ = 0;
  bool failure_has_line_ = false;
  RowPassing passing_;  // of the rows passed so far
};

}  // namespace lakereport
