// The checker's way through rows of any spelling: a row of the classes of
// the row in front (the same bytes where that has no digit, digits where it
// has them) is compared with it by its bytes, each token ordered by its
// first byte that differs; where those orders decide the row's warnings,
// its reals are not stored. Every other row is converted and checked by
// the rules; where a few such rows come one after the other, the rest is
// left to the reading of many rows at once.
#pragma once

#include <cstddef>

#include "core/text/line_index.h"
#include "core/row_rules/check_rules.h"
#include "core/text/textfile.h"

namespace lakereport {

/// Receives the findings of the rows checked: the rules' warnings, and
/// the lines of a row whose numbers lie on more than one.
class RowFindings : public BlockRules::Warnings {
 public:
  virtual void spread(long line, long last_line) = 0;
  /// The findings of `rows` rows, the first on line `line`, each `step`
  /// lines behind the one in front: each row's numbers lie on its line and
  /// up to `spread` lines behind it, and its volume (`volume`) and area
  /// (`area`) move against the level of a block of rising levels (`rising`)
  /// or falling. As spread() and the rules' warnings, row after row.
  virtual void rows_alike(long line, long rows, long step, long spread, bool rising, bool volume, bool area);

 protected:
  ~RowFindings() = default;
};

/// Checks the rows from the reading position of `file` as reading them
/// step by step and `rules` would, and moves past them: rows whose three
/// tokens and CR lie within 64 bytes from where the row's reading begins,
/// whose tokens take the usual forms (see read_level_at, read_real_at) and
/// whose level is not negative. It stops in front of any other row, and in
/// front of a row that reaches a line ending in LF alone (the rest of such
/// a line is judged from where the step-by-step reading skips it); the
/// rules then know the last row checked. The number of rows checked.
std::size_t check_decimal_rows(TextReader& file, const LineIndex& lines, BlockRules& rules, RowFindings& out);

}  // namespace lakereport
