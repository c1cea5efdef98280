// Text files as the program reads them: 8-bit bytes, lines ended by CR (a LF
// directly behind it belongs to the line end), Ctrl-Z as the end of the file,
// result codes of file steps, tested and checked steps, and the error texts.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "real48.h"
#include "row.h"

namespace lakereport {

/// Result codes of file steps. The named codes below 100 are failures of the
/// operating system that the table knows, 100 to 106 the text files' own;
/// any other failure of the system is kSystemError + its errno, so that an
/// errno can never be mistaken for a named code (EIO is 5, like access denied).
enum ResultCode : int {
  kOk = 0,
  kFileNotFound = 2,
  kInvalidFilename = 3,
  kTooManyOpenFiles = 4,
  kFileAccessDenied = 5,
  kReadBeyondEndOfFile = 100,
  kDiskFull = 101,
  kInvalidNumericInput = 106,
  kSystemError = 10000,
};

/// The error text of a result code: "File not found", ..., and "I/O error N"
/// for a code the table does not name (N is the errno of kSystemError + N).
std::string error_text(int code);

/// Maps an errno value to the result code shown to the user.
int result_from_errno(int err);

/// Where in which file something went wrong; `line` is 1-based, 0 when unknown.
struct FilePlace {
  std::string file;
  long line = 0;
};

/// An error raised by a checked step or a range check. It ends the handler
/// that raised it and is shown by the error report.
class RaisedError : public std::runtime_error {
 public:
  RaisedError(const std::string& message, FilePlace place)
      : std::runtime_error(message), place_(std::move(place)) {}
  const FilePlace& place() const { return place_; }

 private:
  FilePlace place_;
};

/// A failed checked file step, with its result code.
class IoError : public RaisedError {
 public:
  IoError(int code, FilePlace place) : RaisedError(error_text(code), std::move(place)), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

/// Where the bytes of an input file come from: a file on disk or memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `n` bytes into `dst`: the count read, 0 at the end of the
  /// data, or -errno on failure.
  virtual long read(char* dst, std::size_t n) = 0;
  /// Releases the source: 0, or -errno on failure.
  virtual int close() { return 0; }
  /// How many bytes are left to read, as far as the source can tell; 0
  /// when it cannot. Only a hint for planning memory.
  virtual std::uint64_t bytes_left() const { return 0; }
  /// Whether read_at and skip work: reading bytes further on without
  /// moving, from several threads at once.
  virtual bool can_read_at() const { return false; }
  /// Reads up to `n` bytes that lie `ahead` bytes behind the position, which
  /// does not move: the count read, 0 at the end of the data, or -errno.
  virtual long read_at(char* /*dst*/, std::size_t /*n*/, std::uint64_t /*ahead*/) { return -ENOTSUP; }
  /// Moves the position over `n` bytes (that read_at has delivered).
  virtual void skip(std::uint64_t /*n*/) {}
};

/// Opens `path` for reading with a shared lock (others may read, not write).
/// Returns the result code; on success `out` holds the source. Anything but
/// a regular file (a directory, a pipe, a device), or a file that another
/// process holds a write lock on, fails with code 5. Opening never waits.
int open_file_for_reading(const std::string& path, std::unique_ptr<ByteSource>& out);

/// A source that serves the given bytes.
std::unique_ptr<ByteSource> memory_source(std::string bytes);

/// The folder that "lakes.lst" and "lake.dat" are opened in. The default is
/// the folder given (empty: the current working directory); tests and fuzzers
/// serve files from memory instead.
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

/// Reads one input file strictly forward, in large blocks. Every step sets
/// the file's result code when it fails (the first failure is kept until
/// the code is asked for with `take_result` or raised with `check`).
class TextReader {
 public:
  TextReader();
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  TextReader(TextReader&&) noexcept = default;
  TextReader& operator=(TextReader&&) noexcept = default;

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
  /// nothing. A failure to read ahead sets the result code and gives true.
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
    if (begin_ < end_ && static_cast<unsigned char>(buffer_[begin_]) > 32) return false;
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

  /// Reads one row of "lake.dat": `read_integer`, `read_real` twice, then
  /// `skip_line`, with the same results, errors and line counts, but quicker
  /// for the usual spellings of numbers.
  void read_row(std::int32_t& level, Real48& volume, Real48& area) {
    if (!read_row_quickly(level, volume, area)) read_row_step_by_step(level, volume, area);
  }

  /// Buffers up to `want` bytes from the reading position (fewer at the end
  /// of the file), growing the buffer when it is smaller, and returns them;
  /// nothing is consumed. The byte behind them is an end mark, no blank and
  /// no digit, with 8 readable bytes behind it (see read_usual_rows). The
  /// bytes stay valid until the next step of the reader.
  std::string_view window(std::size_t want);

  /// Moves the reading position over the first `bytes` bytes of the last
  /// window, which hold `line_ends` CRs.
  void advance(std::size_t bytes, long line_ends) {
    begin_ += bytes;
    line_ += line_ends;
  }

  /// Reads up to `want` of the next bytes of the file into a second buffer
  /// (unless it holds bytes already), where the reading takes them from when
  /// the buffered bytes run out. It may run on another thread while the
  /// bytes of the last window are looked at, and nothing else is done with
  /// the reader. A read failure is recorded as when reading at that point.
  void read_ahead(std::size_t want) {
    if (start_read_ahead(want, 1) > 0) {
      read_ahead_piece(0);
      finish_read_ahead();
    }
  }

