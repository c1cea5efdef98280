// The checker's view of "lake.dat": the block markers with their lines, and
// rows read by the text reader as the create command reads them, each number
// with the line it begins on and, when it does not convert, its token.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/row.h"
#include "core/textfile.h"

namespace lakereport {

/// Where the line behind each block marker of the file begins (a marker is
/// a line whose first four bytes are "****"), in order. False, with the
/// reader's result code set, when reading fails; those found before stay.
bool marker_ends(TextReader& file, std::vector<std::uint64_t>& ends);

/// What one scan of a file's bytes tells about its lines.
struct LineScan {
  /// For each offset asked, rising: the line (1-based, counted by CR as the
  /// reader counts them) of the line that ends in front of it.
  std::vector<long> lines_ending_at;
  /// The lines that hold a LF not directly behind a CR, each once: there
  /// the file's lines end in LF alone, which the reader takes for no line end.
  std::vector<long> bare_line_feeds;
};

/// Scans the file `name` of `folder` up to its end (or a Ctrl-Z). A failure
/// to open or read it ends the scan quietly: the reader reports it.
LineScan scan_lines(const DataFolder& folder, const std::string& name, const std::vector<std::uint64_t>& line_ends);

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
};

enum class RowStop {
  kRow,          ///< a row was read, its line skipped
  kEndOfFile,    ///< the file ended before the level
  kMarker,       ///< the marker line came before one of the row's numbers
  kReadFailure,  ///< reading failed (the result code is the reader's)
};

/// Reads one row: level, volume, area and the rest of the line, as
/// `TextReader::read_row` does, including overflow, which is recorded rather
/// than raised. It stops in front of line `marker_line` (0: none) when a
/// number would begin there, so that the marker is found next; `row` then
/// holds the numbers read before.
RowStop scan_row(TextReader& file, long marker_line, ScannedRow& row);

/// Reads, quickly, the rows in front of the position that take the usual
/// form (see TextReader::read_usual_rows) and each lie on a line of their own, up to
/// `capacity` of them and no end row, into `out`; they are consumed. Their
/// count: the first lies on the line that the position was on, the next on
/// the line after it, and so on. 0 when the next row is of another kind.
std::size_t scan_usual_rows(TextReader& file, Row* out, std::size_t capacity);

}  // namespace lakereport
