// Rows of plain decimal tokens (a level of digits, reals of digits with at
// most one point) placed 64 bytes at a time: one pass over the bytes finds
// and checks every row that lies in each run of 64 (pass_plain_rows), and
// the rows read are then converted token by token, each token's digits at
// once (read_plain_rows). Built for each kind of lanes by fast_rows.cpp;
// the words are those of this folder's README.md.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/base/text_bytes.h"
#include "core/rows/fast_rows.h"
#include "core/rows/row.h"
#include "core/rows/token_rows.h"
#include "core/rows/token_words.h"

namespace lakereport::plain_rows {

using token_rows::bits_from_to;

/// Whether `x` holds a run of 10 set bits in a row.
[[gnu::always_inline]] inline bool has_run_of_10(std::uint64_t x) {
  const std::uint64_t two = x & (x >> 1);
  const std::uint64_t four = two & (two >> 2);
  return (four & (four >> 4) & (two >> 8)) != 0;
}

template <typename Lanes>
[[gnu::always_inline]] inline std::uint64_t deposit(std::uint64_t bits, std::uint64_t mask) {
  if constexpr (Lanes::kKind == RowLanes::kAvx2) return Lanes::deposit(bits, mask);
  else return deposit_bits(bits, mask);
}
template <typename Lanes>
[[gnu::always_inline]] inline std::uint64_t extract(std::uint64_t bits, std::uint64_t mask) {
  if constexpr (Lanes::kKind == RowLanes::kAvx2) return Lanes::extract(bits, mask);
  else return extract_bits(bits, mask);
}

/// `a` + `b` + `carry`, with `carry` set to the carry out.
[[gnu::always_inline]] inline std::uint64_t add_carrying(std::uint64_t a, std::uint64_t b, bool& carry) {
  std::uint64_t sum;
  const bool first = __builtin_add_overflow(a, b, &sum);
  const bool second = __builtin_add_overflow(sum, std::uint64_t{carry}, &sum);
  carry = first || second;
  return sum;
}

/// Passes the rows at `p` whose tokens are plain decimals (a level of
/// digits, reals of digits with at most one point, not in front; no run of
/// more than 9 digits) and that have no token between their area and its
/// CR, as rows<Lanes, false> passes them: up to `capacity` of them,
/// stopping in front of the row that the first run of 64 bytes (from `p`
/// on, one after the other) holding any other row, or a part of one,
/// begins, and in front of the last run of bytes in front of `limit`. Each
/// run is classified once and checked at once, whatever rows lie in it:
/// every third token begins a level and every third, from the third on, an
/// area (the bits of the tokens' first bytes deposited on every third); the
/// first CR behind an area ends its row. What a row that goes on into the
/// next run needs from this one is carried over. With `tokens`, tokens[k]
/// is where the k-th token from `p` on begins (3 a row), for 3 * `capacity`
/// of them.
template <typename Lanes>
[[gnu::always_inline]] inline UsualRows pass_plain_rows(const char* p, const char* limit, std::size_t capacity,
                                                        const char** starts, const char** tokens = nullptr) {
  constexpr std::uint64_t kLevels = 0x9249249249249249ULL;     // tokens 0, 3, 6, ...
  constexpr std::uint64_t kRowEvents = 0x8888888888888888ULL;  // three tokens, then the row's CR, again and again
  // By the tokens of the row begun that lie in front (3: its area, its CR
  // still to come): where the levels and areas lie among the next tokens.
  constexpr std::uint64_t kLevelsAt[4] = {kLevels, kLevels << 2, kLevels << 1, kLevels};
  constexpr std::uint64_t kAreasAt[4] = {kLevels << 2, kLevels << 1, kLevels, kLevels << 2};
  UsualRows result{0, p};
  const char* last_cr = nullptr;
  std::size_t levels_seen = 0;  // rows begun
  std::size_t tokens_seen = 0;
  // What the bytes in front leave to the next 64: the tokens of the row
  // begun, whether the last byte is in a token, whether the last of the
  // marks (below) is a point or a level's first byte, and how long the run
  // of digits at their end is.
  unsigned phase = 0;
  std::uint64_t in_token = 0, held = 0;
  unsigned digit_tail = 0;
  for (const char* w = p; limit - w > 64 && result.count < capacity; w += 64) {
    const ByteMasks m = Lanes::masks_of(w);
    const std::uint64_t token = ~m.blank;
    const std::uint64_t first = token & ~(token << 1 | in_token);
    const std::uint64_t levels = deposit<Lanes>(kLevelsAt[phase], first);
    bool carry = phase == 3;
    const std::uint64_t ends = add_carrying(~m.cr, deposit<Lanes>(kAreasAt[phase], first), carry) & m.cr;
    const std::uint64_t events = first | ends;
    const auto event_count = static_cast<unsigned>(std::popcount(events));
    // The marks: the tokens' first bytes, the rows' ends and the points. No
    // point comes right behind a point (two in a token) or a level's first
    // byte (one in a level).
    const std::uint64_t marks = events | m.point;
    const std::uint64_t holding = extract<Lanes>(m.point | levels, marks);
    const std::uint64_t wrong = (token & ~(m.digit | m.point)) | (m.point & first) |
                                (extract<Lanes>(m.point, marks) & (holding << 1 | held));
    // With at most one point in a token, runs of at most 9 digits keep a
    // level to 9 bytes and a real to 19.
    if (wrong != 0 || extract<Lanes>(ends, events) != (kRowEvents >> phase & bits_from_to(0, event_count)) ||
        has_run_of_10(m.digit) || digit_tail + static_cast<unsigned>(std::countr_one(m.digit)) >= 10)
      break;
    if (starts)
      for (std::uint64_t l = levels; l != 0 && levels_seen < capacity; l &= l - 1)
        starts[levels_seen++] = w + std::countr_zero(l);
    if (tokens)
      for (std::uint64_t t = first; t != 0 && tokens_seen < 3 * capacity; t &= t - 1)
        tokens[tokens_seen++] = w + std::countr_zero(t);
    if (ends != 0) {
      const auto rows = static_cast<std::size_t>(std::popcount(ends));
      if (rows >= capacity - result.count) {
        const std::uint64_t taken =
            deposit<Lanes>(bits_from_to(0, static_cast<unsigned>(capacity - result.count)), ends);
        last_cr = w + 63 - std::countl_zero(taken);
        result.count = capacity;
        break;
      }
      last_cr = w + 63 - std::countl_zero(ends);
      result.count += rows;
      phase = static_cast<unsigned>(std::popcount(first & ~(~std::uint64_t{0} >> std::countl_zero(ends))));
    } else {
      phase += event_count;
    }
    in_token = token >> 63;
    if (marks != 0) held = holding >> (std::popcount(marks) - 1);
    digit_tail = static_cast<unsigned>(std::countl_one(m.digit));  // below 64, or has_run_of_10 stopped it
  }
  if (last_cr != nullptr) result.end = after_line_end(last_cr, limit);
  return result;
}


/// Reads the rows at `p` that pass_plain_rows passes, into `out`, as
/// rows<Lanes, true> reads them: the rows placed by the pass, then their
/// tokens' digits taken, then their reals stored (with AVX2 the digits of
/// a row's two reals at once, and the reals of two rows at once). Up to
/// `capacity` rows, at most kMostRows a call.
template <typename Lanes>
[[gnu::always_inline]] inline UsualRows read_plain_rows(const char* p, const char* limit, Row* out,
                                                        std::size_t capacity, const char** starts) {
  constexpr std::size_t kMostRows = 256;
  const char* tokens[3 * kMostRows];
  const UsualRows rows = pass_plain_rows<Lanes>(p, limit, std::min(capacity, kMostRows), starts, tokens);
  // The digits of the reals, 2i and 2i + 1 of row i, and how many lie
  // behind their points; two more of 0 for the four reals stored at once.
  std::uint64_t value[2 * kMostRows + 2];
  std::int32_t fraction[2 * kMostRows + 2];
  for (std::size_t i = 0; i < rows.count; ++i) {
    // A level of 1 to 9 digits: the first 8 bytes' digits, then a ninth.
    const char* q = tokens[3 * i];
    const std::uint64_t digits = token_words::less_zeros(load8(q));
    const unsigned n = token_words::leading_digit_count(digits);
    std::uint64_t level = token_words::digits_value(digits, n);
    if (n == 8 && is_digit(q[8])) level = level * 10 + static_cast<std::uint64_t>(q[8] - '0');
    out[i].level = static_cast<std::int32_t>(level);
    if constexpr (Lanes::kKind == RowLanes::kAvx2)
      if (Lanes::two_decimals(tokens[3 * i + 1], tokens[3 * i + 2], value + 2 * i, fraction + 2 * i)) continue;
    for (std::size_t k = 2 * i; k < 2 * i + 2; ++k) {
      bool negative;
      long scale;
      token_words::scan_real_at(tokens[k + i + 1], negative, value[k], scale);
      fraction[k] = static_cast<std::int32_t>(-scale);
    }
  }
  value[2 * rows.count] = value[2 * rows.count + 1] = 0;
  fraction[2 * rows.count] = fraction[2 * rows.count + 1] = 0;
  for (std::size_t i = 0; i < rows.count; i += 2) {
    if constexpr (Lanes::kKind == RowLanes::kAvx2) {
      std::uint64_t word[4];
      if (Lanes::four_reals(value + 2 * i, fraction + 2 * i, token_words::kDoubleTenths, word)) {
        // A row's 16 bytes: its level, then the 6 bytes of each real.
        for (std::size_t r = i; r < std::min(i + 2, rows.count); ++r) {
          const std::uint64_t volume = word[2 * (r - i)], area = word[2 * (r - i) + 1];
          const std::uint64_t halves[2] = {static_cast<std::uint32_t>(out[r].level) | volume << 32,
                                           volume >> 32 | area << 16};
          std::memcpy(&out[r], halves, sizeof halves);
        }
        continue;
      }
    }
    for (std::size_t k = 2 * i; k < std::min(2 * i + 4, 2 * rows.count); ++k)
      token_words::store_real(false, value[k], -static_cast<long>(fraction[k]), k % 2 == 0 ? out[k / 2].volume : out[k / 2].area);
  }
  return rows;
}

}  // namespace lakereport::plain_rows
