// The coverage mask of a curve against cairo's own stroke of the same line:
// the same pixels covered, by nearly the same amounts, solid and dashed, at
// joins, ends and the mask's edges.
#include "batch/curve_raster.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace lakereport {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr double kScale = 1.5;
constexpr PlotPoint kOrigin{10, 20};
constexpr double kLineWidth = 1.6;
constexpr Dashes kDashes{6, 3};

// cairo's stroke of `line` into an A8 mask of the same pixels.
std::vector<std::uint8_t> cairo_mask(const std::vector<PlotPoint>& line, bool dashed) {
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight), cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  cairo_scale(cr, kScale, kScale);
  cairo_translate(cr, -kOrigin.x, -kOrigin.y);
  cairo_set_line_width(cr, kLineWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double dashes[] = {kDashes.on, kDashes.off};
  cairo_set_dash(cr, dashes, dashed ? 2 : 0, 0);
  cairo_move_to(cr, line.front().x, line.front().y);
  if (line.size() == 1) cairo_line_to(cr, line.front().x, line.front().y);
  for (const PlotPoint& p : line) cairo_line_to(cr, p.x, p.y);
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  std::vector<std::uint8_t> pixels;
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < kHeight; ++y) pixels.insert(pixels.end(), data + y * stride, data + y * stride + kWidth);
  return pixels;
}

struct Case {
  const char* what;
  std::vector<PlotPoint> line;
};

std::vector<Case> cases() {
  std::vector<Case> all = {
      {"a shallow segment", {{20, 40}, {110, 60}}},
      {"a steep segment", {{40, 25}, {55, 95}}},
      {"a level segment", {{15, 50.3}, {105, 50.3}}},
      {"an upright segment", {{60.2, 25}, {60.2, 95}}},
      {"a zigzag with sharp joins", {{15, 30}, {100, 40}, {20, 50}, {100, 60}, {30, 90}}},
      {"a dot", {{50, 60}}},
      {"a line that leaves the mask", {{-20, 10}, {60, 60}, {200, 70}}},
  };
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> x(12, 114), y(22, 98);
  Case tangle{"a tangle", {}};
  for (int i = 0; i < 300; ++i) tangle.line.push_back({x(gen), y(gen)});
  all.push_back(tangle);
  return all;
}

TEST(CoverageMask, CoversThePixelsOfTheDrawingLibrarysStroke) {
  for (const Case& c : cases()) {
    for (const bool dashed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dashed ? ", dashed" : ""));
      CoverageMask mask(kWidth, kHeight, kScale, kOrigin);
      mask.stroke(c.line, kLineWidth, dashed ? &kDashes : nullptr);
      const std::vector<std::uint8_t> expected = cairo_mask(c.line, dashed);
      long ours = 0, theirs = 0, far_off = 0;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ours += mask.data()[i];
        theirs += expected[i];
        // A pixel half covered by one and not at all by the other.
        far_off += std::abs(mask.data()[i] - expected[i]) > 128;
      }
      ASSERT_GT(theirs, 0);
      // A dot of 4.5 pixels is the least like cairo's: 11% more.
      EXPECT_NEAR(static_cast<double>(ours) / static_cast<double>(theirs), 1.0, 0.12);
      EXPECT_LE(far_off, theirs / 255 / 50) << "of " << theirs / 255 << " pixels covered";
    }
  }
}

TEST(CoverageMask, ALineCrossingItselfTakesTheGreatestCoverage) {
  // Two strokes of the same line cover it as one does; a second line adds
  // to it only where it covers more.
  const std::vector<PlotPoint> line = {{20, 40}, {110, 60}};
  CoverageMask once(kWidth, kHeight, kScale, kOrigin), twice(kWidth, kHeight, kScale, kOrigin);
  once.stroke(line, kLineWidth);
  twice.stroke(line, kLineWidth);
  twice.stroke(line, kLineWidth);
  EXPECT_TRUE(std::equal(once.data(), once.data() + kWidth * kHeight, twice.data()));
}

