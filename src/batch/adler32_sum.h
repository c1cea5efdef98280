// The Adler-32 checksum (RFC 1950) of the bytes of a PNG's image data,
// which zlib's deflate sums as it compresses them: 16 bytes at a time where
// the processor has SSSE3, where zlib's own sum takes one at a time (a
// twentieth of the time of a PNG picture).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lakereport {

/// The Adler-32 checksum `adler` (its low 16 bits the sum of the bytes plus
/// one, its high 16 bits the sum of those sums, both below 65521) continued
/// over the `n` bytes at `bytes`: the value zlib's adler32 gives.
std::uint32_t adler32_of(std::uint32_t adler, const unsigned char* bytes, std::size_t n);

}  // namespace lakereport
