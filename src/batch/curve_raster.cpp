#include "batch/curve_raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace lakereport {

bool polyline_longer_than(const std::vector<PlotPoint>& line, double most) {
  double length = 0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    length += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    if (length > most) return true;
  }
  return false;
}

CoverageMask::CoverageMask(int width, int height, double scale, PlotPoint origin)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      scale_(scale),
      origin_(origin),
      cover_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)),
      columns_(width_),
      rows_(height_) {}

void CoverageMask::lay_tiles_on_frame(int left, int top, int right, int bottom) {
  columns_ = TileGrid(width_, left, right);
  rows_ = TileGrid(height_, top, bottom);
}

PlotPoint CoverageMask::to_pixels(PlotPoint p) const {
  return {(p.x - origin_.x) * scale_, (p.y - origin_.y) * scale_};
}

TileGrid::TileGrid(int pixels, int frame_first, int frame_end) {
  pixels = std::max(pixels, 0);
  if (frame_end < 0 || frame_end > pixels) frame_end = pixels;
  frame_first = std::clamp(frame_first, 0, frame_end);
  tile_.resize(static_cast<std::size_t>(pixels));
  for (int p = 0; p < pixels;) {
    const int end = std::min(p < frame_first ? frame_first : p < frame_end ? frame_end : pixels, p + kSize);
    first_.push_back(p);
    std::fill(tile_.begin() + p, tile_.begin() + end, static_cast<std::uint16_t>(first_.size() - 1));
    p = end;
  }
  first_.push_back(pixels);
}

FullTiles::FullTiles(const std::uint8_t* pixels, int width, const TileGrid& columns, const TileGrid& rows)
    : pixels_(pixels),
      width_(width),
      columns_(columns.count()),
      rows_(rows.count()),
      column_grid_(&columns),
      row_grid_(&rows),
      stride_(static_cast<std::size_t>(columns_) + 1),
      state_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), kUnknown) {}

bool FullTiles::look_at(int tile_row, int tile_column, std::uint8_t& state) {
  const int first_row = row_grid_->first_of(tile_row), last_row = row_grid_->last_of(tile_row);
  const int first = column_grid_->first_of(tile_column), count = column_grid_->last_of(tile_column) - first + 1;
  const auto row_full = [&](int j) {
    const std::uint8_t* p = pixels_ + static_cast<std::size_t>(j) * static_cast<std::size_t>(width_) +
                            static_cast<std::size_t>(first);
    if (count < 8) return std::all_of(p, p + count, [](std::uint8_t v) { return v == 255; });
    // Eight pixels at a time, the last eight overlapping the ones before.
    std::uint64_t all = ~std::uint64_t{0};
    for (int i = 0; i < count; i += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, p + std::min(i, count - 8), sizeof eight);
      all &= eight;
    }
    return all == ~std::uint64_t{0};
  };
  // The row where a pixel not fully covered was seen last is looked at
  // first: a tile nearly full is mostly still not full there.
  int hole = state >> kHoleShift;
  bool full = first_row + hole > last_row || row_full(first_row + hole);
  for (int j = first_row; j <= last_row && full; ++j) {
    if (!row_full(j)) {
      full = false;
      hole = j - first_row;
    }
  }
  state = full ? std::uint8_t{kFull} : static_cast<std::uint8_t>(kPartly | hole << kHoleShift);
  return full;
}

bool FullTiles::full(int tile_row, int first, int last) {
  for (int t = column_grid_->of(first); t <= column_grid_->of(last); ++t)
    if (!tile_full(tile_row, t)) return false;
  return true;
}

bool FullTiles::full_down(int tile_column, int first, int last) {
  for (int t = row_grid_->of(first); t <= row_grid_->of(last); ++t)
    if (!tile_full(t, tile_column)) return false;
  return true;
}

// A tile fully covered stays so; any other is looked at again, from the
// row of its pixel not fully covered.
void FullTiles::touch(int row, int first, int last) {
  std::uint8_t* states = state_.data() + static_cast<std::size_t>(row_grid_->of(row)) * static_cast<std::size_t>(columns_);
  for (int t = column_grid_->of(first); t <= column_grid_->of(last); ++t) states[t] &= kKept;
}

