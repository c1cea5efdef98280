// The vector layer of the row paths: bytes of "lake.dat" classified 32 or
// 64 at a time into bit masks (bit i for byte i), and the choice at run time
// between three kinds of lanes that do it -- none (one byte at a time, on
// any processor; the only kind of a LAKEREPORT_PORTABLE build), SSE2
// (16-byte lanes, any x86-64) and AVX2 (32-byte lanes). Each kind is one
// file (lanes_none.h, lanes_sse2.h, lanes_avx2.h) with the same members;
// the reader's passes, the checker's kernels and line index
// and the curve's extremes are each written once over a `Lanes` parameter
// and run through with_lanes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/base/text_bytes.h"
#include "core/rows/row.h"

namespace lakereport {

/// The kinds of lanes, narrowest first.
enum class RowLanes { kNone, kSse2, kAvx2 };

/// The kind of lanes in use: the widest that the processor and the build
/// have (none, SSE2 or AVX2), unless use_row_lanes chose another.
RowLanes row_lanes();
/// Makes every row path use `lanes` from now on (the tests and the fuzz
/// targets try each kind): false, with nothing changed, when the processor
/// or the build lacks them.
bool use_row_lanes(RowLanes lanes);

/// The 8 bytes at `p` as a number, the first byte lowest.
[[gnu::always_inline]] inline std::uint64_t load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
  return word;
}

/// The 8 bytes at `p` as a number, the first byte highest.
[[gnu::always_inline]] inline std::uint64_t load8_first_highest(const char* p) { return __builtin_bswap64(load8(p)); }

/// The classes of 64 bytes that tell a row's tokens and whether they are of
/// the usual spellings: blanks (bytes 0 to 32, line ends included), digits,
/// points, signs ('+' and '-'), exponent letters ('E' and 'e') and CRs.
struct ByteMasks {
  std::uint64_t blank = 0;
  std::uint64_t digit = 0;
  std::uint64_t point = 0;
  std::uint64_t sign = 0;
  std::uint64_t exponent = 0;
  std::uint64_t cr = 0;
};

/// The 32 bytes of a row against those of another: where they are equal,
/// where the row's are greater as signed bytes (digits, below 128, compare
/// as digits), where the row has digits.
struct Compared {
  std::uint32_t equal;
  std::uint32_t greater;
  std::uint32_t digit;
};

/// The line ends of 64 bytes: CRs and LFs, and whether a Ctrl-Z (the end
/// of the file) is among them: `end` is not zero then. `crs` counts the CRs
/// (counted in the lanes: the processor need not count bits in one
/// instruction).
struct LineMasks {
  std::uint64_t cr;
  std::uint64_t lf;
  std::uint64_t end;
  long crs;
};

/// The LFs alone (not directly behind a CR) among 64 bytes whose line ends
/// are `m`; `after_cr` says whether the byte in front of them is a CR, and
/// is then set for the byte behind them.
inline std::uint64_t lone_line_feeds_of(const LineMasks& m, bool& after_cr) {
  const std::uint64_t lone = m.lf & ~((m.cr << 1) | std::uint64_t{after_cr});
  after_cr = (m.cr >> 63) != 0;
  return lone;
}

/// The line ends of up to `n` runs of 64 bytes from `p` on, into `out`, in
/// the lanes in use; stops in front of a run that holds a Ctrl-Z. The runs
/// done.
std::size_t line_ends_of(const char* p, std::size_t n, LineMasks* out);

/// The low bits of `bits` put, in order, at the set bits of `mask` (as the
/// BMI2 instruction PDEP does), one bit at a time.
inline std::uint64_t deposit_bits(std::uint64_t bits, std::uint64_t mask) {
  std::uint64_t out = 0;
  for (; mask != 0; mask &= mask - 1, bits >>= 1)
    if (bits & 1) out |= mask & -mask;
  return out;
}

