// The PNG writer against libpng's reader: the pixels come back as they were
// drawn, in every corner and colour, and the same pixels give the same bytes;
// and against libpng's writer: the bytes are those that libpng writes when it
// filters and compresses the rows itself.
#include "batch/png_image.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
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

// The image as libpng writes it with its own filtering and compression of
// the rows: every row filtered by its left neighbour, zlib's quickest level.
std::string libpng_file_of(const Image& image) {
  cairo_surface_t* s = image.surface.get();
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::string file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<unsigned char> row(3 * static_cast<std::size_t>(image.width));
  if (setjmp(png_jmpbuf(png)) != 0) {
    ADD_FAILURE() << "libpng failed";
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &file,
      [](png_structp p, png_bytep bytes, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(bytes), n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, data + y * stride + 4 * x, 4);
      row[3 * static_cast<std::size_t>(x)] = static_cast<unsigned char>(pixel >> 16);
      row[3 * static_cast<std::size_t>(x) + 1] = static_cast<unsigned char>(pixel >> 8);
      row[3 * static_cast<std::size_t>(x) + 2] = static_cast<unsigned char>(pixel);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

// An image of `width` x `height` random pixels (with random unused bytes),
// which no compression makes smaller.
Image random_pixels(int width, int height, unsigned seed) {
  Image image{width, height};
  image.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  cairo_surface_flush(image.surface.get());
  unsigned char* data = cairo_image_surface_get_data(image.surface.get());
  const int stride = cairo_image_surface_get_stride(image.surface.get());
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 4 * width; ++x) data[y * stride + x] = static_cast<unsigned char>(random());
  cairo_surface_mark_dirty(image.surface.get());
  return image;
}

// An image of one colour.
Image plain(int width, int height) {
  Image image{width, height};
  image.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  cairo_t* cr = cairo_create(image.surface.get());
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image.surface.get());
  return image;
}

TEST(PngImage, TheBytesAreThoseOfLibpngsOwnRowWriting) {
  // Sizes around the windows that small images are compressed with (their
  // rows below 16 KiB), rows of fewer and more than four pixels, and the
  // picture's; noise that takes many IDAT chunks.
  const std::pair<int, int> sizes[] = {{1, 1},   {1, 5},   {2, 1},   {3, 2},   {4, 1},    {5, 3},
                                       {7, 3},   {9, 9},   {40, 30}, {64, 64}, {74, 73},  {75, 73},
                                       {128, 42}, {301, 97}, {1200, 900}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(::testing::Message() << width << " x " << height);
    const auto seed = static_cast<unsigned>(7 * width + height);
    for (const Image& image : {drawn(width, height), random_pixels(width, height, seed), plain(width, height)}) {
      const std::string expected = libpng_file_of(image);
      const std::string got = png_of(image);
      ASSERT_EQ(got.size(), expected.size());
      EXPECT_TRUE(got == expected);
    }
  }
}

TEST(PngImage, TheSamePixelsGiveTheSameBytes) {
  EXPECT_EQ(png_of(drawn(640, 480)), png_of(drawn(640, 480)));
}

}  // namespace
}  // namespace lakereport