void FullTiles::touch_down(int column, int first, int last) {
  const auto tile_column = static_cast<std::size_t>(column_grid_->of(column));
  for (int t = row_grid_->of(first); t <= row_grid_->of(last); ++t)
    state_[static_cast<std::size_t>(t) * static_cast<std::size_t>(columns_) + tile_column] &= kKept;
}

void FullTiles::count() {
  sums_.assign(stride_ * (static_cast<std::size_t>(rows_) + 1), 0);
  for (int r = 0; r < rows_; ++r) {
    std::uint32_t in_row = 0;
    const std::uint32_t* above = sums_.data() + static_cast<std::size_t>(r) * stride_;
    std::uint32_t* sums = sums_.data() + static_cast<std::size_t>(r + 1) * stride_;
    for (int c = 0; c < columns_; ++c) {
      in_row += tile_full(r, c) ? 1U : 0U;
      sums[c + 1] = above[c + 1] + in_row;
    }
  }
}


namespace {

// std::fmod(x, period) for x >= 0 and period > 0, with the same result, which
// is exact: x less the whole periods in it. Their number, from the rounded
// quotient, is at most one off below 2^52 of them, which the remainder
// shows (below 0 or not below the period); the remainder that fma gives
// for the right number is exact, as it is representable.
double wrapped(double x, double period) {
  if (x >= 0 && x < period) return x;
  const double quotient = x / period;
  if (!(x >= 0 && period > 0 && quotient < 0x1p52)) return std::fmod(x, period);
  const double whole = std::floor(quotient);
  const double rest = std::fma(-whole, period, x);
  if (rest < 0) return std::fma(-(whole - 1), period, x);
  if (rest >= period) return std::fma(-(whole + 1), period, x);
  return rest;
}

// The number of leading bands of `bands` (at least 1) that `passed` (of
// the first n of them, true for fewer where true for n) passes over: none
// where the first is not, all where it can, all but the last (where a
// line mostly ends, beyond the tiles that fill) where it can, else found
// by doubling and halving.
template <typename Passed>
int bands_passed(int bands, const Passed& passed) {
  if (!passed(1)) return 0;
  if (bands == 1 || passed(bands)) return bands;
  if (bands > 2 && passed(bands - 1)) return bands - 1;
  int known = 1, beyond = bands;
  for (int n = 2; n < beyond && passed(n); n *= 2) known = n;
  beyond = std::min(beyond, std::max(1, 2 * known));
  while (beyond - known > 1) {
    const int n = known + (beyond - known) / 2;
    (passed(n) ? known : beyond) = n;
  }
  return known;
}

// Selections by value, which the compiler turns into vector lanes' min and
// max (std::clamp and std::max by reference keep branches).
inline float at_least(float v, float low) { return v > low ? v : low; }
inline float at_most(float v, float high) { return v < high ? v : high; }
inline float clamp01(float v) { return at_most(at_least(v, 0.0F), 1.0F); }
// The greatest whole number not above v (std::floor is a call where the
// processor has no instruction for it).
inline int floor_int(float v) {
  const int i = static_cast<int>(v);
  return i - static_cast<int>(v < static_cast<float>(i));
}
inline int floor_of(double v) {
  const int i = static_cast<int>(v);
  return i - static_cast<int>(v < static_cast<double>(i));
}

// The greatest whole number not above v, at most `most` (a whole number
// from -2^20 to 2^20), and the least not below it, at least `least`, for
// places in or near a mask (below -2^20, the nearer of those is given):
// one conversion, with no branch, for the rows of a line's core.
constexpr double kWithin = 1 << 20;
inline double greater_of(double a, double b) { return a > b ? a : b; }
inline double lesser_of(double a, double b) { return a < b ? a : b; }
inline int floor_at_most(double v, double most) {
  return static_cast<int>(lesser_of(greater_of(v, -kWithin), most) + kWithin) - static_cast<int>(kWithin);
}
inline int ceil_at_least(double v, double least) { return -floor_at_most(-v, -least); }

// Eight pixels read as one word, the first `count` of them (0 to 8) fully
// covered and the others not covered: in the order they lie in memory,
// whichever end of a word that is.
constexpr std::array<std::uint64_t, 9> kFirstOfEight = [] {
  std::array<std::uint64_t, 9> words{};
  for (std::size_t count = 0; count <= 8; ++count) {
    std::array<std::uint8_t, 8> pixels{};
    for (std::size_t k = 0; k < count; ++k) pixels[k] = 255;
    words[count] = std::bit_cast<std::uint64_t>(pixels);
  }
  return words;
}();

// `count` pixels from `first` set to full coverage: short runs by a few
// stores that may overlap.
inline void fill_full(std::uint8_t* first, int count) {
  constexpr std::uint64_t kFull8 = ~std::uint64_t{0};
  constexpr std::uint32_t kFull4 = ~std::uint32_t{0};
  if (count > 16) {
    std::memset(first, 255, static_cast<std::size_t>(count));
  } else if (count >= 8) {
    std::memcpy(first, &kFull8, sizeof kFull8);
    std::memcpy(first + count - 8, &kFull8, sizeof kFull8);
  } else if (count >= 4) {
    std::memcpy(first, &kFull4, sizeof kFull4);
    std::memcpy(first + count - 4, &kFull4, sizeof kFull4);
  } else {
    first[0] = 255;
    first[count / 2] = 255;
    first[count - 1] = 255;
  }
}

// Pixels `first` to `first + count - 1` (none where count <= 0) of a row
// of `width` pixels from `row` set to full coverage: up to eight of them,
// as a line's core mostly is across a row, by one store of eight with the
// others as they were (no branch on the count, which changes from row to
// row).
inline void fill_full_in_row(std::uint8_t* row, int first, int count, int width) {
  if (count <= 8 && first <= width - 8) {
    std::uint64_t eight;
    std::memcpy(&eight, row + first, sizeof eight);
    eight |= kFirstOfEight[static_cast<std::size_t>(std::max(count, 0))];
    std::memcpy(row + first, &eight, sizeof eight);
  } else if (count > 0) {
    fill_full(row + first, count);
  }
}

// A pixel's coverage, kept where it is greater, from how far inside the
// line's edge its centre lies.
inline void cover(std::uint8_t& pixel, float inside) {
  const auto value = static_cast<std::uint8_t>(static_cast<int>(clamp01(inside) * 255 + 0.5F));
  pixel = value > pixel ? value : pixel;
}

// The coverage of pixels of one row by one segment, from a, in a mask's
// pixels: (ex0, ey0) is the first pixel's centre less a.
struct Row {
  float dx, dy, inverse, reach, length, on, period, per_period, start;
  bool dashed;
  float nx, ny;  // the segment's unit normal