/// The bits of `bits` at the set bits of `mask`, in order, as the low bits
/// of the result (as PEXT does), one bit at a time.
inline std::uint64_t extract_bits(std::uint64_t bits, std::uint64_t mask) {
  std::uint64_t out = 0;
  for (unsigned at = 0; mask != 0; mask &= mask - 1, ++at)
    if (bits & mask & -mask) out |= std::uint64_t{1} << at;
  return out;
}

/// Where the tokens of a row lie in its 64 bytes from its first blank or
/// token on (64: none there), and the first CR behind the third.
struct RowPlaces {
  unsigned level, level_end, volume, volume_end, area, area_end, cr;
};

/// The places of the first three tokens (runs of bytes above 32) in the
/// 64 bytes whose blanks and CRs are given: the k-th token lies from the
/// k-th byte that begins a token to the k-th blank behind one. The bytes
/// behind the 64 count as no blank: a token there goes on.
[[gnu::always_inline]] inline RowPlaces places_of(std::uint64_t blank, std::uint64_t cr) {
  const std::uint64_t token = ~blank;
  const std::uint64_t first = token & ~(token << 1);
  const std::uint64_t behind = blank & (token << 1);
  auto next = [](std::uint64_t bits) { return bits & (bits - 1); };
  RowPlaces t;
  t.level = static_cast<unsigned>(std::countr_zero(first));
  t.volume = static_cast<unsigned>(std::countr_zero(next(first)));
  t.area = static_cast<unsigned>(std::countr_zero(next(next(first))));
  t.level_end = static_cast<unsigned>(std::countr_zero(behind));
  t.volume_end = static_cast<unsigned>(std::countr_zero(next(behind)));
  t.area_end = static_cast<unsigned>(std::countr_zero(next(next(behind))));
  t.cr = t.area_end < 64 ? static_cast<unsigned>(std::countr_zero(cr & (~std::uint64_t{0} << t.area_end))) : 64;
  return t;
}

}  // namespace lakereport

#include "core/rows/lanes_none.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(LAKEREPORT_PORTABLE)
#define LAKEREPORT_AVX2_CODE gnu::target("avx2,bmi,bmi2,popcnt")
#include "core/rows/lanes_sse2.h"
#include "core/rows/lanes_avx2.h"
#else
namespace lakereport {
// Without vector lanes, each kind is the one without (never chosen).
using Sse2Lanes = NoLanes;
using Avx2Lanes = NoLanes;
}  // namespace lakereport
#define LAKEREPORT_AVX2_CODE
#endif

namespace lakereport {

namespace lanes_detail {
// A kernel built for each kind of lanes apart, with all it calls inlined
// (so that the AVX2 one is AVX2 code throughout).
template <typename Lanes, typename Kernel, typename... Args>
[[gnu::noinline, gnu::flatten]] decltype(auto) run(Args&&... args) {
  return Kernel::template run<Lanes>(std::forward<Args>(args)...);
}
template <typename Kernel, typename... Args>
[[gnu::noinline, gnu::flatten, LAKEREPORT_AVX2_CODE]] decltype(auto) run_avx2(Args&&... args) {
  return Kernel::template run<Avx2Lanes>(std::forward<Args>(args)...);
}
}  // namespace lanes_detail

/// Runs `Kernel::run<Lanes>(args...)` with the lanes in use (row_lanes):
/// NoLanes, Sse2Lanes or Avx2Lanes. A kernel is a struct with a static
/// member template `run`, written once for every kind.
template <typename Kernel, typename... Args>
decltype(auto) with_lanes(Args&&... args) {
  switch (row_lanes()) {
    case RowLanes::kAvx2: return lanes_detail::run_avx2<Kernel>(std::forward<Args>(args)...);
    case RowLanes::kSse2: return lanes_detail::run<Sse2Lanes, Kernel>(std::forward<Args>(args)...);
    case RowLanes::kNone: break;
  }
  return lanes_detail::run<NoLanes, Kernel>(std::forward<Args>(args)...);
}

}  // namespace lakereport
