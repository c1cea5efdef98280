// The checker's view of "lake.dat": rows read by the text reader as the
// create command reads them, each number with the line it begins on and,
// when it does not convert, its token.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/line_index.h"
#include "core/rows/row.h"
#include "core/text/textfile.h"

namespace lakereport {

/// The line of the byte at `offset`, which the reading has passed lately.
long line_of(TextReader& file, const LineIndex& lines, std::uint64_t offset);

enum class RowFault { kNone, kInvalid, kOverflow };

/// One row as read, with where its numbers begin.
struct ScannedRow {
  Row row;
  long line = 0;       ///< the line of the level
  long last_line = 0;  ///< the line of the last number that had a token
  int items = 0;       ///< numbers read: 3 for a whole row
  RowFault fault = RowFault::kNone;  ///< the number that fails the row
  int fault_item = 0;                ///< 0 the level, 1 the volume, 2 the area
  std::string fault_token;
  long fault_line = 0;  ///< the line of the failing number or read
  int read_code = 0;     ///< the result code of a failed read
  std::uint64_t rest = 0;  ///< where the rest of the line, skipped behind the row, begins
  long rest_line = 0;      ///< its line
};

enum class RowStop {
  kRow,          ///< a row was read, its line skipped
  kEndOfFile,    ///< the file ended before the level
  kMarker,       ///< a block marker line came before one of the row's numbers
  kReadFailure,  ///< reading failed (the result code is the reader's)
};

/// Reads one row: level, volume, area and the rest of the line, as
/// `TextReader::read_row` does, including overflow, which is recorded rather
/// than raised. It stops in front of a block marker line when a number
/// would begin there, so that the marker is found next; `row` then holds
/// the numbers read before. `lines` is the index of the file read.
RowStop scan_row(TextReader& file, const LineIndex& lines, ScannedRow& row);

/// Rows read by their bytes, with the lines they lie on.
struct ScannedRows {
  static constexpr std::size_t kMost = 256;
  std::array<Row, kMost> rows;
  std::size_t count = 0;
  /// Each row lies on a line of its own, row i on line `first_line` + i.
  /// Kept for the next call, which reads rows so first when it is set.
  bool own_lines = true;
  long first_line = 0;
  /// Otherwise row i's level lies on lines[i] and its area on last_lines[i].
  std::array<long, kMost> lines;
  std::array<long, kMost> last_lines;
};

/// Reads, by their bytes, the rows in front of the position that take the
/// usual form (see TextReader::read_usual_rows), up to ScannedRows::kMost
/// of them and no end row, into `out`; they are consumed. None when the
/// next row is of another kind. Where the rows do not each lie on a line of
/// their own, they stop in front of the first that reaches a line ending in
/// LF alone: the rest of such a line is judged from where the step-by-step
/// reading skips it.
void scan_usual_rows(TextReader& file, const LineIndex& lines, ScannedRows& out);

}  // namespace lakereport