  // Whether every one of `count` pixels from the first lies beside the
  // segment, none beyond its ends: their distance is that from the line.
  bool beside(float ex_first, float ey0, int count) const {
    const float t0 = (ex_first * dx + ey0 * dy) * inverse;
    const float t1 = t0 + static_cast<float>(count - 1) * dx * inverse;
    return static_cast<bool>(static_cast<int>(std::min(t0, t1) >= 0) & static_cast<int>(std::max(t0, t1) <= 1));
  }

  enum class Dash { kOn, kOff, kMixed };
  // Where `count` pixels from the first, all beside the segment, lie in the
  // pattern: all within one dash, all far enough into a gap between two
  // to be left as they are, or neither.
  Dash dash_of(float ex_first, float ey0, int count) const {
    const float t0 = (ex_first * dx + ey0 * dy) * inverse;
    const float t1 = t0 + static_cast<float>(count - 1) * dx * inverse;
    const float u0 = start + std::min(t0, t1) * length;
    const float u1 = start + std::max(t0, t1) * length;
    const float base = static_cast<float>(floor_int(u0 * per_period)) * period;
    const float p0 = u0 - base, p1 = u1 - base;
    if (p1 < on) return Dash::kOn;
    if (p0 >= on + reach && p1 <= period - reach) return Dash::kOff;
    return Dash::kMixed;
  }

