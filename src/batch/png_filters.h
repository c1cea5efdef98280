// The filter a PNG writer picks for each row of an 8-bit grey image when
// every filter may be used: the one whose filtered bytes, each taken as a
// signed number, have the least sum of absolute values; on a tie the first
// of none, by the left, by the row above, by the average, by Paeth's
// predictor (libpng's own choice, which cairo's PNG writer leaves on).
#pragma once

namespace lakereport {

/// The filters a row may be filtered by, as bits.
enum PngFilters : unsigned {
  kPngFilterNone = 1,
  kPngFilterSub = 2,
  kPngFilterUp = 4,
  kPngFilterAverage = 8,
  kPngFilterPaeth = 16,
  kPngAllFilters = 31,
};

/// The filters libpng tries on the rows of a `width` x `height` image when
/// it may use all of them: none that looks at a neighbour the image lacks
/// (above in an image of one row, to the left in one of one column).
unsigned png_filters_for(int width, int height);

/// The `width` bytes at `row` filtered at `out` (`width` + 1 bytes, the
/// filter's number first) by the one of `filters` whose bytes have the least
/// sum of absolute values as signed numbers, the first on a tie; `above` is
/// the row above, nullptr for the first row (taken as zeros). A row with
/// only the filter none is left as it is.
void filter_grey_row(const unsigned char* row, const unsigned char* above, int width, unsigned filters,
                     unsigned char* out);

}  // namespace lakereport
