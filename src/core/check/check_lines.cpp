#include "core/check/check_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/base/text_bytes.h"
#include "core/rows/fast_rows.h"
#include "core/rows/row_shapes.h"

namespace lakereport {

// The CRs and LFs of the 64 bytes from a multiple of 64 on, one bit a
// byte, and the line of the first.
struct LineIndex::Group {
  std::uint64_t cr = 0;
  std::uint64_t lf = 0;
  long line = 0;
};

LineIndex::LineIndex(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), groups_(new Group[kGroups]) {}

LineIndex::~LineIndex() = default;

int LineIndex::close() { return source_->close(); }

long LineIndex::read_at(char* dst, std::size_t n, std::uint64_t offset) {
  const long got = source_->read_at(dst, n, offset);
  if (got <= 0 || ended_) return got;
  const std::uint64_t end = offset + static_cast<std::uint64_t>(got);
  if (offset > scanned_) {
    ended_ = true;  // the reading jumped: what lies between is not known
  } else if (end > scanned_) {
    scan(dst + (scanned_ - offset), static_cast<std::size_t>(end - scanned_));
  }
  return got;
}

void LineIndex::bare_line_feed(long line) {
  if (bare_.empty() || bare_.back() != line) bare_.push_back(line);
}

bool LineIndex::scan_byte(char c) {
  // A Ctrl-Z ends the file, as for the reader.
  if (c == kCtrlZ) {
    ended_ = true;
    return false;
  }
  const unsigned bit = scanned_ % 64;
  Group& group = groups_[(scanned_ / 64) % kGroups];
  if (bit == 0) group = Group{0, 0, line_};
  if (c == kCR) {
    group.cr |= std::uint64_t{1} << bit;
    ++line_;
  } else if (c == kLF) {
    group.lf |= std::uint64_t{1} << bit;
    if (!last_cr_) bare_line_feed(line_);
  }
  last_cr_ = c == kCR;
  ++scanned_;
  return true;
}

namespace {

// The CRs and LFs of 64 bytes, one bit a byte, and the count of the CRs.
struct LineEnds {
  std::uint64_t cr;
  std::uint64_t lf;
  long crs;
};

// Finds the line ends of up to `n` runs of 64 bytes from `p` on; stops in
// front of a run that holds a Ctrl-Z. The runs done. In 16-byte lanes,
// counting the CRs in the lanes too (the processor this is built for need
// not count bits in one instruction), or in 32-byte lanes (AVX2).
std::size_t line_ends_sse2(const char* p, std::size_t n, LineEnds* out) {
  for (std::size_t g = 0; g < n; ++g, p += 64) {
    std::uint64_t cr = 0, lf = 0;
#if defined(LAKEREPORT_ROW_VECTORS)
    const __m128i cr_bytes = _mm_set1_epi8(kCR);
    const __m128i lf_bytes = _mm_set1_epi8(kLF);
    const __m128i end_bytes = _mm_set1_epi8(kCtrlZ);
    __m128i count = _mm_setzero_si128();
    __m128i ends = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      ends = _mm_or_si128(ends, _mm_cmpeq_epi8(x, end_bytes));
      const __m128i is_cr = _mm_cmpeq_epi8(x, cr_bytes);
      count = _mm_sub_epi8(count, is_cr);
      cr |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(is_cr))) << (16 * i);
      lf |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf_bytes))))
            << (16 * i);
    }
    if (_mm_movemask_epi8(ends) != 0) return g;
    const __m128i sums = _mm_sad_epu8(count, _mm_setzero_si128());
    out[g] = {cr, lf, _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8))};
#else
    bool end = false;
    for (unsigned i = 0; i < 64; ++i) {
      cr |= static_cast<std::uint64_t>(p[i] == kCR) << i;
      lf |= static_cast<std::uint64_t>(p[i] == kLF) << i;
      end = end || p[i] == kCtrlZ;
    }
    if (end) return g;
    out[g] = {cr, lf, std::popcount(cr)};
#endif
  }
  return n;
}