  // `Count` pixels beside the segment, solid.
  template <int Count>
  void cover_beside(std::uint8_t* out, float ex_first, float ey0) const {
    const float from_line = ex_first * nx + ey0 * ny;
    for (int k = 0; k < Count; ++k)
      lakereport::cover(out[k], reach - std::fabs(from_line + static_cast<float>(k) * nx));
  }

  // `Count` pixels, or `count` where `Count` is 0.
  template <int Count>
  void cover(std::uint8_t* out, float ex_first, float ey0, int count) const {
    const int n = Count > 0 ? Count : count;
    if (dashed) {
      for (int k = 0; k < n; ++k) {
        const float ex0 = ex_first + static_cast<float>(k);
        const float t = clamp01((ex0 * dx + ey0 * dy) * inverse);
        const float ex = ex0 - t * dx;
        const float ey = ey0 - t * dy;
        // The distance along the line to the nearest dash: none within a
        // dash, else to the nearer of its neighbours' ends.
        const float u = start + t * length;
        const float phase = u - static_cast<float>(static_cast<int>(u * per_period)) * period;
        const float gap = at_least(at_most(phase - on, period - phase), 0.0F);
        lakereport::cover(out[k], reach - std::sqrt(ex * ex + ey * ey + gap * gap));
      }
      return;
    }
    for (int k = 0; k < n; ++k) {
      const float ex0 = ex_first + static_cast<float>(k);
      const float t = clamp01((ex0 * dx + ey0 * dy) * inverse);
      const float ex = ex0 - t * dx;
      const float ey = ey0 - t * dy;
      lakereport::cover(out[k], reach - std::sqrt(ex * ex + ey * ey));
    }
  }
};

}  // namespace

