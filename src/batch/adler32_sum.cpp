#include "batch/adler32_sum.h"

#if defined(__x86_64__) && !defined(LAKEREPORT_PORTABLE)
#include <immintrin.h>
#endif

namespace lakereport {

namespace {

constexpr std::uint32_t kBase = 65521;
// The most bytes whose sums may be added before they are reduced: with
// both sums below kBase, 255 n (n + 1) / 2 + (n + 1) (kBase - 1) stays below
// 2^32.
constexpr std::size_t kMostUnreduced = 5552;

struct Sums {
  std::uint32_t s1, s2;
};

void add_bytes(Sums& s, const unsigned char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    s.s1 += bytes[i];
    s.s2 += s.s1;
  }
}

Sums sums_one_at_a_time(Sums s, const unsigned char* bytes, std::size_t n) {
  while (n > 0) {
    const std::size_t block = n < kMostUnreduced ? n : kMostUnreduced;
    add_bytes(s, bytes, block);
    s.s1 %= kBase;
    s.s2 %= kBase;
    bytes += block;
    n -= block;
  }
  return s;
}

#if defined(__x86_64__) && !defined(LAKEREPORT_PORTABLE)
// Blocks of whole 16-byte chunks: for each chunk, the sum of its bytes and
// the sum of its bytes weighted 16 down to 1; the sum of the bytes in front
// of a chunk counts 16 times for each of its bytes. The sums of a block
// fit in 32 bits a lane; they are put together in 64.
[[gnu::target("ssse3")]] Sums sums_ssse3(Sums s, const unsigned char* bytes, std::size_t n) {
  const __m128i weights = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i zero = _mm_setzero_si128();
  constexpr std::size_t kBlock = kMostUnreduced / 16 * 16;
  while (n >= 16) {
    const std::size_t block = n < kBlock ? n / 16 * 16 : kBlock;
    __m128i sum = zero;       // of the bytes, in two 64-bit lanes
    __m128i in_front = zero;  // of the sums in front of each chunk
    __m128i weighted = zero;  // four 32-bit lanes
    for (std::size_t i = 0; i < block; i += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      in_front = _mm_add_epi32(in_front, sum);
      sum = _mm_add_epi32(sum, _mm_sad_epu8(chunk, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(chunk, weights), ones));
    }
    alignas(16) std::uint32_t lanes[3][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sum);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), in_front);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), weighted);
    const std::uint64_t bytes_sum = std::uint64_t{lanes[0][0]} + lanes[0][2];
    const std::uint64_t front_sum = std::uint64_t{lanes[1][0]} + lanes[1][2];
    const std::uint64_t weighted_sum = std::uint64_t{lanes[2][0]} + lanes[2][1] + lanes[2][2] + lanes[2][3];
    const std::uint64_t s2 = s.s2 + std::uint64_t{s.s1} * block + 16 * front_sum + weighted_sum;
    s.s1 = static_cast<std::uint32_t>((s.s1 + bytes_sum) % kBase);
    s.s2 = static_cast<std::uint32_t>(s2 % kBase);
    bytes += block;
    n -= block;
  }
  return sums_one_at_a_time(s, bytes, n);
}

using SumsOf = Sums (*)(Sums, const unsigned char*, std::size_t);
SumsOf sums_here() { return __builtin_cpu_supports("ssse3") ? sums_ssse3 : sums_one_at_a_time; }
#else
using SumsOf = Sums (*)(Sums, const unsigned char*, std::size_t);
SumsOf sums_here() { return sums_one_at_a_time; }
#endif

}  // namespace

std::uint32_t adler32_of(std::uint32_t adler, const unsigned char* bytes, std::size_t n) {
  static const SumsOf sums_of = sums_here();
  const Sums s = sums_of({adler & 0xFFFF, adler >> 16}, bytes, n);
  return s.s2 << 16 | s.s1;
}

}  // namespace lakereport
