#include "core/text/byte_digest.h"

#include <bit>
#include <cstring>

#include "core/rows/lanes.h"

namespace lakereport {

namespace {

// The sum of `n` 8-byte words at `p`, built for each kind of lanes (the
// compiler adds them 2 or 4 at a time).
struct WordSum {
  template <typename Lanes>
  static std::uint64_t run(const char* p, std::size_t n) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += load8(p + 8 * i);
    return sum;
  }
};

// The bytes at `p`, the file's from `offset` on, each moved to its place in
// the 8-byte word of the file that it lies in, and summed: the sum of a
// stretch of bytes is the sum of its parts'.
std::uint64_t byte_sum(const char* p, std::size_t n, std::uint64_t offset) {
  auto byte_at = [](const char* q, std::uint64_t at) {
    return std::uint64_t{static_cast<unsigned char>(*q)} << (8 * (at % 8));
  };
  std::uint64_t sum = 0;
  for (; n != 0 && offset % 8 != 0; --n) sum += byte_at(p++, offset++);
  const std::size_t words = n / 8;
  sum += with_lanes<WordSum>(p, words);
  p += 8 * words;
  offset += 8 * words;
  n -= 8 * words;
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