TEST(CoverageMask, APolylineIsLongerThanASumOnlyBeyondIt) {
  // Segments of 5 and 6: 11 in all, beyond 5 after the first already.
  const std::vector<PlotPoint> line = {{0, 0}, {3, 4}, {3, 10}};
  const struct {
    std::vector<PlotPoint> line;
    double most;
    bool longer;
  } cases[] = {
      {line, 10.999, true}, {line, 11, false}, {line, 11.001, false}, {line, 4.999, true}, {line, 0, true},
      {{{2, 2}}, 0, false}, {{}, 0, false},    {{{1, 1}, {1, 1}}, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(polyline_longer_than(c.line, c.most), c.longer) << c.line.size() << " points, most " << c.most;
}

TEST(CoverageMask, WhatTheMaskOverItCoversFullyIsLeftOut) {
  // Every pixel that can be seen under the mask painted over it, one not
  // fully covered there, is drawn as without that mask.
  std::mt19937 gen(4);
  std::uniform_real_distribution<double> x(12, 114), y(22, 98);
  std::vector<PlotPoint> top, under;
  for (int i = 0; i < 400; ++i) top.push_back({x(gen), y(gen)});
  for (int i = 0; i < 400; ++i) under.push_back({x(gen), y(gen)});
  CoverageMask over(kWidth, kHeight, kScale, kOrigin), hidden(kWidth, kHeight, kScale, kOrigin),
      plain(kWidth, kHeight, kScale, kOrigin);
  over.stroke(top, kLineWidth);
  hidden.stroke(under, kLineWidth, &kDashes, &over);
  plain.stroke(under, kLineWidth, &kDashes);
  long seen = 0, left_out = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    if (over.data()[i] == 255) {
      left_out += hidden.data()[i] != plain.data()[i];
      continue;
    }
    ++seen;
    ASSERT_EQ(hidden.data()[i], plain.data()[i]) << "pixel " << i % kWidth << ", " << i / kWidth;
  }
  EXPECT_GT(seen, 0);
  EXPECT_GT(left_out, 0) << "nothing was left out";
}

TEST(CoverageMask, ALineCoversAsItsSegmentsDrawnOneByOne) {
  // A tangle dense enough to cover whole tiles, to the mask's edges, in a
  // mask whose last tiles are narrower and lower than the others: what is
  // passed over as covered already is covered, wherever it lies. Its cores,
  // filled longest segment first, are those of its segments in its order.
  constexpr int kOddWidth = 100, kOddHeight = 75;
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> x(kOrigin.x - 5, kOrigin.x + kOddWidth / kScale + 5),
      y(kOrigin.y - 5, kOrigin.y + kOddHeight / kScale + 5);
  std::vector<PlotPoint> line;
  for (int i = 0; i < 3000; ++i) line.push_back({x(gen), y(gen)});
  for (const bool cores : {false, true}) {
    SCOPED_TRACE(cores ? "cores" : "stroke");
    const auto draw = [&](CoverageMask& mask, const std::vector<PlotPoint>& points) {
      if (cores) {
        mask.fill_cores(points, kLineWidth);
      } else {
        mask.stroke(points, kLineWidth);
      }
    };
    CoverageMask at_once(kOddWidth, kOddHeight, kScale, kOrigin), one_by_one(kOddWidth, kOddHeight, kScale, kOrigin);
    draw(at_once, line);
    for (std::size_t k = 1; k < line.size(); ++k) draw(one_by_one, {line[k - 1], line[k]});
    if (!cores) {
      EXPECT_EQ(std::count(at_once.data(), at_once.data() + kOddWidth * kOddHeight, 255), kOddWidth * kOddHeight);
    }
    EXPECT_TRUE(std::equal(at_once.data(), at_once.data() + kOddWidth * kOddHeight, one_by_one.data()));
  }
}

TEST(CoverageMask, TheFaintEdgeBeyondALinesEndsIsDrawn) {
  // A line across the middle of a column (of a row) of pixels, whose ends
  // lie `inside` less than its edge's reach (half its width and half a
  // pixel) from the middles of the pixels beyond them: those pixels get the
  // share of that distance, the pixels one further nothing.
  const double reach = kLineWidth * kScale / 2 + 0.5;
  const auto picture = [](double pixels, double origin) { return origin + pixels / kScale; };
  for (const double inside : {0.02, 0.1, 0.3, 0.6, 0.95}) {
    SCOPED_TRACE(inside);
    const int expected = static_cast<int>(inside * 255 + 0.5);
    for (const bool steep : {true, false}) {
      SCOPED_TRACE(steep ? "down a column" : "along a row");
      // From the middle of pixel 20 less (reach - inside) to that of pixel
      // 70 and as much more, across pixel 40.
      const double from = picture(20.5 + reach - inside, 0), to = picture(70.5 - reach + inside, 0);
      const double across = picture(40.5, 0);
      const std::vector<PlotPoint> line =
          steep ? std::vector<PlotPoint>{{kOrigin.x + across, kOrigin.y + from}, {kOrigin.x + across, kOrigin.y + to}}
                : std::vector<PlotPoint>{{kOrigin.x + from, kOrigin.y + across}, {kOrigin.x + to, kOrigin.y + across}};
      CoverageMask mask(kWidth, kHeight, kScale, kOrigin);
      mask.stroke(line, kLineWidth);
      const auto at = [&](int along) {
        return static_cast<int>(mask.data()[steep ? along * kWidth + 40 : 40 * kWidth + along]);
      };
      EXPECT_NEAR(at(20), expected, 1);
      EXPECT_NEAR(at(70), expected, 1);
      EXPECT_GT(at(20), 0);
      EXPECT_GT(at(70), 0);
      EXPECT_EQ(at(19), 0);
      EXPECT_EQ(at(71), 0);
    }
  }
}

TEST(CoverageMask, TheCoresFilledFirstAreCoveredFullyByTheStrokeAlone) {
  // Every case, and a tangle that covers the mask: the cores are some of
  // the pixels the stroke covers fully, and with them filled first the
  // stroke gives the same pixels as alone.
  std::vector<Case> all = cases();
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> x(kOrigin.x - 5, kOrigin.x + kWidth / kScale + 5),
      y(kOrigin.y - 5, kOrigin.y + kHeight / kScale + 5);
  Case dense{"a tangle that covers the mask", {}};
  for (int i = 0; i < 3000; ++i) dense.line.push_back({x(gen), y(gen)});
  all.push_back(dense);
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    CoverageMask alone(kWidth, kHeight, kScale, kOrigin), cores(kWidth, kHeight, kScale, kOrigin),
        both(kWidth, kHeight, kScale, kOrigin);
    alone.stroke(c.line, kLineWidth);
    cores.fill_cores(c.line, kLineWidth);
    both.fill_cores(c.line, kLineWidth);
    both.stroke(c.line, kLineWidth);
    int filled = 0, beyond = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      if (cores.data()[i] == 0) continue;
      ++filled;
      if (cores.data()[i] != 255 || alone.data()[i] != 255) ++beyond;
    }
    EXPECT_EQ(beyond, 0);
    if (c.line.size() > 1) {
      EXPECT_GT(filled, 0);
    }
    EXPECT_TRUE(std::equal(alone.data(), alone.data() + kWidth * kHeight, both.data()));
  }
}

