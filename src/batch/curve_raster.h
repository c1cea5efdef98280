// Curves drawn into a coverage mask of fixed size: the time is that of the
// pixels the lines cover and the memory that of the mask, however many
// times the lines cross each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "batch/plot_scale.h"

namespace lakereport {

/// Whether the length of the polyline `line`, its segments' lengths summed
/// from the first, exceeds `most` (in its units). The sum only grows, so
/// the segments after the one that takes it beyond `most` are not measured.
bool polyline_longer_than(const std::vector<PlotPoint>& line, double most);

/// A dash pattern: `on` units drawn, `off` units left out, from the start of
/// the line (both greater than 0).
struct Dashes {
  double on = 0;
  double off = 0;
};

/// How the pixels of one axis of a mask are cut into tiles of at most 16:
/// from the first pixel on, or from the edges of a frame (`frame_first` to
/// `frame_end`, one past its last pixel): the pixels before it, those of
/// it and those after it are each cut every 16 from their first, so that
/// the frame's edges are edges of tiles.
class TileGrid {
 public:
  static constexpr int kSize = 16;

  TileGrid() = default;
  TileGrid(int pixels, int frame_first = 0, int frame_end = -1);

  int count() const { return static_cast<int>(first_.size()) - 1; }
  /// The tile that holds pixel `p` (0 <= p < pixels).
  int of(int p) const { return tile_[static_cast<std::size_t>(p)]; }
  /// The first and last pixels of tile `t`.
  int first_of(int t) const { return first_[static_cast<std::size_t>(t)]; }
  int last_of(int t) const { return first_[static_cast<std::size_t>(t) + 1] - 1; }

 private:
  std::vector<std::uint16_t> tile_;
  std::vector<int> first_;  // each tile's first pixel, then the number of pixels
};

/// Which tiles of a mask (`width` x `height` pixels, row by row, at
/// `pixels`; the tiles of `columns` across and `rows` down) are fully
/// covered (255), looked at when asked and remembered: a tile fully covered
/// stays so, one drawn into since it was looked at is looked at again.
class FullTiles {
 public:
  FullTiles() = default;
  FullTiles(const std::uint8_t* pixels, int width, const TileGrid& columns, const TileGrid& rows);

  /// Whether every pixel of the tiles in row `tile_row` of tiles that hold
  /// the columns `first` to `last` (pixels, 0 <= first <= last < width) is
  /// fully covered.
  bool full(int tile_row, int first, int last);
  /// The same of the tiles in column `tile_column` of tiles that hold the
  /// rows `first` to `last` (0 <= first <= last < height).
  bool full_down(int tile_column, int first, int last);
  /// The pixels of row `row`, columns `first` to `last`, may have changed.
  void touch(int row, int first, int last);
  /// The pixels of column `column`, rows `first` to `last`, may have changed.
  void touch_down(int column, int first, int last);

  /// Looks at every tile and keeps, for all_full(), which were fully
  /// covered then (and so still are).
  void count();
  /// Whether every tile of the rows of tiles `top` to `bottom` and the
  /// columns of tiles `left` to `right` was fully covered when count() last
  /// ran: false before it ran, and where the tiles reach beyond the mask.
  bool all_full(int top, int bottom, int left, int right) const {
    // One unsigned comparison each: a negative number is beyond them all.
    const auto within = [](int first, int last, int count) {
      return static_cast<unsigned>(first) <= static_cast<unsigned>(last) &&
             static_cast<unsigned>(last) < static_cast<unsigned>(count);
    };
    if (sums_.empty() || !within(top, bottom, rows_) || !within(left, right, columns_)) return false;
    const std::uint32_t* above = sums_.data() + static_cast<std::size_t>(top) * stride_;
    const std::uint32_t* below = sums_.data() + static_cast<std::size_t>(bottom + 1) * stride_;
    const auto l = static_cast<std::size_t>(left), r = static_cast<std::size_t>(right) + 1;
    const std::uint32_t full = below[r] - above[r] - below[l] + above[l];
    return full == static_cast<std::uint32_t>(bottom - top + 1) * static_cast<std::uint32_t>(right - left + 1);
  }

