#include "core/text/byte_digest.h"

#include <bit>
#include <cstring>

namespace lakereport {

namespace {

// The bytes at `p`, the file's from `offset` on, each moved to its place in
// the 8-byte word of the file that it lies in, and summed: the sum of a
// stretch of bytes is the sum of its parts'.
std::uint64_t byte_sum(const char* p, std::size_t n, std::uint64_t offset) {
  auto byte_at = [](const char* q, std::uint64_t at) {
    return std::uint64_t{static_cast<unsigned char>(*q)} << (8 * (at % 8));
  };
  std::uint64_t sum = 0;
  for (; n != 0 && offset % 8 != 0; --n) sum += byte_at(p++, offset++);
  for (; n >= 8; n -= 8, p += 8, offset += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
    sum += word;
  }
  for (; n != 0; --n) sum += byte_at(p++, offset++);
  return sum;
}

}  // namespace

void ByteDigest::start(std::uint64_t offset) {
  on_ = true;
  sum_ = 0;
  offset_ = offset;
}

void ByteDigest::move_to(std::uint64_t offset, const char* at) {
  if (!on_) return;
  if (offset > offset_) {
    const auto n = static_cast<std::size_t>(offset - offset_);
    sum_ += byte_sum(at - n, n, offset_);
  } else if (offset < offset_) {
    sum_ -= byte_sum(at, static_cast<std::size_t>(offset_ - offset), offset);
  }
  offset_ = offset;
}

}  // namespace lakereport