// Frames of the masks of kWidth x kHeight pixels that tiles are laid on:
// none, one with the picture's margins (6 pixels, 8 below) and one with
// margins that leave tiles of all heights and widths.
struct Frame {
  const char* what;
  int left, top, right, bottom;
};
constexpr Frame kFrames[] = {
    {"tiles from the mask's corner", 0, 0, kWidth, kHeight},
    {"tiles on the picture's frame", 6, 6, kWidth - 6, kHeight - 8},
    {"tiles on an odd frame", 3, 21, kWidth - 13, kHeight - 1},
};

TEST(CoverageMask, RunsOfFullTilesPassedOverChangeNoPixel) {
  // Tangles that cover the mask, solid, dashed, their cores (alone and
  // stroked over), under a mask
  // partly and one fully covered: with the full tiles counted after every
  // segment, every few and every 512 (so that the counts lag behind), and
  // the tiles laid on frames, the pixels are those drawn with no count,
  // each row of tiles looked at alone.
  std::mt19937 gen(9);
  std::uniform_real_distribution<double> x(kOrigin.x - 5, kOrigin.x + kWidth / kScale + 5),
      y(kOrigin.y - 5, kOrigin.y + kHeight / kScale + 5);
  const auto tangle = [&](int points) {
    std::vector<PlotPoint> line;
    for (int i = 0; i < points; ++i) line.push_back({x(gen), y(gen)});
    return line;
  };
  CoverageMask partly(kWidth, kHeight, kScale, kOrigin), fully(kWidth, kHeight, kScale, kOrigin);
  partly.fill_cores(tangle(1500), kLineWidth);
  std::fill(fully.data(), fully.data() + kWidth * kHeight, 255);
  const struct {
    const char* what;
    std::vector<PlotPoint> line;
    bool cores, stroked;
    const Dashes* dashes;
    const CoverageMask* hidden_by;
  } all[] = {
      {"a tangle", tangle(2500), false, true, nullptr, nullptr},
      {"its cores", tangle(2500), true, false, nullptr, nullptr},
      {"its cores, then the tangle", tangle(2500), true, true, nullptr, nullptr},
      {"a dashed tangle", tangle(2500), false, true, &kDashes, nullptr},
      {"a dashed tangle under a mask partly covered", tangle(2500), false, true, &kDashes, &partly},
      {"a dashed tangle under a mask fully covered", tangle(600), false, true, &kDashes, &fully},
  };
  const auto draw = [&](const auto& c, std::size_t count_every, const Frame& frame) {
    CoverageMask mask(kWidth, kHeight, kScale, kOrigin);
    mask.count_full_tiles_every(count_every);
    mask.lay_tiles_on_frame(frame.left, frame.top, frame.right, frame.bottom);
    if (c.cores) mask.fill_cores(c.line, kLineWidth);
    if (c.stroked) mask.stroke(c.line, kLineWidth, c.dashes, c.hidden_by);
    return std::vector<std::uint8_t>(mask.data(), mask.data() + kWidth * kHeight);
  };
  for (const auto& c : all) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> looked_at_alone = draw(c, 0, kFrames[0]);
    int full = 0;  // in this mask or the one over it
    for (int i = 0; i < kWidth * kHeight; ++i)
      full += looked_at_alone[static_cast<std::size_t>(i)] == 255 || (c.hidden_by != nullptr && c.hidden_by->data()[i] == 255) ? 1 : 0;
    EXPECT_GT(full, kWidth * kHeight * (c.stroked ? 9 : 5) / 10);
    for (const Frame& frame : kFrames) {
      SCOPED_TRACE(frame.what);
      for (const std::size_t count_every : {std::size_t{1}, std::size_t{7}, std::size_t{512}}) {
        SCOPED_TRACE(count_every);
        EXPECT_TRUE(draw(c, count_every, frame) == looked_at_alone);
      }
      EXPECT_TRUE(draw(c, 0, frame) == looked_at_alone);
    }
  }
}

