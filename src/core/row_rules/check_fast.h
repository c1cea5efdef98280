// The checker's quick way through the common rows of a block: rows that lie
// each on a line of their own, in few shapes. A row of the shape of the row
// in front (blanks, points and minus signs at the same places) has its
// tokens at the same places with as many digits, so the two compare as
// their digits do, byte by byte. Where that shows a row to need no warning
// -- its level continues the block's direction, its volume and area do not
// move against it, and it has no minus sign -- the row is passed without
// converting its numbers: rounding a decimal to a 6-byte real keeps the
// order of two values, so the rules would find nothing either. Every other
// row of a common shape is converted and checked as any row is.
#pragma once

#include <cstddef>

#include "core/row_rules/check_rules.h"
#include "core/text/textfile.h"

namespace lakereport {

/// Checks the rows from the reading position of `file` (a row's first
/// byte, on line `line`) as reading them step by step and `rules` would,
/// and moves past them: rows of at most 32 bytes with their CR, each
/// directly behind the line end of the one before, of an unsigned decimal
/// level of at most 9 digits and two reals of digits with at most one point
/// and a minus sign only in front. It stops in front of any other row (an
/// end row among them) and gives the number of rows checked: row i lies on
/// line `line` + i. Only rows of the same shape are compared by their
/// bytes; the rules then know the last row checked.
std::size_t check_common_rows(TextReader& file, long line, BlockRules& rules, BlockRules::Warnings& out);

}  // namespace lakereport
