// The report file: a title line, a column header and twenty fixed-width
// data lines, CR LF after every line.
//
//   name of reservoire  <ReportLakeName>[ if in the end You see ... ]
//   num  level(m) volume(mln.m^3) area (Th.m^2)
//     1       123         4567.89          0.01
//   ...
//
// The fields are right-aligned; a value too wide for its field is written
// whole, so the field widens and the rest of the line moves right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/numbers/real48.h"
#include "core/system/lakereport.h"

namespace lakereport {

/// The start of the title line (ends with two blanks); the lake's name follows.
inline constexpr std::string_view kTitleStart = "name of reservoire  ";
/// Appended to the title line when the table was padded with copies of its
/// last row (one blank at either end).
inline constexpr std::string_view kRepeatNoteText =
    " if in the end You see the same digits this mean only repeating of last observation ";
/// The column header line (ends with two blanks); each label ends in the
/// last column of the field under it.
inline constexpr std::string_view kColumnHeader = "num  level(m) volume(mln.m^3) area (Th.m^2)  ";
static_assert(kTitleStart.size() == 20);
static_assert(kRepeatNoteText.size() == 84);
static_assert(kColumnHeader.size() == 45);

/// Widths of the four fields of a data line: number, level, volume, area.
inline constexpr std::size_t kNumberWidth = 3;
inline constexpr std::size_t kLevelWidth = 10;
inline constexpr std::size_t kVolumeWidth = 16;
inline constexpr std::size_t kAreaWidth = 14;

/// Integer field of width `width`: the decimal value, a minus sign when
/// negative, no plus sign, leading zeros or grouping; blanks in front up to
/// `width`. A longer text is returned whole.
std::string integer_field(std::int64_t value, std::size_t width);

/// Real field of width `width` with 2 decimals, from the exact stored value:
///  - its decimal digits are taken to 17 decimals when the magnitude is below
///    16, and to 18 significant digits otherwise, rounded to nearest; every
///    digit further right is 0;
///  - those digits are then rounded to 2 decimals, half away from zero
///    (0.125 gives 0.13, 9.996 gives 10.00);
///  - a minus sign whenever the value is negative, even when all digits are
///    0 (-0.004 gives -0.00); at least one integer digit;
///  - blanks in front up to `width`; a longer text is returned whole.
/// At 2^120 and above, the exponent form instead: a blank or minus sign, then
/// `width` - 8 significant digits (at least 2, at most 18) as d.ddd, "E", a
/// sign and 4 exponent digits (" 1.5000000E+0036" for width 16), rounded
/// half away from zero on the 18-digit form.
std::string real_field(const Real48& value, std::size_t width);

/// One data line without its line end: `number` (the line's place in writing
/// order) in 3 characters, then the row's level in 10, volume in 16 and area
/// in 14, with nothing between the fields.
std::string data_line(int number, const Row& row);

/// The RowTable slot of the report's data line `number` (1 to 20): from row
/// 20 down to row 1 when row 1's level is greater than row 2's, otherwise
/// from row 1 up, so that the levels rise down the report.
std::size_t report_row(const WorkingData& data, int number);

/// The whole report of `data`: the title line (kTitleStart, ReportLakeName
/// byte for byte, kRepeatNoteText when RepeatNote is set), kColumnHeader and
/// the data lines of RowTable rows 1 to 20 -- from row 20 down to row 1 when
/// row 1's level is greater than row 2's, otherwise from row 1 up. CR LF ends
/// every line, the last included. RowTable must hold rows 1 to 20 (throws
/// std::logic_error otherwise).
std::string report_text(const WorkingData& data);

}  // namespace lakereport