TEST(CoverageMask, APixelLeftToDrawAmongFullTilesIsDrawn) {
  // A mask fully covered but for one pixel, for every pixel that a line
  // covers in turn (in the first, last and middle rows of tiles, at the
  // mask's edge, at a join, at the line's faint edge), steep and shallow,
  // at every slope, with the tiles laid on
  // each frame: that pixel gets the line's coverage, every other stays full.
  const struct {
    const char* what;
    std::vector<PlotPoint> line;
  } all[] = {
      {"steep", {{40, 22}, {60, 98}}},
      {"shallow, from beyond the mask's edge", {{5, 40}, {114, 80}}},
      {"a zigzag", {{12, 30}, {110, 60}, {14, 90}}},
      {"at 45 degrees, where the line's edge lies farthest across a row", {{20, 28}, {90, 98}}},
      {"nearly level", {{12, 50}, {115, 54}}},
  };
  for (const auto& c : all) {
    SCOPED_TRACE(c.what);
    CoverageMask alone(kWidth, kHeight, kScale, kOrigin);
    alone.stroke(c.line, kLineWidth);
    for (const Frame& frame : kFrames) {
      SCOPED_TRACE(frame.what);
      int holes = 0;
      for (int hole = 0; hole < kWidth * kHeight; ++hole) {
        if (alone.data()[hole] == 0) continue;
        ++holes;
        CoverageMask mask(kWidth, kHeight, kScale, kOrigin);
        mask.count_full_tiles_every(1);
        mask.lay_tiles_on_frame(frame.left, frame.top, frame.right, frame.bottom);
        std::fill(mask.data(), mask.data() + kWidth * kHeight, 255);
        mask.data()[hole] = 0;
        mask.stroke(c.line, kLineWidth);
        ASSERT_EQ(mask.data()[hole], alone.data()[hole]) << "pixel " << hole % kWidth << ", " << hole / kWidth;
        ASSERT_EQ(std::count(mask.data(), mask.data() + kWidth * kHeight, 0), 0);
      }
      EXPECT_GT(holes, 100);
    }
  }
}

