// A drawn image as a PNG file, written for speed: the picture of a block is
// drawn once and written once, and the default filtering and compression
// of a PNG writer cost several times the drawing.
#pragma once

#include <optional>
#include <string>

namespace lakereport {

/// The `width` x `height` pixels at `pixels` (rows `stride` bytes apart,
/// each pixel 32 bits in the processor's byte order, 0x00RRGGBB, as cairo's
/// RGB24 images hold them) as a PNG file of 8-bit RGB: every row filtered by
/// its left neighbour (a row of one pixel by none) and compressed at zlib's
/// quickest level, the bytes that libpng writes with those settings. The
/// same pixels always give the same bytes. Throws std::bad_alloc when memory runs
/// out, nothing when the PNG library fails otherwise. libpng's errors never
/// unwind or jump through C++ frames.
std::optional<std::string> png_of_image(const unsigned char* pixels, int width, int height, int stride);

/// The `width` x `height` bytes at `alpha` (rows `stride` bytes apart, as
/// cairo's A8 images hold them) as the PNG file that cairo's own PNG writer
/// makes of such an image, byte for byte: 8-bit grey with a white
/// background, each row filtered as libpng chooses among all its filters,
/// zlib's default level. Fails and throws as png_of_image.
std::optional<std::string> png_of_mask(const unsigned char* alpha, int width, int height, int stride);

}  // namespace lakereport
