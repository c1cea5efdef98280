#include "batch/png_image.h"

#include <png.h>
#include <zlib.h>

#if defined(__x86_64__) && !defined(LAKEREPORT_PORTABLE)
#include <immintrin.h>
#endif

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace lakereport {

namespace {

// What the writer holds: the file's bytes as they come, in memory that
// libpng's callbacks can grow without throwing through its C frames, and
// whether an allocation failed. Plain data only: a libpng error comes back
// by longjmp across the frames that hold it.
struct Writer {
  unsigned char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  bool out_of_memory = false;
};

Writer* writer_of(png_structp png) { return static_cast<Writer*>(png_get_mem_ptr(png)); }

// Every allocation of libpng and of its zlib stream comes here, so that a
// failed one is known for what it is, whatever libpng's message says.
png_voidp allocate(png_structp png, png_alloc_size_t n) {
  void* p = std::malloc(n);
  if (p == nullptr) writer_of(png)->out_of_memory = true;
  return p;
}

void release(png_structp, png_voidp p) { std::free(p); }

// A libpng error returns to the setjmp in write_png; nothing is printed.
[[noreturn]] void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore_warning(png_structp, png_const_charp) {}

void append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Writer*>(png_get_io_ptr(png));
  if (out->size + n > out->capacity) {
    const std::size_t capacity = 2 * (out->size + n);
    auto* grown = static_cast<unsigned char*>(std::realloc(out->data, capacity));
    if (grown == nullptr) {
      out->out_of_memory = true;
      png_error(png, "out of memory");
    }
    out->data = grown;
    out->capacity = capacity;
  }
  std::memcpy(out->data + out->size, data, n);
  out->size += n;
}

void flush(png_structp) {}

// The `width` pixels at `line` (0x00RRGGBB, in the processor's byte order:
// bytes B, G, R and an unused one) as 8-bit R, G, B at `row`.
void rgb_of_pixels(const unsigned char* line, int width, unsigned char* row) {
  for (int x = 0; x < width; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, line + 4 * x, 4);
    row[3 * x] = static_cast<unsigned char>(pixel >> 16);
    row[3 * x + 1] = static_cast<unsigned char>(pixel >> 8);
    row[3 * x + 2] = static_cast<unsigned char>(pixel);
  }
}

#if defined(__x86_64__) && !defined(LAKEREPORT_PORTABLE)
// As rgb_of_pixels, four pixels at a time by one byte shuffle; writes up to
// 4 bytes behind the row's last.
[[gnu::target("ssse3")]] void rgb_of_pixels_ssse3(const unsigned char* line, int width, unsigned char* row) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 3 * x), _mm_shuffle_epi8(four, order));
  }
  rgb_of_pixels(line + 4 * x, width - x, row + 3 * x);
}

using RgbOfPixels = void (*)(const unsigned char*, int, unsigned char*);
RgbOfPixels rgb_of_pixels_here() { return __builtin_cpu_supports("ssse3") ? rgb_of_pixels_ssse3 : rgb_of_pixels; }
#else
using RgbOfPixels = void (*)(const unsigned char*, int, unsigned char*);
RgbOfPixels rgb_of_pixels_here() { return rgb_of_pixels; }
#endif

// Writes the image into `out`; false on a libpng error. Every libpng call is
// made here, and the longjmp of an error lands here: the function holds
// plain data only, with nothing to destroy (a C function in all but its
// name), and no C++ frame lies between it and libpng.
bool write_png(const unsigned char* pixels, int width, int height, int stride, Writer* out) {
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore_warning, out, allocate,
                                              release);
  if (png == nullptr) {
    out->out_of_memory = true;  // its only failure with a matching version
    return false;
  }
  // Set after setjmp and read after the longjmp: volatile.
  png_infop volatile info_held = nullptr;
  unsigned char* volatile row_held = nullptr;
  volatile bool written = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_infop info = png_create_info_struct(png);
    info_held = info;
    if (info == nullptr) png_error(png, "out of memory");
    // Room for the 4 bytes that the quicker conversion writes behind a row.
    auto* row =
        static_cast<unsigned char*>(png_malloc(png, 3 * static_cast<png_alloc_size_t>(width > 0 ? width : 1) + 4));
    row_held = row;
    png_set_write_fn(png, out, append, flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    const RgbOfPixels rgb = rgb_of_pixels_here();
    for (int y = 0; y < height; ++y) {
      rgb(pixels + static_cast<std::ptrdiff_t>(y) * stride, width, row);
      png_write_row(png, row);
    }
    png_write_end(png, info);
    written = true;
  }
  png_free(png, row_held);
  png_infop info = info_held;
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return written;
}

}  // namespace

std::optional<std::string> png_of_image(const unsigned char* pixels, int width, int height, int stride) {
  Writer out;
  const bool written = write_png(pixels, width, height, stride, &out);
  const bool out_of_memory = out.out_of_memory;
  std::optional<std::string> file;
  if (written) {
    try {
      file.emplace(reinterpret_cast<const char*>(out.data), out.size);
    } catch (...) {
      std::free(out.data);
      throw;
    }
  }
  std::free(out.data);
  if (!written && out_of_memory) throw std::bad_alloc();
  return file;
}

}  // namespace lakereport