 private:
  // A tile's state: looked at and found partly or fully covered (neither:
  // not looked at since drawn into), and in the high bits, the row in the
  // tile where a pixel not fully covered was seen last.
  enum State : std::uint8_t { kUnknown = 0, kPartly = 1, kFull = 2 };
  static constexpr int kHoleShift = 4;
  static constexpr std::uint8_t kKept = static_cast<std::uint8_t>(~kPartly);
  bool tile_full(int tile_row, int tile_column) {
    std::uint8_t& state = state_[static_cast<std::size_t>(tile_row) * static_cast<std::size_t>(columns_) +
                                 static_cast<std::size_t>(tile_column)];
    if ((state & (kPartly | kFull)) != 0) return (state & kFull) != 0;
    return look_at(tile_row, tile_column, state);
  }
  // Looks at the pixels of a tile not looked at since drawn into, and keeps
  // in `state` what it found.
  bool look_at(int tile_row, int tile_column, std::uint8_t& state);

  const std::uint8_t* pixels_ = nullptr;
  int width_ = 0, columns_ = 0, rows_ = 0;
  const TileGrid* column_grid_ = nullptr;
  const TileGrid* row_grid_ = nullptr;
  std::size_t stride_ = 1;  // columns_ + 1: the sums of a row of tiles
  std::vector<std::uint8_t> state_;
  // The full tiles of the rectangle of tiles from the first to (r, c),
  // at (r + 1) * (columns_ + 1) + c + 1: empty until count() runs.
  std::vector<std::uint32_t> sums_;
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
  /// Sets to full coverage the pixels whose centres lie well inside the
  /// stroke of `line` (`line_width` units wide, solid): some of the pixels
  /// that stroke() covers fully, never one that it covers less. Quick: a
  /// span of each row, no pixel's coverage computed. A tangle filled so
  /// first is mostly fully covered before it is stroked, and stroke() then
  /// passes over most of it; the pixels come out as stroke() alone makes them.
  void fill_cores(const std::vector<PlotPoint>& line, double line_width);
  /// How many segments stroke() and fill_cores() draw between two counts of
  /// the fully covered tiles (512 unless set; 0: never counted, each row of
  /// tiles looked at alone). Runs of rows of tiles that the count shows full
  /// are passed over at once; the pixels are the same whatever the number.
  void count_full_tiles_every(std::size_t segments) { count_every_ = segments; }
  /// Lays the tiles from the edges of the frame of pixels `left` to
  /// `right` - 1 across and `top` to `bottom` - 1 down, where the lines
  /// drawn lie but for their width (from the mask's first pixels unless
  /// set): the tiles along the frame's inside then fill although the pixels
  /// beyond it, which only the lines' edges reach, do not. The pixels are
  /// the same whatever the tiles.
  void lay_tiles_on_frame(int left, int top, int right, int bottom);

 private:
  // The mask painted over this one while a line is stroked, with its full
  // tiles (none where `pixels` is null).
  struct Over {
    const std::uint8_t* pixels = nullptr;
    FullTiles tiles;
  };
  // A segment from a to b in pixels, with round ends, `reach` pixels from
  // the segment to the edge where coverage falls to 0; dashed by `dashes`
  // (in pixels) from the place `dash_at` of the pattern at a, if given.
  // Pixels fully covered in `over` are passed over, and so are the rows
  // of a tile's height whose pixels near enough to the segment to change
  // lie in fully covered tiles (runs of them at once where the tiles
  // counted last show them full).
  void capsule(PlotPoint a, PlotPoint b, double reach, double dash_at, const Dashes* dashes, Over& over);
  // The pixels of rows across the segment from a to b (in pixels) whose
  // centres lie within `inner` of it, beside it, set to full coverage.
  void core(PlotPoint a, PlotPoint b, double inner);
  PlotPoint to_pixels(PlotPoint p) const;

  int width_, height_;
  double scale_;
  PlotPoint origin_;
  std::vector<std::uint8_t> cover_;
  TileGrid columns_, rows_;
  FullTiles tiles_;
  std::size_t count_every_ = 512;
};

}  // namespace lakereport
