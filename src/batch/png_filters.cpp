#include "batch/png_filters.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lakereport {

namespace {

// Sixteen bytes of a row at a time, in the compiler's vector lanes (SSE2
// on x86-64, plain code elsewhere); the bytes behind the last whole sixteen
// go one at a time by the same rules.
using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Halves = std::uint16_t __attribute__((vector_size(32)));

Bytes load(const unsigned char* at) {
  Bytes v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void store(unsigned char* at, Bytes v) { std::memcpy(at, &v, sizeof v); }

// A filtered byte's size as a signed number: the least of it and its
// negation (128 for 128).
inline unsigned size_of(unsigned byte) {
  byte &= 0xFFU;
  return byte < 128 ? byte : 256 - byte;
}
inline Bytes size_of(Bytes v) {
  const Bytes negated = -v;
  return v < negated ? v : negated;
}

// The absolute difference of two bytes.
inline Bytes distance(Bytes x, Bytes y) { return x > y ? x - y : y - x; }

// Paeth's predictor of a byte from its neighbours to the left (a), above
// (b) and above to the left (c): the one nearest to a + b - c, a first on a
// tie, then b.
inline int paeth(int a, int b, int c) {
  const int p = b - c;
  const int q = a - c;
  const int pa = p < 0 ? -p : p;
  const int pb = q < 0 ? -q : q;
  const int pc = p + q < 0 ? -(p + q) : p + q;
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}
// The same in bytes: |a + b - 2c| is the sum of |b - c| and |a - c| where
// both go the same way from c (as large as either, which is all that is
// compared, when the sum is held at 255), their difference where not.
inline Bytes paeth(Bytes a, Bytes b, Bytes c) {
  const Bytes pa = distance(b, c);
  const Bytes pb = distance(a, c);
  const Bytes sum = pa + pb;
  const Bytes held = sum < pa ? Bytes{} - 1 : sum;
  const Bytes pc = (b < c) == (a < c) ? held : distance(pa, pb);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The floor of the average of two bytes, without a carry out of the byte.
inline Bytes average(Bytes a, Bytes b) { return (a & b) + ((a ^ b) >> 1); }

enum Filter : unsigned char { kNone, kSub, kUp, kAverage, kPaeth };

// The byte `value` filtered, from its neighbours to the left, above and
// above to the left; a byte or sixteen of them.
template <Filter kFilter, typename T>
inline T filtered(T value, T left, T over, T corner) {
  if constexpr (kFilter == kNone) return value;
  if constexpr (kFilter == kSub) return value - left;
  if constexpr (kFilter == kUp) return value - over;
  if constexpr (kFilter == kAverage) {
    if constexpr (sizeof(T) == sizeof(Bytes))
      return value - average(left, over);
    else
      return value - (left + over) / 2;
  }
  if constexpr (kFilter == kPaeth) return value - paeth(left, over, corner);
}

// The sums of all five filters' bytes of the row; `above` of the first row
// is zeros. Byte 0 has zeros to its left; bytes 1 to `width` - 1 go sixteen
// at a time, the costs added in 16-bit lanes (at most 128 each) for up to
// 256 steps before they go into the sums.
template <bool kFirstRow>
void sums_of(const unsigned char* row, const unsigned char* above, int width, unsigned* sums) {
  const auto over_at = [&](int x) -> int { return kFirstRow ? 0 : above[x]; };
  const auto over_of = [&](int x) { return kFirstRow ? Bytes{} : load(above + x); };
  const int value = row[0], over = over_at(0);
  sums[kNone] = size_of(static_cast<unsigned>(filtered<kNone>(value, 0, over, 0)));
  sums[kSub] = size_of(static_cast<unsigned>(filtered<kSub>(value, 0, over, 0)));
  sums[kUp] = size_of(static_cast<unsigned>(filtered<kUp>(value, 0, over, 0)));
  sums[kAverage] = size_of(static_cast<unsigned>(filtered<kAverage>(value, 0, over, 0)));
  sums[kPaeth] = size_of(static_cast<unsigned>(filtered<kPaeth>(value, 0, over, 0)));
  int x = 1;
  while (x + 16 <= width) {
    Halves acc[5] = {};
    for (int steps = 0; steps < 256 && x + 16 <= width; ++steps, x += 16) {
      const Bytes v = load(row + x), left = load(row + x - 1), up = over_of(x), corner = over_of(x - 1);
      acc[kNone] += __builtin_convertvector(size_of(filtered<kNone>(v, left, up, corner)), Halves);
      acc[kSub] += __builtin_convertvector(size_of(filtered<kSub>(v, left, up, corner)), Halves);
      acc[kUp] += __builtin_convertvector(size_of(filtered<kUp>(v, left, up, corner)), Halves);
      acc[kAverage] += __builtin_convertvector(size_of(filtered<kAverage>(v, left, up, corner)), Halves);
      acc[kPaeth] += __builtin_convertvector(size_of(filtered<kPaeth>(v, left, up, corner)), Halves);
    }
    for (int f = 0; f < 5; ++f)
      for (int lane = 0; lane < 16; ++lane) sums[f] += acc[f][lane];
  }
  for (; x < width; ++x) {
    const int v = row[x], left = row[x - 1], up = over_at(x), corner = over_at(x - 1);
    sums[kNone] += size_of(static_cast<unsigned>(filtered<kNone>(v, left, up, corner)));
    sums[kSub] += size_of(static_cast<unsigned>(filtered<kSub>(v, left, up, corner)));
    sums[kUp] += size_of(static_cast<unsigned>(filtered<kUp>(v, left, up, corner)));
    sums[kAverage] += size_of(static_cast<unsigned>(filtered<kAverage>(v, left, up, corner)));
    sums[kPaeth] += size_of(static_cast<unsigned>(filtered<kPaeth>(v, left, up, corner)));
  }
}

template <Filter kFilter, bool kFirstRow>
void write_filtered(const unsigned char* row, const unsigned char* above, int width, unsigned char* out) {
  const auto over_at = [&](int x) -> int { return kFirstRow ? 0 : above[x]; };
  const auto over_of = [&](int x) { return kFirstRow ? Bytes{} : load(above + x); };
  out[0] = kFilter;
  unsigned char* bytes = out + 1;
  bytes[0] = static_cast<unsigned char>(filtered<kFilter>(int{row[0]}, 0, over_at(0), 0));
  int x = 1;
  for (; x + 16 <= width; x += 16)
    store(bytes + x, filtered<kFilter>(load(row + x), load(row + x - 1), over_of(x), over_of(x - 1)));
  for (; x < width; ++x)
    bytes[x] = static_cast<unsigned char>(filtered<kFilter>(int{row[x]}, int{row[x - 1]}, over_at(x), over_at(x - 1)));
}

template <bool kFirstRow>
void filter_row(const unsigned char* row, const unsigned char* above, int width, unsigned filters,
                unsigned char* out) {
  unsigned char best = kNone;
  if (filters != kPngFilterNone) {
    unsigned sums[5];
    sums_of<kFirstRow>(row, above, width, sums);
    unsigned least = ~0U;
    for (unsigned char filter = kNone; filter <= kPaeth; ++filter) {
      if ((filters & (1U << filter)) != 0 && sums[filter] < least) {
        least = sums[filter];
        best = filter;
      }
    }
  }
  switch (best) {
    case kNone:
      out[0] = kNone;
      std::memcpy(out + 1, row, static_cast<std::size_t>(width));
      return;
    case kSub:
      return write_filtered<kSub, kFirstRow>(row, above, width, out);
    case kUp:
      return write_filtered<kUp, kFirstRow>(row, above, width, out);
    case kAverage:
      return write_filtered<kAverage, kFirstRow>(row, above, width, out);
    default:
      return write_filtered<kPaeth, kFirstRow>(row, above, width, out);
  }
}

}  // namespace

unsigned png_filters_for(int width, int height) {
  unsigned filters = kPngAllFilters;
  if (height == 1) filters &= ~(kPngFilterUp | kPngFilterAverage | kPngFilterPaeth);
  if (width == 1) filters &= ~(kPngFilterSub | kPngFilterAverage | kPngFilterPaeth);
  return filters;
}

void filter_grey_row(const unsigned char* row, const unsigned char* above, int width, unsigned filters,
                     unsigned char* out) {
  if (above == nullptr)
    filter_row<true>(row, above, width, filters, out);
  else
    filter_row<false>(row, above, width, filters, out);
}

}  // namespace lakereport
