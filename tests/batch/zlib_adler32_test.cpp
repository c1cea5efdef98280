// The program's adler32, which zlib binds to, linked into this test as it
// is into lakereport-batch: zlib's own sum (adler32_z) for every call,
// whether it sums the bytes itself or hands them to zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace lakereport {
namespace {

TEST(ZlibAdler32, GivesZlibsOwnSumForEveryCall) {
  std::mt19937_64 random(1995);
  std::vector<unsigned char> bytes(20000);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  // Sums no zlib stream makes, whose halves zlib does not always reduce
  // (one byte 0 from 65535 << 16 | 65520 gives 65534 << 16 | 65520), and
  // those it makes.
  bytes[0] = 0;
  const unsigned long starts[] = {1,          0,          65520 | 65520UL << 16, 65520 | 65535UL << 16,
                                  65521,      65535,      65521UL << 16,         0xFFFFFFFF,
                                  1UL << 32,  (1UL << 40) | 12345};
  for (const unsigned long start : starts) {
    for (const unsigned n : {0u, 1u, 15u, 16u, 5553u, 20000u}) {
      SCOPED_TRACE(::testing::Message() << n << " bytes from " << start);
      EXPECT_EQ(adler32(start, bytes.data(), n), adler32_z(start, bytes.data(), n));
      EXPECT_EQ(adler32(start, nullptr, n), 1UL);
    }
  }
}

}  // namespace
}  // namespace lakereport