TEST(FullTiles, TilesAreFullWhenEveryPixelTheyHoldIsCovered) {
  // 20 x 18 pixels: tiles of 16 x 16, 4 x 16, 16 x 2 and 4 x 2.
  constexpr int kW = 20, kH = 18;
  std::vector<std::uint8_t> pixels(kW * kH, 255);
  pixels[17 * kW + 3] = 254;   // in the low tile of the first column of tiles
  pixels[16 * kW + 19] = 254;  // in the low tile of the last
  const TileGrid columns(kW), rows(kH);
  FullTiles tiles(pixels.data(), kW, columns, rows);
  EXPECT_TRUE(tiles.full(0, 0, 19));
  EXPECT_FALSE(tiles.full(1, 0, 15));
  EXPECT_FALSE(tiles.full(1, 16, 19));
  EXPECT_TRUE(tiles.full_down(0, 0, 15));
  EXPECT_FALSE(tiles.full_down(0, 10, 17));
  EXPECT_FALSE(tiles.full_down(1, 16, 16));
  // A tile is looked at again once drawn into, in a row or in a column.
  pixels[17 * kW + 3] = 255;
  pixels[16 * kW + 19] = 255;
  EXPECT_FALSE(tiles.full(1, 0, 0));
  EXPECT_FALSE(tiles.full(1, 19, 19));
  tiles.touch(17, 2, 3);
  tiles.touch_down(19, 16, 16);
  EXPECT_TRUE(tiles.full(1, 0, 19));
  EXPECT_TRUE(tiles.full_down(1, 0, 17));
}

TEST(FullTiles, ATileLookedAtAgainIsFullOnlyWhenEveryPixelIsCovered) {
  // Pixels not fully covered in rows 2, 9 and 14 of a tile, covered one by
  // one: the tile is full only after the last, whichever row it was last
  // seen not full at.
  constexpr int kW = 16, kH = 16;
  std::vector<std::uint8_t> pixels(kW * kH, 255);
  const int holes[][2] = {{2, 11}, {9, 5}, {14, 0}};
  for (const auto& [row, column] : holes) pixels[static_cast<std::size_t>(row * kW + column)] = 100;
  const TileGrid columns(kW), rows(kH);
  FullTiles tiles(pixels.data(), kW, columns, rows);
  for (const auto& [row, column] : holes) {
    SCOPED_TRACE(row);
    EXPECT_FALSE(tiles.full(0, 0, 15));
    pixels[static_cast<std::size_t>(row * kW + column)] = 255;
    tiles.touch(row, column, column);
  }
  EXPECT_TRUE(tiles.full(0, 0, 15));
}