void CoverageMask::capsule(PlotPoint a, PlotPoint b, double reach, double dash_at, const Dashes* dashes,
                           Over& over) {
  // Row by row along the longer extent: a segment more wide than high is
  // drawn column by column, with its coordinates swapped. Row j's pixel i
  // (of the swapped ones) lies at target + j * row_step + i * step.
  const bool steep = std::fabs(b.y - a.y) >= std::fabs(b.x - a.x);
  if (!steep) {
    std::swap(a.x, a.y);
    std::swap(b.x, b.y);
  }
  std::uint8_t* const target = cover_.data();
  const std::size_t row_step = steep ? static_cast<std::size_t>(width_) : 1;
  const std::size_t step = steep ? 1 : static_cast<std::size_t>(width_);
  const std::uint8_t* const above = over.pixels;
  const int width = steep ? width_ : height_;
  const int height = steep ? height_ : width_;
  // The tiles along the rows drawn and across them.
  const TileGrid& along = steep ? rows_ : columns_;
  const TileGrid& across = steep ? columns_ : rows_;

  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  // The rows whose middles lie within `reach` of the segment's rows, with
  // a 32nd of a pixel to spare for the floats' error: the pixels of any
  // other lie farther from every point of it and get no coverage.
  constexpr double kSpare = 1.0 / 32;
  const int first_row = std::max(0, static_cast<int>(std::ceil(std::min(a.y, b.y) - reach - 0.5 - kSpare)));
  const int last_row = std::min(height - 1, static_cast<int>(std::floor(std::max(a.y, b.y) + reach - 0.5 + kSpare)));
  // At a row, the pixels within `reach` of the segment lie within twice
  // that of where the segment (its end, beyond it) crosses the row, as the
  // segment is at least as high as it is wide.
  const int half = static_cast<int>(std::ceil(2 * reach));
  // In floats from here: the loop over a row's pixels runs in vector lanes.
  const float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
  const float finverse = length2 > 0 ? static_cast<float>(1 / length2) : 0.0F;
  const float per_dy = dy != 0 ? static_cast<float>(1 / dy) : 0.0F;
  const float freach = static_cast<float>(reach);
  const float flength = static_cast<float>(std::sqrt(length2));
  const float on = dashes != nullptr ? static_cast<float>(dashes->on) : 0;
  const float period = dashes != nullptr ? static_cast<float>(dashes->on + dashes->off) : 1;
  const float ax = static_cast<float>(a.x), ay = static_cast<float>(a.y);
  const float per_length = flength > 0 ? 1 / flength : 0.0F;
  const Row row{fdx,    fdy, finverse, freach, flength, on, period, 1 / period, static_cast<float>(dash_at), dashes != nullptr,
                -fdy * per_length, fdx * per_length};
  // Where the segment (its end, beyond it) crosses the middle of row j: it
  // moves one way only from row to row.
  const auto cross_at = [&](int j) { return ax + clamp01((static_cast<float>(j) + 0.5F - ay) * per_dy) * fdx; };
  // Every point of row j within `reach` of the segment lies within
  // reach * length / |dy| of that crossing (the line's crossing, or beyond
  // its end, the end's), a pixel whose centre lies farther gets no
  // coverage: only the pixels nearer, with a 32nd of a pixel to spare for
  // the floats' error, can change. Where they are fully covered, drawing
  // the row changes nothing.
  const float near = (fdy != 0 ? freach * flength * std::fabs(per_dy) : freach) + 1.0F / 32;
  // The first and last of those pixels of rows whose crossings lie from
  // x0 to x1, within the row.
  struct Near {
    int first, last;
  };
  const auto near_of = [&](float x0, float x1) {
    return Near{std::max(0, -floor_int(near + 0.5F - std::min(x0, x1))),
                std::min(width - 1, floor_int(std::max(x0, x1) + near - 0.5F))};
  };
  // The pixels of a column drawn as a row, copied out and back.
  std::vector<std::uint8_t> scratch(steep ? 0 : static_cast<std::size_t>(std::max(8, 2 * half + 1)));
  const auto draw = [&](std::uint8_t* first_pixel, int count, const auto& cover_row) {
    if (steep) {
      cover_row(first_pixel);
      return;
    }
    for (int k = 0; k < count; ++k) scratch[static_cast<std::size_t>(k)] = first_pixel[static_cast<std::size_t>(k) * step];
    cover_row(scratch.data());
    for (int k = 0; k < count; ++k) first_pixel[static_cast<std::size_t>(k) * step] = scratch[static_cast<std::size_t>(k)];
  };
  // Of the eight pixels from three before a row's crossing, those near
  // enough to change lie within floor(near + 0.5) pixels of the crossing's
  // own (the fourth), wherever in it the crossing lies: the others (0xFF
  // each in `beyond_near`; none where that reaches past the eight) need not
  // be looked at.
  const int near_pixels = floor_int(near + 0.5F);
  const std::uint64_t beyond_near =
      near_pixels <= 3 ? ~(kFirstOfEight[static_cast<std::size_t>(4 + near_pixels)] &
                           ~kFirstOfEight[static_cast<std::size_t>(3 - near_pixels)])
                       : 0;
  // Whether the eight pixels from `first_pixel` are fully covered, but for
  // those of `passed` (0xFF a pixel).
  const auto full_window = [&](const std::uint8_t* first_pixel, std::uint64_t passed) {
    std::uint64_t window;
    if (steep) {
      std::memcpy(&window, first_pixel, sizeof window);
    } else {
      // In memory's order, as eight pixels of a row read as one word.
      window = 0;
      for (int k = 0; k < 8; ++k)
        window |= std::uint64_t{first_pixel[static_cast<std::size_t>(k) * step]}
                  << (std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k);
    }
    return (window | passed) == ~std::uint64_t{0};
  };
  const auto touch = [&](int j, int first, int last) {
    if (steep) {
      tiles_.touch(j, first, last);
    } else {
      tiles_.touch_down(j, first, last);
    }
  };
  // Whether the tiles counted last show fully covered every pixel that rows
  // j (crossed at `from`) to `end` would draw in the mask over this one
  // (only where each row would draw eight pixels), or every pixel near
  // enough to change in this one: such rows are passed over below too, one
  // row of tiles at a time.
  const auto counted_full = [&](int j, float from, int end) {
    const float to = cross_at(end);
    const int top = along.of(j), bottom = along.of(end);
    const auto full_in = [&](const FullTiles& tiles, int first, int last) {
      if (first > last) return true;
      const int left = across.of(first), right = across.of(last);
      return steep ? tiles.all_full(top, bottom, left, right) : tiles.all_full(left, right, top, bottom);
    };
    // The mask over this one first: under it, as the area's curve lies
    // under the volume's, this one's tiles mostly stay empty.
    if (above != nullptr) {
      const int least = floor_int(std::min(from, to)), most = floor_int(std::max(from, to));
      if (half <= 4 && least - 3 >= 0 && most + 4 < width && full_in(over.tiles, least - 3, most + 4)) return true;
    }
    const Near pixels = near_of(from, to);
    return full_in(tiles_, pixels.first, pixels.last);
  };
  for (int j = first_row, next_band = first_row; j <= last_row; ++j) {
    // At the first row of each row of tiles: where every pixel the rows up
    // to the next row of tiles would draw lies in tiles fully covered, in
    // this mask or in the one over it, they are passed over at once.
    if (j == next_band) {
      const int tile_row = along.of(j);
      next_band = along.last_of(tile_row) + 1;
      const int bands = along.of(last_row) - tile_row + 1;
      const auto band_end_of = [&](int n) { return std::min(last_row, along.last_of(tile_row + n - 1)); };
      const float from = cross_at(j);
      const int passed = bands_passed(bands, [&](int n) { return counted_full(j, from, band_end_of(n)); });
      if (passed > 0) {
        j = band_end_of(passed);
        next_band = j + 1;
        continue;
      }
      const int band_end = std::min(last_row, along.last_of(tile_row));
      const float to = cross_at(band_end);
      const auto full_in = [&](FullTiles& tiles, int first, int last) {
        return first > last || (steep ? tiles.full(tile_row, first, last) : tiles.full_down(tile_row, first, last));
      };
      // The mask over this one passes over only the eight pixels a row
      // would draw, and only where all eight lie in the mask.
      const int least = floor_int(std::min(from, to)), most = floor_int(std::max(from, to));
      const bool eights = half <= 4 && least - 3 >= 0 && most + 4 < width;
      const Near pixels = near_of(from, to);
      if ((eights && above != nullptr && full_in(over.tiles, least - 3, most + 4)) ||
          full_in(tiles_, pixels.first, pixels.last)) {
        j = band_end;
        continue;
      }
    }
    const float ey0 = static_cast<float>(j) + 0.5F - ay;
    const int crossing = floor_int(cross_at(j));
    std::uint8_t* line = target + static_cast<std::size_t>(j) * row_step;
    // Eight pixels from three before the crossing hold every pixel within
    // 3.5 of it; elsewhere, and at the mask's edges, as many as needed.
    if (half <= 4 && crossing - 3 >= 0 && crossing + 4 < width) {
      // Pixels already fully covered stay so: where other lines crossed
      // before, as in a tangle, nothing is left to draw.
      std::uint8_t* const first_pixel = line + static_cast<std::size_t>(crossing - 3) * step;
      if (above != nullptr && full_window(above + (first_pixel - target), 0)) continue;
      if (full_window(first_pixel, beyond_near)) continue;
      const float ex_first = static_cast<float>(crossing - 3) + 0.5F - ax;
      const Row::Dash dash = length2 == 0 || !row.beside(ex_first, ey0, 8) ? Row::Dash::kMixed
                             : row.dashed                 ? row.dash_of(ex_first, ey0, 8)
                                                          : Row::Dash::kOn;
      if (dash == Row::Dash::kOff) continue;
      if (dash == Row::Dash::kOn) {
        draw(first_pixel, 8, [&](std::uint8_t* out) { row.cover_beside<8>(out, ex_first, ey0); });
      } else {
        draw(first_pixel, 8, [&](std::uint8_t* out) { row.cover<8>(out, ex_first, ey0, 8); });
      }
      touch(j, crossing - 3, crossing + 4);
    } else {
      const int first = std::max(0, crossing - half);
      const int last = std::min(width - 1, crossing + half);
      if (first > last) continue;
      draw(line + static_cast<std::size_t>(first) * step, last - first + 1, [&](std::uint8_t* out) {
        row.cover<0>(out, static_cast<float>(first) + 0.5F - ax, ey0, last - first + 1);
      });
      touch(j, first, last);
    }
  }
}

