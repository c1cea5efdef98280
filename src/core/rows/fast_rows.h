// The fast row path: the usual rows of a block read straight from memory,
// with the same results as reading them step by step (textfile.h), which
// remains the reference for everything it leaves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/rows/lanes.h"
#include "core/rows/row.h"

namespace lakereport {

/// Bytes that must be readable behind the end of the bytes given to
/// read_usual_rows (the end mark and what its 8-byte loads may touch).
inline constexpr std::size_t kFastRowSlack = 64;

/// What read_usual_rows read.
struct UsualRows {
  std::size_t count = 0;      ///< rows stored
  const char* end = nullptr;  ///< behind the line end of the last row stored; where reading began when none
};

/// What pass_usual_rows keeps from one call to the next.
class RowPassing {
 public:
  /// Whether the next rows are tried as lines alike first: not in the next
  /// calls after few were (few_alike()), 16 of them, twice as many each
  /// time few are again, up to 1024, until many are (many_alike()).
  bool try_lines() {
    if (untried_lines_ == 0) return true;
    --untried_lines_;
    return false;
  }
  /// Tells that few rows at once lay on lines alike, or many.
  void few_alike() {
    untried_lines_ = line_wait_;
    line_wait_ = std::min(2 * line_wait_, kMostUntriedLineCalls);
  }
  void many_alike() { line_wait_ = kUntriedLineCalls; }
  /// Whether the next rows are passed 64 bytes at a time first
  /// (plain_rows::pass_plain_rows): not in the next kUntriedPlainCalls
  /// calls after long rows were (long_rows()).
  bool try_plain() {
    if (untried_plain_ == 0) return true;
    --untried_plain_;
    return false;
  }
  /// Tells that the rows passed 64 bytes at a time were long.
  void long_rows() { untried_plain_ = kUntriedPlainCalls; }

 private:
  static constexpr unsigned kUntriedLineCalls = 16;
  static constexpr unsigned kMostUntriedLineCalls = 1024;
  static constexpr unsigned kUntriedPlainCalls = 64;
  unsigned untried_lines_ = 0;
  unsigned line_wait_ = kUntriedLineCalls;
  unsigned untried_plain_ = 0;
};

/// Reads rows from memory at `p` (the start of a row, or blanks before one)
/// as reading them step by step would, into `out`, until `capacity` rows are
/// stored. It stops early, before the row, at a row that it leaves to the
/// step-by-step reading: any but the usual spellings (decimal tokens of at
/// most 19 digits; no "$", no overflow, no token cut at its length limit),
/// a negative level (an end row), or a row whose line end, and the byte
/// behind its CR, do not lie in front of `limit`. `*limit` must be an end
/// mark (a byte that is no blank and no digit, such as 'x') with
/// kFastRowSlack - 1 readable bytes behind it, whatever they hold.
/// With `starts`, starts[i] is where row i's first byte above 32 lies.
/// Rows of plain decimal tokens are placed 64 bytes at a time and their
/// tokens converted after (plain_rows.h); other rows are placed by the bit
/// masks of their bytes and read token by token (token_rows.h).
UsualRows read_usual_rows(const char* p, const char* limit, Row* out, std::size_t capacity,
                          const char** starts = nullptr);

/// Passes over the rows at `p` that read_usual_rows would read, up to
/// `capacity` of them, checking each as it would but storing nothing: rows
/// of plain decimals 64 bytes at a time (plain_rows.h), others by the
/// classes of their bytes, their tokens converted only where those do not
/// tell (token_rows.h). It stops, before the row, no later than
/// read_usual_rows would. The same bytes and end mark as read_usual_rows;
/// with `starts`, starts[i] is where row i begins.
UsualRows pass_usual_rows(const char* p, const char* limit, std::size_t capacity, RowPassing& passing,
                          const char** starts = nullptr);

}  // namespace lakereport
