// The Adler-32 sum against zlib's own: every length around the 16-byte
// chunks and the blocks between reductions, every alignment, sums
// continued from any valid checksum, and bytes of 255 that make the
// greatest sums.
#include "batch/adler32_sum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace lakereport {
namespace {

// adler32_z takes its length as a size_t, and the cast loses nothing because the checksum fits in
// 32 bits.
std::uint32_t zlib_sum(std::uint32_t adler, const unsigned char* bytes, std::size_t n) {
  return static_cast<std::uint32_t>(adler32_z(adler, bytes, n));
}

TEST(Adler32Sum, GivesZlibsSumForEveryLengthAlignmentAndStart) {
  std::mt19937_64 random(1950);
  std::vector<unsigned char> bytes(1 << 16);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  for (std::size_t n = 0; n <= 1100; ++n) {
    for (const std::size_t offset : {0u, 1u, 7u, 15u}) {
      // Both halves are kept below 65521, the Adler-32 modulus, so each start is a checksum that
      // real data could have given.
      const auto adler = static_cast<std::uint32_t>(random() % 65521 | (random() % 65521) << 16);
      ASSERT_EQ(adler32_of(adler, bytes.data() + offset, n), zlib_sum(adler, bytes.data() + offset, n))
          << n << " bytes from " << offset << ", from " << adler;
    }
  }
  // The lengths lie around 5552 = 16 * 347 and its double. The longest, 65527, still fits the
  // buffer from offset 3.
  for (const std::size_t n : {5535u, 5536u, 5551u, 5552u, 5553u, 5568u, 11104u, 11105u, 65536u - 9}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(adler32_of(1, bytes.data(), n), zlib_sum(1, bytes.data(), n));
    EXPECT_EQ(adler32_of(0xFFF0FFF0, bytes.data() + 3, n), zlib_sum(0xFFF0FFF0, bytes.data() + 3, n));
  }
}

TEST(Adler32Sum, TheGreatestSumsAreReducedInTime) {
  const std::vector<unsigned char> full(3 << 20, 0xFF);
  for (const std::size_t n : {5552u, 5553u, 16u * 347, 16u * 348, 100000u, 3u << 20}) {
    SCOPED_TRACE(n);
    // Both halves at 65520, the largest remainder. From there 5552 bytes of 255 bring the
    // unreduced upper sum to 4294690200, which fits in 32 bits; 5553 bytes would make 4296171735,
    // which does not.
    const std::uint32_t most = 65520 | 65520u << 16;
    EXPECT_EQ(adler32_of(most, full.data(), n), zlib_sum(most, full.data(), n));
    EXPECT_EQ(adler32_of(1, full.data(), n), zlib_sum(1, full.data(), n));
  }
}

TEST(Adler32Sum, ASumContinuedInPiecesIsTheSumOfTheWhole) {
  std::mt19937_64 random(7);
  std::vector<unsigned char> bytes(200000);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  // 1 is the Adler-32 of no bytes at all.
  std::uint32_t pieces = 1;
  for (std::size_t at = 0; at < bytes.size();) {
    // Pieces are 1 to 9000 bytes, cut to what remains; the minimum of 1 keeps the loop moving.
    const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + random() % 9000);
    pieces = adler32_of(pieces, bytes.data() + at, n);
    at += n;
  }
  EXPECT_EQ(pieces, zlib_sum(1, bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace lakereport