void CoverageMask::core(PlotPoint a, PlotPoint b, double inner) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  // A segment shorter than a pixel has no pixels beside it worth the work.
  if (length2 < 1) return;
  const double reach = inner * std::sqrt(length2);
  // The centres (x, y) beside the segment within `inner` of it: where
  //   |dx (y - a.y) - dy (x - a.x)| <= inner * length   (from the line)
  //   0 <= dx (x - a.x) + dy (y - a.y) <= length2       (beside it)
  // In row j, each bounds x - a.x from below and above by lines in
  // y = j + 0.5 - a.y (none where its factor of x is 0 but the row is
  // within it): the row's span is where all hold.
  struct Bound {
    double at = 0, per_y = 0;
    double of(double y) const { return at + per_y * y; }
  };
  constexpr double kFar = 1e9;
  Bound low[2] = {{-kFar, 0}, {-kFar, 0}}, high[2] = {{kFar, 0}, {kFar, 0}};
  const auto bound = [&](int c, double k, Bound from, Bound to) {  // from <= k (x - a.x) <= to
    if (k == 0) return;
    const Bound u{from.at / k, from.per_y / k}, v{to.at / k, to.per_y / k};
    low[c] = k > 0 ? u : v;
    high[c] = k > 0 ? v : u;
  };
  bound(0, -dy, {-reach, -dx}, {reach, -dx});
  bound(1, dx, {0, -dy}, {length2, -dy});
  // Where a factor is 0, the rows within the bound.
  const double y_low = dy == 0 ? a.y - inner : dx == 0 ? std::min(a.y, b.y) : -kFar;
  const double y_high = dy == 0 ? a.y + inner : dx == 0 ? std::max(a.y, b.y) : kFar;
  // The pixels whose centres lie from a.x + from to a.x + to: from
  // ceil(a.x + from - 0.5) to floor(a.x + to - 0.5), within the mask.
  const double last_column = width_ - 1;
  const auto first_pixel = [&](double from) { return ceil_at_least(a.x + from - 0.5, 0); };
  const auto last_pixel = [&](double to) { return floor_at_most(a.x + to - 0.5, last_column); };
  const int first_row = std::max(0, -floor_of(0.5 - std::max(std::min(a.y, b.y) - inner, y_low)));
  const int last_row = std::min(height_ - 1, floor_of(std::min(std::max(a.y, b.y) + inner, y_high) - 0.5));
  // Band by band of the rows of a row of tiles. A band whose pixels all lie
  // in fully covered tiles is passed over: they lie within the least of the
  // lower bounds and the greatest of the upper ones at its first and last
  // rows (each bound is a line).
  // The pixels rows `from` to `to` fill lie from `least` to `most`.
  struct Span {
    int least, most;
  };
  const auto span_of = [&](int from, int to) {
    const double y0 = from + 0.5 - a.y, y1 = to + 0.5 - a.y;
    const auto least_of = [&](const Bound& l) { return std::min(l.of(y0), l.of(y1)); };
    const auto most_of = [&](const Bound& h) { return std::max(h.of(y0), h.of(y1)); };
    return Span{first_pixel(std::max(least_of(low[0]), least_of(low[1]))),
                last_pixel(std::min(most_of(high[0]), most_of(high[1])))};
  };
  bool filled = false;  // the band before was filled
  for (int band = first_row; band <= last_row; band = rows_.last_of(rows_.of(band)) + 1) {
    // Runs of bands whose pixels the tiles counted last show fully covered
    // are passed over at once; after a band filled, where the next is
    // mostly not full either, the next is looked at alone first.
    const int tile_row = rows_.of(band);
    const int bands = rows_.of(last_row) - tile_row + 1;
    const auto band_end_of = [&](int n) { return std::min(last_row, rows_.last_of(tile_row + n - 1)); };
    const int passed = filled ? 0 : bands_passed(bands, [&](int n) {
      const int end = band_end_of(n);
      const Span span = span_of(band, end);
      return span.least > span.most ||
             tiles_.all_full(tile_row, rows_.of(end), columns_.of(span.least), columns_.of(span.most));
    });
    if (passed > 0) {
      band = band_end_of(passed);
      continue;
    }
    const int band_end = std::min(last_row, rows_.last_of(tile_row));
    const auto [least, most] = span_of(band, band_end);
    filled = false;
    if (least > most || tiles_.full(tile_row, least, most)) continue;
    filled = true;
    // The rows' spans first, all at once in the vector lanes, then their pixels.
    int firsts[TileGrid::kSize], lasts[TileGrid::kSize];
    const int rows = band_end - band + 1;
    for (int r = 0; r < rows; ++r) {
      const double y = band + r + 0.5 - a.y;
      firsts[r] = first_pixel(greater_of(low[0].of(y), low[1].of(y)));
      lasts[r] = last_pixel(lesser_of(high[0].of(y), high[1].of(y)));
    }
    std::uint8_t* row = cover_.data() + static_cast<std::size_t>(band) * static_cast<std::size_t>(width_);
    for (int r = 0; r < rows; ++r, row += width_)
      fill_full_in_row(row, firsts[r], lasts[r] - firsts[r] + 1, width_);
    tiles_.touch(band, least, most);
  }
}

