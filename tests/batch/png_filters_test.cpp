// The PNG of a coverage mask against cairo's own PNG writer, which an SVG
// surface uses for an image that carries no PNG file of its own: the same
// bytes for masks drawn, random, plain and of few levels, from one pixel to
// the picture's, and each row filtered by the filter of the least sum.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "batch/png_filters.h"
#include "batch/png_image.h"

namespace lakereport {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface alpha_image(int width, int height) {
  return Surface(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height), cairo_surface_destroy);
}

// Strokes and fills of several opacities: runs of equal bytes, smooth edges.
Surface drawn(int width, int height) {
  Surface image = alpha_image(width, height);
  cairo_t* cr = cairo_create(image.get());
  cairo_set_line_width(cr, 1.6);
  for (int i = 0; i < 12; ++i) {
    cairo_set_source_rgba(cr, 0, 0, 0, (i + 1) / 12.0);
    cairo_move_to(cr, i * width / 12.0, 0);
    cairo_line_to(cr, width - i * width / 24.0, height);
    cairo_line_to(cr, 0, height / 2.0 + i);
    cairo_stroke(cr);
  }
  cairo_arc(cr, width / 2.0, height / 2.0, height / 3.0, 0, 6.3);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image.get());
  return image;
}

// Bytes from `levels` values (two: 0 and 255, as most of a mask is).
Surface random_bytes(int width, int height, unsigned seed, unsigned levels) {
  Surface image = alpha_image(width, height);
  cairo_surface_flush(image.get());
  unsigned char* data = cairo_image_surface_get_data(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      data[y * stride + x] = static_cast<unsigned char>(random() % levels * 255 / (levels - 1));
  cairo_surface_mark_dirty(image.get());
  return image;
}

Surface plain(int width, int height, unsigned char byte) {
  Surface image = alpha_image(width, height);
  cairo_surface_flush(image.get());
  unsigned char* data = cairo_image_surface_get_data(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  for (int y = 0; y < height; ++y) std::memset(data + y * stride, byte, static_cast<std::size_t>(width));
  cairo_surface_mark_dirty(image.get());
  return image;
}

std::string cairos_png_of(cairo_surface_t* image) {
  std::string file;
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      image,
      [](void* closure, const unsigned char* data, unsigned length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &file);
  EXPECT_EQ(status, CAIRO_STATUS_SUCCESS);
  return file;
}

std::string png_of(cairo_surface_t* image) {
  const std::optional<std::string> png =
      png_of_mask(cairo_image_surface_get_data(image), cairo_image_surface_get_width(image),
                  cairo_image_surface_get_height(image), cairo_image_surface_get_stride(image));
  EXPECT_TRUE(png.has_value());
  return png.value_or(std::string());
}

TEST(MaskPng, TheBytesAreThoseOfCairosOwnWriter) {
  // One pixel, one row, one column (each of which leaves filters out),
  // sizes around the windows small images are compressed with (16 KiB),
  // strides wider than the rows, the picture's masks, and rows whose sums
  // take more than 16 bits.
  const std::pair<int, int> sizes[] = {{1, 1},   {1, 7},    {9, 1},    {2, 2},    {3, 5},     {16, 3},
                                       {33, 17}, {127, 128}, {128, 128}, {129, 127}, {300, 200}, {996, 546},
                                       {1200, 900}, {8193, 2}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(::testing::Message() << width << " x " << height);
    const auto seed = static_cast<unsigned>(31 * width + height);
    const Surface images[] = {drawn(width, height),  random_bytes(width, height, seed, 256),
                              random_bytes(width, height, seed, 2), random_bytes(width, height, seed, 5),
                              plain(width, height, 0), plain(width, height, 255), plain(width, height, 128)};
    for (const Surface& image : images) {
      const std::string expected = cairos_png_of(image.get());
      const std::string got = png_of(image.get());
      ASSERT_EQ(got.size(), expected.size());
      EXPECT_TRUE(got == expected);
    }
  }
}

// The filter of a row below another, by the sums of its bytes filtered as
// signed numbers, the first on a tie.
TEST(MaskPng, ARowIsFilteredByTheFilterOfTheLeastSum) {
  struct Case {
    const char* what;
    unsigned char above[4], row[4];
    unsigned filters;
    unsigned char filter;
  };
  const Case cases[] = {
      {"zeros: all tie", {0, 0, 0, 0}, {0, 0, 0, 0}, kPngAllFilters, 0},
      {"a step: by the left, before Paeth's equal sum", {0, 0, 0, 0}, {0, 0, 200, 200}, kPngAllFilters, 1},
      {"the step without the left", {0, 0, 0, 0}, {0, 0, 200, 200}, kPngFilterNone | kPngFilterUp, 0},
      {"255, 254, 253 are -1, -2, -3", {0, 0, 0, 0}, {0, 255, 254, 253}, kPngAllFilters, 1},
      {"a copy of the row above", {90, 7, 200, 3}, {90, 7, 200, 3}, kPngAllFilters, 2},
      {"the average of left and above", {100, 100, 100, 100}, {50, 100, 100, 100}, kPngAllFilters, 3},
      {"a slope steeper down than across", {50, 60, 70, 80}, {100, 110, 120, 130}, kPngAllFilters, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char out[5];
    filter_grey_row(c.row, c.above, 4, c.filters, out);
    EXPECT_EQ(out[0], c.filter);
  }
  // The first row has zeros above it; a row of only the filter none is
  // kept as it is.
  const unsigned char row[4] = {10, 20, 30, 40};
  unsigned char out[5];
  filter_grey_row(row, nullptr, 4, kPngAllFilters, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), std::string("\x01\x0a\x0a\x0a\x0a", 5));
  filter_grey_row(row, row, 4, kPngFilterNone, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), std::string("\x00\x0a\x14\x1e\x28", 5));
}

TEST(MaskPng, TheFiltersLeaveOutNeighboursTheImageLacks) {
  EXPECT_EQ(png_filters_for(5, 5), static_cast<unsigned>(kPngAllFilters));
  EXPECT_EQ(png_filters_for(5, 1), static_cast<unsigned>(kPngFilterNone | kPngFilterSub));
  EXPECT_EQ(png_filters_for(1, 5), static_cast<unsigned>(kPngFilterNone | kPngFilterUp));
  EXPECT_EQ(png_filters_for(1, 1), static_cast<unsigned>(kPngFilterNone));
}

}  // namespace
}  // namespace lakereport