#if defined(LAKEREPORT_ROW_AVX2)
[[gnu::target("avx2,popcnt")]] std::size_t line_ends_avx2(const char* p, std::size_t n, LineEnds* out) {
  for (std::size_t g = 0; g < n; ++g, p += 64) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i end_bytes = _mm256_set1_epi8(kCtrlZ);
    if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(low, end_bytes), _mm256_cmpeq_epi8(high, end_bytes))))
      return g;
    const __m256i cr_bytes = _mm256_set1_epi8(kCR);
    const __m256i lf_bytes = _mm256_set1_epi8(kLF);
    const std::uint64_t cr =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr_bytes))) |
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr_bytes))))
            << 32;
    const std::uint64_t lf =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf_bytes))) |
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf_bytes))))
            << 32;
    out[g] = {cr, lf, __builtin_popcountll(cr)};
  }
  return n;
}
#endif

}  // namespace

std::size_t LineIndex::scan_groups(const char* p, std::size_t groups) {
  auto find = line_ends_sse2;
#if defined(LAKEREPORT_ROW_AVX2)
  if (row_lanes() == RowLanes::kAvx2) find = line_ends_avx2;
#endif
  constexpr std::size_t kAtOnce = 64;
  LineEnds ends[kAtOnce];
  std::size_t done = 0;
  while (done < groups) {
    const std::size_t want = std::min(groups - done, kAtOnce);
    const std::size_t n = find(p, want, ends);
    // Kept in registers meanwhile: the groups stored might be taken for them.
    std::size_t at = (scanned_ / 64) % kGroups;
    long line = line_;
    bool last_cr = last_cr_;
    for (std::size_t i = 0; i < n; ++i, at = (at + 1) % kGroups) {
      const LineEnds& e = ends[i];
      groups_[at] = Group{e.cr, e.lf, line};
      // A LF alone: not directly behind a CR.
      std::uint64_t bare = e.lf & ~((e.cr << 1) | static_cast<std::uint64_t>(last_cr));
      for (; bare != 0; bare &= bare - 1) {
        const std::uint64_t below = (bare & (0 - bare)) - 1;
        bare_line_feed(line + std::popcount(e.cr & below));
      }
      line += e.crs;
      last_cr = (e.cr >> 63) != 0;
    }
    line_ = line;
    last_cr_ = last_cr;
    scanned_ += 64 * n;
    p += 64 * n;
    done += n;
    if (n < want) break;  // a Ctrl-Z in the next
  }
  return done;
}

void LineIndex::scan(const char* p, std::size_t n) {
  const char* const end = p + n;
  while (p != end && scanned_ % 64 != 0)
    if (!scan_byte(*p++)) return;
  p += 64 * scan_groups(p, static_cast<std::size_t>(end - p) / 64);
  while (p != end)
    if (!scan_byte(*p++)) return;
}

const LineIndex::Group* LineIndex::group_of(std::uint64_t offset) const {
  if (offset >= scanned_ || scanned_ / 64 - offset / 64 >= kGroups) return nullptr;
  return &groups_[(offset / 64) % kGroups];
}

long LineIndex::line_at(std::uint64_t offset) const {
  if (offset == scanned_) return line_;
  const Group* group = group_of(offset);
  if (group == nullptr) return 0;
  const std::uint64_t below = (std::uint64_t{1} << (offset % 64)) - 1;
  return group->line + std::popcount(group->cr & below);
}

bool LineIndex::is_byte(std::uint64_t offset, char c) const {
  const Group* group = group_of(offset);
  return group != nullptr && (((c == kCR ? group->cr : group->lf) >> (offset % 64)) & 1U) != 0;
}

bool LineIndex::starts_line(std::uint64_t offset) const {
  if (offset == 0) return true;
  return is_byte(offset - 1, kCR) || (offset >= 2 && is_byte(offset - 1, kLF) && is_byte(offset - 2, kCR));
}

long LineIndex::line_ending_at(std::uint64_t offset) const {
  const long line = line_at(offset);
  return line != 0 && offset > 0 && starts_line(offset) ? line - 1 : line;
}

}  // namespace lakereport