TEST(FullTiles, ARectangleOfTilesIsFullWhereTheCountShowsEachFull) {
  // 40 x 34 pixels: 3 x 3 tiles (16, 16 and 8 wide; 16, 16 and 2 high),
  // full but for a pixel in the middle tile.
  constexpr int kW = 40, kH = 34;
  std::vector<std::uint8_t> pixels(kW * kH, 255);
  pixels[20 * kW + 20] = 254;
  const TileGrid columns(kW), rows(kH);
  FullTiles tiles(pixels.data(), kW, columns, rows);
  EXPECT_FALSE(tiles.all_full(0, 0, 0, 0));  // not counted yet
  tiles.count();
  const struct {
    int top, bottom, left, right;
    bool full;
  } kRectangles[] = {
      {0, 0, 0, 2, true},    // the first row of tiles
      {2, 2, 0, 2, true},    // the last, 2 pixels high
      {0, 2, 0, 0, true},    // the first column
      {0, 2, 2, 2, true},    // the last, 8 pixels wide
      {1, 1, 1, 1, false},   // the tile with the pixel not full
      {0, 2, 0, 2, false},   // all of them
      {1, 2, 0, 1, false},   // a corner with it
      {-1, 0, 0, 0, false},  // beyond the tiles: above,
      {0, 0, -1, 0, false},  // to the left,
      {2, 3, 0, 0, false},   // below,
      {0, 0, 2, 3, false},   // to the right
      {1, 0, 0, 0, false},   // no rows
      {0, 0, 1, 0, false},   // no columns
  };
  for (const auto& r : kRectangles) {
    SCOPED_TRACE(testing::Message() << r.top << ".." << r.bottom << " x " << r.left << ".." << r.right);
    EXPECT_EQ(tiles.all_full(r.top, r.bottom, r.left, r.right), r.full);
  }
}

TEST(TileGrid, CutsAnAxisIntoTilesOfSixteenFromTheFrameOn) {
  // The first pixel of each tile, then the number of pixels.
  const struct {
    const char* what;
    int pixels, frame_first, frame_end;
    std::vector<int> firsts;
  } all[] = {
      {"no frame", 40, 0, -1, {0, 16, 32, 40}},
      {"a frame of the whole axis", 32, 0, 32, {0, 16, 32}},
      {"margins before and after", 40, 6, 30, {0, 6, 22, 30, 40}},
      {"the picture's rows", 548, 6, 540, {0,   6,   22,  38,  54,  70,  86,  102, 118, 134, 150, 166,
                                           182, 198, 214, 230, 246, 262, 278, 294, 310, 326, 342, 358,
                                           374, 390, 406, 422, 438, 454, 470, 486, 502, 518, 534, 540, 548}},
      {"a margin of more than a tile", 40, 20, 40, {0, 16, 20, 36, 40}},
      {"a frame beyond the axis", 20, 4, 90, {0, 4, 20}},
      {"no pixels", 0, 0, -1, {0}},
  };
  for (const auto& c : all) {
    SCOPED_TRACE(c.what);
    const TileGrid grid(c.pixels, c.frame_first, c.frame_end);
    ASSERT_EQ(grid.count(), static_cast<int>(c.firsts.size()) - 1);
    for (int t = 0; t < grid.count(); ++t) {
      EXPECT_EQ(grid.first_of(t), c.firsts[static_cast<std::size_t>(t)]);
      EXPECT_EQ(grid.last_of(t), c.firsts[static_cast<std::size_t>(t) + 1] - 1);
      for (int p = grid.first_of(t); p <= grid.last_of(t); ++p) ASSERT_EQ(grid.of(p), t) << "pixel " << p;
    }
  }
}

}  // namespace
}  // namespace lakereport
