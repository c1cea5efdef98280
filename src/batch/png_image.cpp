#include "batch/png_image.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace lakereport {

namespace {

// The file's bytes as they come, in memory that libpng's callbacks can grow
// without throwing through its C frames.
struct Bytes {
  unsigned char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

void append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  if (out->size + n > out->capacity) {
    const std::size_t capacity = 2 * (out->size + n);
    auto* grown = static_cast<unsigned char*>(std::realloc(out->data, capacity));
    if (grown == nullptr) png_error(png, "out of memory");
    out->data = grown;
    out->capacity = capacity;
  }
  std::memcpy(out->data + out->size, data, n);
  out->size += n;
}

void flush(png_structp) {}

// Writes the image into `out`; false on a libpng error, which comes back
// here by longjmp: nothing in this frame needs a destructor.
bool write(png_structp png, png_infop info, const unsigned char* pixels, int width, int height, int stride,
           unsigned char* row, Bytes* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, append, flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const unsigned char* line = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, line + 4 * x, 4);
      row[3 * x] = static_cast<unsigned char>(pixel >> 16);
      row[3 * x + 1] = static_cast<unsigned char>(pixel >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(pixel);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::optional<std::string> png_of_image(const unsigned char* pixels, int width, int height, int stride) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  auto* row = static_cast<unsigned char*>(std::malloc(3 * static_cast<std::size_t>(width > 0 ? width : 1)));
  Bytes bytes;
  const bool written = info != nullptr && row != nullptr && write(png, info, pixels, width, height, stride, row, &bytes);
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  std::free(row);
  std::optional<std::string> file;
  if (written) file.emplace(reinterpret_cast<const char*>(bytes.data), bytes.size);
  std::free(bytes.data);
  return file;
}

}  // namespace lakereport