void CoverageMask::fill_cores(const std::vector<PlotPoint>& line, double line_width) {
  // stroke() covers a pixel fully from 1 pixel inside the line's edge; the
  // hundredth of a pixel more is far beyond the error of its floats.
  const double inner = line_width * scale_ / 2 + 0.5 - 1.01;
  if (inner <= 0) return;
  tiles_ = FullTiles(cover_.data(), width_, columns_, rows_);
  // The longest segments first: the cores they fill are the most, and the
  // shorter ones then mostly lie in tiles full already. The pixels filled
  // are the same in any order.
  std::vector<std::pair<double, std::size_t>> longest;
  longest.reserve(line.size());
  for (std::size_t k = 1; k < line.size(); ++k) {
    const double dx = line[k].x - line[k - 1].x, dy = line[k].y - line[k - 1].y;
    const double length2 = dx * dx + dy * dy;
    longest.emplace_back(length2 > 0 ? -length2 : 0.0, k);  // (not a number: 0)
  }
  std::sort(longest.begin(), longest.end());
  for (std::size_t n = 0; n < longest.size(); ++n) {
    if (count_every_ > 0 && (n + 1) % count_every_ == 0) tiles_.count();
    const std::size_t k = longest[n].second;
    core(to_pixels(line[k - 1]), to_pixels(line[k]), inner);
  }
}

