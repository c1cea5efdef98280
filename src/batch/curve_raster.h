// Curves drawn into a coverage mask of fixed size: the time is that of the
// pixels the lines cover and the memory that of the mask, however many
// times the lines cross each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "batch/plot_scale.h"

namespace lakereport {

/// The total length of the polyline `line`, in its units.
double polyline_length(const std::vector<PlotPoint>& line);

/// A dash pattern: `on` units drawn, `off` units left out, from the start of
/// the line (both greater than 0).
struct Dashes {
  double on = 0;
  double off = 0;
};

/// `width` x `height` pixels of coverage, 0 (none) to 255 (full), row by row,
/// that show a region of a picture: pixel (i, j) covers the picture's points
/// from origin + (i, j) / scale to origin + (i + 1, j + 1) / scale.
class CoverageMask {
 public:
  CoverageMask(int width, int height, double scale, PlotPoint origin);

  int width() const { return width_; }
  int height() const { return height_; }
  /// The bytes of the mask, `width()` a row.
  const std::uint8_t* data() const { return cover_.data(); }
  std::uint8_t* data() { return cover_.data(); }

  /// Adds `line` (in the picture's units) stroked `line_width` units wide
  /// with round caps and joins, dashed by `dashes` if given: each pixel
  /// keeps the greatest coverage of it, that of the pixel's share within
  /// half the line's width of the line (at least the share of its centre).
  /// A line of one point is a dot. Where `hidden_by` (a mask of the same
  /// size, painted over this one) covers eight pixels of a row fully, they
  /// are passed over: nothing drawn there can be seen.
  void stroke(const std::vector<PlotPoint>& line, double line_width, const Dashes* dashes = nullptr,
              const CoverageMask* hidden_by = nullptr);

 private:
  // A segment from a to b in pixels, with round ends, `reach` pixels from
  // the segment to the edge where coverage falls to 0; dashed by `dashes`
  // (in pixels) from the place `dash_at` of the pattern at a, if given.
  // Pixels fully covered in `hidden` (laid out as the mask drawn into, or
  // null) are passed over.
  void capsule(PlotPoint a, PlotPoint b, double reach, double dash_at, const Dashes* dashes,
               const std::uint8_t* hidden, const std::uint8_t* hidden_transposed);
  PlotPoint to_pixels(PlotPoint p) const;
  // Takes the pixels drawn into the transposed mask into the mask.
  void take_transposed();

  int width_, height_;
  double scale_;
  PlotPoint origin_;
  std::vector<std::uint8_t> cover_;
  // Segments wider than high, drawn column by column as rows of this
  // (height_ rows wide, width_ high), while a line is stroked.
  std::vector<std::uint8_t> transposed_;
};

}  // namespace lakereport