  /// The same reading ahead in pieces that several threads read at once,
  /// where the file allows that: start_read_ahead prepares at most `pieces`
  /// and gives their number (0 when there is nothing to do, 1 when the file
  /// reads only in order), then read_ahead_piece(k) for every k below that
  /// number, on any threads, each once, and finally finish_read_ahead on
  /// the reader's thread. The bytes, failures and line counts are those of
  /// read_ahead.
  unsigned start_read_ahead(std::size_t want, unsigned pieces);
  void read_ahead_piece(unsigned k);
  void finish_read_ahead();

  /// An estimate of the bytes left to read: those buffered plus what the
  /// source reports it still holds (0 when it cannot tell).
  std::uint64_t bytes_left() const;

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

  /// The 1-based line the reading position is on.
  long line() const { return line_; }
  const std::string& name() const { return name_; }
  /// The place of the first failure since the result code was last cleared.
  FilePlace failure_place() const { return {name_, failure_line_}; }

 private:
  bool fill(std::size_t want);  // ensures `want` bytes buffered if the file has them
  bool refill();                // reads the next block; false at the end
  bool take_read_ahead();       // refill from the bytes read ahead
  void grow_buffer(std::size_t capacity);  // keeps the unread bytes
  std::size_t read_source(char* dst, std::size_t n);
  void fail(int code);
  std::string_view read_token(std::size_t max_len);
  void consume_line_end();      // after a CR at the position: the CR and a LF behind it
  bool read_row_quickly(std::int32_t& level, Real48& volume, Real48& area);
  void read_row_step_by_step(std::int32_t& level, Real48& volume, Real48& area);
  bool skip_blanks_slowly();
  [[noreturn]] void raise_result();

  struct FreeBytes {
    void operator()(char* p) const;
  };
  using Bytes = std::unique_ptr<char[], FreeBytes>;
  // A buffer for `capacity` bytes and the slack behind them, all zero at
  // first unless told otherwise.
  static Bytes new_buffer(std::size_t capacity, bool zeroed = true);
  // Where the byte read at `offset` of the file goes in a buffer.
  static std::size_t place_of(std::uint64_t offset);

  std::unique_ptr<ByteSource> source_;
  std::string name_;
  // A byte of the file sits at the same place in a cache line of the buffer
  // as in one of the file: copying from the file into a buffer is then
  // several times quicker on some processors.
  Bytes buffer_;
  std::size_t capacity_;   // bytes the buffer holds, the slack behind not counted
  std::uint64_t source_offset_ = 0;  // bytes taken from the source
  Bytes spare_;  // the second buffer, of read_ahead
  std::size_t spare_capacity_ = 0;
  std::size_t ahead_begin_ = 0;  // the bytes read ahead: spare_[ahead_begin_, ahead_end_)
  std::size_t ahead_end_ = 0;
  struct Piece {
    std::size_t begin = 0;  // in spare_, behind ahead_begin_
    std::size_t size = 0;
    std::size_t got = 0;
    int error = 0;  // errno of a failure
  };
  std::vector<Piece> pieces_;  // of the reading ahead under way
  std::size_t begin_ = 0;  // next byte to read
  std::size_t end_ = 0;    // end of the buffered bytes
  bool source_done_ = false;  // no more bytes will come (end, Ctrl-Z or failure)
  int result_ = kOk;
  long line_ = 1;
  long failure_line_ = 0;
};

/// What read_usual_rows read.
struct UsualRows {
  std::size_t count = 0;      ///< rows stored
  const char* end = nullptr;  ///< behind the last row stored; where reading began when none
  long line_ends = 0;         ///< the CRs in the bytes up to `end`
  bool stopped = false;       ///< it stopped before a row that it leaves to read_row
};

/// Reads rows from memory at `p` (the start of a row, or blanks before one)
/// as read_row would, into `out`, until the next row would begin (at its
/// first byte above 32) at or behind `stop`. It stops early, before the row,
/// at a row that read_row reads more slowly (any but the usual spellings),
/// whose line end is not in front of `limit`, or whose level is negative,
/// and when `capacity` rows are stored. `limit` is the end of a window with
/// its end mark, and `stop` <= `limit`. `out` has room for `capacity` rows;
/// the slot behind the last row stored may have been written.
UsualRows read_usual_rows(const char* p, const char* stop, const char* limit, Row* out, std::size_t capacity);

/// Counts the CR bytes in [p, p + n).
long count_carriage_returns(const char* p, std::size_t n);

/// Converts an integer token by the grammar of "lake.dat": an optional sign
/// and decimal digits in the signed 32-bit range, or "$" and hexadecimal
/// digits whose value fits in 32 bits (taken as two's complement). False
/// when the token does not convert.
bool parse_integer_token(std::string_view token, std::int32_t& value);

/// Converts a real token: [sign] digits* ["." digits*] [("E"|"e") [sign]
/// digits+], at least one character after the sign; the point is always
/// ".". `value` is the decimal value correctly rounded to a 64-bit
/// significand (infinite when beyond the range, 0 when below it). False when
/// the token does not convert.
bool parse_real_token(std::string_view token, long double& value);

enum class RealTokenResult { kStored, kInvalid, kOverflow };

/// Converts a real token as `parse_real_token` does and stores it as a
/// 6-byte real: kInvalid when the token does not convert, kOverflow when the
/// rounded magnitude is 2^127 or more. Tokens of at most 19 significant
/// digits scaled by at most 10^19 are converted with exact integer
/// arithmetic; the result is the same as for the general conversion.
RealTokenResult store_real_token(std::string_view token, Real48& out);

}  // namespace lakereport
