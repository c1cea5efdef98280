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

#include "batch/png_filters.h"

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

// PNG's filters of a row: none, and by the left neighbour (each byte less
// the same byte of the pixel to its left), the filter's byte in front of
// the row. libpng filters a row of one pixel by none, others as asked.
constexpr unsigned char kFilterNone = 0;
constexpr unsigned char kFilterSub = 1;

// The `width` pixels at `line` (0x00RRGGBB, in the processor's byte order:
// bytes B, G, R and an unused one) as 8-bit R, G, B at `out`, each byte
// less the same byte of the pixel to its left (of `left` for the first).
void filter_pixels(const unsigned char* line, int width, unsigned char* out, std::uint32_t left) {
  for (int x = 0; x < width; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, line + 4 * x, 4);
    out[3 * x] = static_cast<unsigned char>((pixel >> 16) - (left >> 16));
    out[3 * x + 1] = static_cast<unsigned char>((pixel >> 8) - (left >> 8));
    out[3 * x + 2] = static_cast<unsigned char>(pixel - left);
    left = pixel;
  }
}

// The pixels of a row by its left neighbour at `out`, 0 left of the first.
void filtered_pixels(const unsigned char* line, int width, unsigned char* out) { filter_pixels(line, width, out, 0); }

#if defined(__x86_64__) && !defined(LAKEREPORT_PORTABLE)
// As filtered_pixels, four pixels at a time: each less its left neighbour
// by bytes, then put in R, G, B order by one byte shuffle; writes up to 4
// bytes behind the row's last.
[[gnu::target("ssse3")]] void filtered_pixels_ssse3(const unsigned char* line, int width, unsigned char* out) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 4 * x));
    const __m128i left =
        x == 0 ? _mm_slli_si128(four, 4) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 4 * x - 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(_mm_sub_epi8(four, left), order));
  }
  std::uint32_t left = 0;
  if (x > 0) std::memcpy(&left, line + 4 * x - 4, 4);
  filter_pixels(line + 4 * x, width - x, out + 3 * x, left);
}

using FilteredPixels = void (*)(const unsigned char*, int, unsigned char*);
FilteredPixels filtered_pixels_here() {
  return __builtin_cpu_supports("ssse3") ? filtered_pixels_ssse3 : filtered_pixels;
}
#else
using FilteredPixels = void (*)(const unsigned char*, int, unsigned char*);
FilteredPixels filtered_pixels_here() { return filtered_pixels; }
#endif

// The zlib header of the first IDAT chunk of an image whose filtered rows
// take `size` bytes, as libpng writes it: for an image of up to 16 KiB, a
// window of the least power of two from 2^8 that holds them. (libpng also
// compresses such an image with a smaller window, which holds the rows all
// the same: the compressed bytes are those of the window of 2^15.)
void header_for(unsigned char* data, std::size_t size) {
  if (size > 16384) return;
  unsigned cmf = data[0];
  if ((cmf & 0x0F) != 8 || (cmf & 0xF0) > 0x70) return;
  unsigned info = cmf >> 4;
  unsigned half = 1U << (info + 7);
  if (size > half) return;
  do {
    half >>= 1;
    --info;
  } while (info > 0 && size <= half);
  cmf = (cmf & 0x0F) | (info << 4);
  data[0] = static_cast<unsigned char>(cmf);
  unsigned flags = data[1] & 0xE0U;
  flags += 0x1F - ((cmf << 8) + flags) % 0x1F;
  data[1] = static_cast<unsigned char>(flags);
}

voidpf allocate_for_zlib(voidpf png, uInt items, uInt size) {
  if (size != 0 && items > static_cast<uInt>(-1) / size) return nullptr;
  return allocate(static_cast<png_structp>(png), static_cast<png_alloc_size_t>(items) * size);
}

void release_for_zlib(voidpf png, voidpf p) { release(static_cast<png_structp>(png), p); }

// The stream of the rows' compression and its output, in the writer's
// hands so that a longjmp from libpng leaves them known.
struct Rows {
  z_stream stream{};
  bool open = false;
  unsigned char* chunk = nullptr;
  std::size_t chunk_size = 0;
  std::size_t image_size = 0;
  bool first_chunk = true;
};

// The compressed bytes so far as an IDAT chunk, and the output again empty.
void write_chunk(png_structp png, Rows& rows) {
  const std::size_t size = rows.chunk_size - rows.stream.avail_out;
  if (rows.first_chunk) header_for(rows.chunk, rows.image_size);
  rows.first_chunk = false;
  if (size > 0) png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), rows.chunk, size);
  rows.stream.next_out = rows.chunk;
  rows.stream.avail_out = static_cast<uInt>(rows.chunk_size);
}

// Compresses `n` bytes at `data` (with Z_FINISH: the end, none), writing
// an IDAT chunk each time the output's buffer fills, as libpng does with
// each row it is given.
void compress(png_structp png, Rows& rows, unsigned char* data, std::size_t n, int flush) {
  rows.stream.next_in = data;
  rows.stream.avail_in = static_cast<uInt>(n);
  for (;;) {
    const int result = deflate(&rows.stream, flush);
    const bool full = rows.stream.avail_out == 0;
    if (full) write_chunk(png, rows);
    if (result == Z_STREAM_END && flush == Z_FINISH) {
      write_chunk(png, rows);
      return;
    }
    if (result != Z_OK || (flush == Z_FINISH && !full)) png_error(png, "the compression failed");
    if (flush != Z_FINISH && rows.stream.avail_in == 0) return;
  }
}

