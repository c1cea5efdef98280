// Checking the two input files as the create command reads them: every
// problem of "lakes.lst" and "lake.dat" in one run, each with the line it
// begins on. An error is what would end the create command of a lake with a
// message or an error; a warning is what lets the report be written but
// makes it suspect. Checking goes on after an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/text/textfile.h"

namespace lakereport {

enum class Severity { kError, kWarning };

/// One problem found. `file` is "lakes.lst" or "lake.dat"; `line` is the
/// 1-based line on which the offending item begins, 0 for the whole file.
/// `text` is valid only during the call that receives it.
struct Finding {
  std::string_view file;
  long line = 0;
  Severity severity = Severity::kError;
  std::string_view text;
  /// Findings received with the same `text_key` other than 0 have the same
  /// text (0: not known).
  std::uint64_t text_key = 0;
};

/// Receives the findings: those of "lakes.lst" first, then those of
/// "lake.dat", each file's in the order of their lines.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  virtual void report(const Finding& finding) = 0;
  /// Findings that repeat the last `period` (1 or 2) received, given in
  /// their order in `last`: `count` more, each with the file, text, key and
  /// severity of the finding `period` in front of it and `step` lines
  /// behind it. By default each is passed to report() in turn.
  virtual void report_repeats(const Finding* last, unsigned period, long step, std::size_t count);
  /// The findings of `rows` rows on lines one after the other, the first
  /// on line `line`: row i has `texts[0]` where bit 0 of its code is set
  /// and `texts[1]` behind it, on the same line, where bit 1 is (each with
  /// its file, severity, text and key); none where its code is 0. Row i's
  /// code is bits 2 (i % 4) and up of `codes[i / 4]`. By default each is
  /// passed to report() in turn.
  virtual void report_row_codes(long line, std::size_t rows, const Finding* texts, const std::uint8_t* codes);
};

struct CheckSummary {
  long errors = 0;
  long warnings = 0;
  /// The lakes checked: those of the list (1 with a lake chosen), or the
  /// blocks of "lake.dat" when the list cannot be read.
  long lakes = 0;
};

/// Checks the files of `folder`. With `lake` 0, every lake of the list and
/// every block of "lake.dat", those beyond the list too; with `lake` N >= 1,
/// only what the create command of lake N reads: the list up to its name
/// and the database up to the end of its block.
CheckSummary check_lake_files(const DataFolder& folder, int lake, FindingSink& sink);

}  // namespace lakereport
