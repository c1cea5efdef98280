// The PNG writer against libpng's reader: the pixels come back as they were
// drawn, in every corner and colour, and the same pixels give the same bytes.
#include "batch/png_image.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace lakereport {
namespace {

struct Image {
  int width, height;
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{nullptr, cairo_surface_destroy};
};

// An image of odd size with colour steps, thin lines and text: every
// channel of every pixel varies somewhere.
Image drawn(int width, int height) {
  Image image{width, height};
  image.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  cairo_t* cr = cairo_create(image.surface.get());
  for (int i = 0; i < 16; ++i) {
    cairo_set_source_rgb(cr, i / 15.0, 1 - i / 15.0, (i * 7 % 16) / 15.0);
    cairo_rectangle(cr, i * width / 16.0, 0, width / 16.0 + 1, height);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.9);
  cairo_set_line_width(cr, 0.7);
  cairo_move_to(cr, 0, 0);
  cairo_line_to(cr, width, height);
  cairo_stroke(cr);
  cairo_move_to(cr, 3, height / 2.0);
  cairo_set_font_size(cr, 11);
  cairo_show_text(cr, "level 123.45");
  cairo_destroy(cr);
  cairo_surface_flush(image.surface.get());
  return image;
}

std::string png_of(const Image& image) {
  cairo_surface_t* s = image.surface.get();
  const std::optional<std::string> png = png_of_image(cairo_image_surface_get_data(s), image.width, image.height,
                                                      cairo_image_surface_get_stride(s));
  EXPECT_TRUE(png.has_value());
  return png.value_or(std::string());
}

TEST(PngImage, ReadBackGivesThePixelsDrawn) {
  for (const auto& [width, height] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{301, 97}, std::pair{1200, 900}}) {
    SCOPED_TRACE(::testing::Message() << width << " x " << height);
    const Image image = drawn(width, height);
    const std::string png = png_of(image);

    png_image read;
    std::memset(&read, 0, sizeof read);
    read.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&read, png.data(), png.size()), 0) << read.message;
    EXPECT_EQ(read.width, static_cast<png_uint_32>(width));
    EXPECT_EQ(read.height, static_cast<png_uint_32>(height));
    read.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(read));
    ASSERT_NE(png_image_finish_read(&read, nullptr, rgb.data(), 0, nullptr), 0) << read.message;

    const unsigned char* data = cairo_image_surface_get_data(image.surface.get());
    const int stride = cairo_image_surface_get_stride(image.surface.get());
    long differing = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, data + y * stride + 4 * x, 4);
        const unsigned char* got = &rgb[3 * static_cast<std::size_t>(y * width + x)];
        differing += got[0] != ((pixel >> 16) & 0xFF) || got[1] != ((pixel >> 8) & 0xFF) || got[2] != (pixel & 0xFF);
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(PngImage, TheSamePixelsGiveTheSameBytes) {
  EXPECT_EQ(png_of(drawn(640, 480)), png_of(drawn(640, 480)));
}

}  // namespace
}  // namespace lakereport