void CoverageMask::stroke(const std::vector<PlotPoint>& line, double line_width, const Dashes* dashes,
                          const CoverageMask* hidden_by) {
  if (line.empty()) return;
  if (hidden_by != nullptr && (hidden_by->width_ != width_ || hidden_by->height_ != height_)) hidden_by = nullptr;
  tiles_ = FullTiles(cover_.data(), width_, columns_, rows_);
  Over over;
  if (count_every_ > 0) tiles_.count();
  if (hidden_by != nullptr) {
    over = Over{hidden_by->cover_.data(), FullTiles(hidden_by->cover_.data(), width_, columns_, rows_)};
    if (count_every_ > 0) over.tiles.count();
  }
  const double reach = line_width * scale_ / 2 + 0.5;
  const bool dashed = dashes != nullptr && dashes->on > 0 && dashes->off > 0;
  // The pattern in pixels, and the place in it of each segment's start.
  const Dashes pattern = dashed ? Dashes{dashes->on * scale_, dashes->off * scale_} : Dashes{};
  const double period = pattern.on + pattern.off;
  double at = 0;
  PlotPoint from = to_pixels(line.front());
  if (line.size() == 1) capsule(from, from, reach, 0, nullptr, over);
  for (std::size_t k = 1; k < line.size(); ++k) {
    if (count_every_ > 0 && k % count_every_ == 0) tiles_.count();
    const PlotPoint to = to_pixels(line[k]);
    capsule(from, to, reach, at, dashed ? &pattern : nullptr, over);
    if (dashed) at = wrapped(at + std::hypot(to.x - from.x, to.y - from.y), period);
    from = to;
  }
}

}  // namespace lakereport
