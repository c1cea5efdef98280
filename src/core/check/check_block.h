// The check of one block of "lake.dat": its rows as the create command
// reads them, up to the end row, the next block marker or the end of the
// file, whichever comes first.
#pragma once

#include <string>

#include "core/check/check_findings.h"
#include "core/check/check_line_feeds.h"
#include "core/text/textfile.h"

namespace lakereport {

/// The reading of "lake.dat" that its blocks are checked in, and where
/// their findings go.
struct DatabaseReading {
  TextReader& file;
  const LineIndex& lines;  ///< the lines that `file` reads (TextReader::lines)
  FileFindings& out;
  LineFeedJudge& lone;
};

/// The block to check, whose marker the reading has just passed.
struct BlockPlace {
  long number = 0;     ///< the lake's, or the block's when the list does not name it
  bool listed = true;  ///< a lake of the list reads it
  long marker = 0;     ///< the marker's line
};

/// How the check of a block ended.
struct BlockChecked {
  /// The last line that the create command reads; 0 when it reads to the
  /// end of the file.
  long last_line = 0;
  /// The result code of a read of the file that failed (kOk: none), and
  /// the line it failed on.
  int failure = kOk;
  long failure_line = 0;
};

/// Checks the block from the reading position, behind its marker, up to
/// where it ends, into reading.out.
BlockChecked check_block(const DatabaseReading& reading, const BlockPlace& block);

/// "1 lake", "3 lakes": `n` and the word for one or for many.
std::string count_text(long n, const char* one, const char* many);

}  // namespace lakereport