// How an image's rows become a PNG's: its colour type, bytes a pixel,
// zlib's level, whether a white background is named (as cairo's writer
// does), whether the rows are filtered by more than none (zlib's strategy
// for filtered data), and the filtering of row `y` at `row` (the filter's
// number first). Plain data: it lives across libpng's longjmp.
struct RowsOfImage {
  const unsigned char* pixels;
  int width, height, stride;
  int colour_type;
  std::size_t bytes_per_pixel;
  int level;
  bool white_background;
  bool filtered;
  unsigned filters;  // of a grey image's rows, chosen per row
  void (*filter_row)(const RowsOfImage& image, int y, unsigned char* row);
};

// A row of 32-bit pixels by its left neighbour (one of one pixel by none,
// the same by either filter), as 8-bit RGB.
void filter_by_left(const RowsOfImage& image, int y, unsigned char* row) {
  static const FilteredPixels filtered = filtered_pixels_here();
  row[0] = image.width == 1 ? kFilterNone : kFilterSub;
  filtered(image.pixels + static_cast<std::ptrdiff_t>(y) * image.stride, image.width, row + 1);
}

// A row of grey bytes by the filter libpng would choose for it.
void filter_grey(const RowsOfImage& image, int y, unsigned char* row) {
  const unsigned char* line = image.pixels + static_cast<std::ptrdiff_t>(y) * image.stride;
  filter_grey_row(line, y == 0 ? nullptr : line - image.stride, image.width, image.filters, row);
}

// Writes the image into `out`; false on a libpng or zlib error. The longjmp
// of every libpng error lands here: the function, and those it calls that
// call libpng, hold plain data only, with nothing to destroy (C functions
// in all but their names). libpng writes the signature and the chunks; the
// rows are filtered and compressed here as libpng's own row writing
// filters and compresses them, to the same bytes (its filtering goes byte
// by byte, and took most of the time of writing the rows but zlib's).
bool write_png(const RowsOfImage& image, Writer* out, Rows* rows) {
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
    png_set_write_fn(png, out, append, flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 image.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.white_background) {
      png_color_16 white{};
      white.gray = white.red = white.green = white.blue = 255;
      png_set_bKGD(png, info, &white);
    }
    png_write_info(png, info);
    const std::size_t row_size = 1 + image.bytes_per_pixel * static_cast<std::size_t>(image.width);
    // Room for the 4 bytes that the quicker filtering writes behind a row.
    auto* row = static_cast<unsigned char*>(png_malloc(png, row_size + 4));
    row_held = row;
    rows->chunk_size = png_get_compression_buffer_size(png);
    rows->chunk = static_cast<unsigned char*>(png_malloc(png, rows->chunk_size));
    rows->image_size = row_size * static_cast<std::size_t>(image.height);
    rows->stream.zalloc = allocate_for_zlib;
    rows->stream.zfree = release_for_zlib;
    rows->stream.opaque = png;
    const int strategy = image.filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY;
    const int opened = deflateInit2(&rows->stream, image.level, Z_DEFLATED, 15, 8, strategy);
    if (opened != Z_OK) png_error(png, "the compression could not start");
    rows->open = true;
    rows->stream.next_out = rows->chunk;
    rows->stream.avail_out = static_cast<uInt>(rows->chunk_size);
    for (int y = 0; y < image.height; ++y) {
      image.filter_row(image, y, row);
      compress(png, *rows, row, row_size, Z_NO_FLUSH);
    }
    compress(png, *rows, nullptr, 0, Z_FINISH);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    written = true;
  }
  if (rows->open) deflateEnd(&rows->stream);
  rows->open = false;
  png_free(png, rows->chunk);
  rows->chunk = nullptr;
  png_free(png, row_held);
  png_infop info = info_held;
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return written;
}

std::optional<std::string> png_of(const RowsOfImage& image) {
  Writer out;
  Rows rows;
  const bool written = write_png(image, &out, &rows);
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

}  // namespace

std::optional<std::string> png_of_image(const unsigned char* pixels, int width, int height, int stride) {
  // As libpng compresses the rows at level 1: zlib's quickest level, and
  // its strategy for filtered data where the rows are filtered.
  return png_of({pixels, width, height, stride, PNG_COLOR_TYPE_RGB, 3, Z_BEST_SPEED, false, width > 1, 0,
                 filter_by_left});
}

std::optional<std::string> png_of_mask(const unsigned char* alpha, int width, int height, int stride) {
  // As cairo writes an image of alpha bytes: grey, a white background,
  // libpng's default filtering (all filters) at zlib's default level.
  const unsigned filters = png_filters_for(width, height);
  return png_of({alpha, width, height, stride, PNG_COLOR_TYPE_GRAY, 1, Z_DEFAULT_COMPRESSION, true,
                 filters != kPngFilterNone, filters, filter_grey});
}

}  // namespace lakereport
