// Rows of "lake.dat" in any spelling read token by token from memory, with
// the blanks and CRs of the bytes found 64 bytes at a time as bit masks
// (ByteMasks): how long a row is, how many blanks pad it and over how many
// lines its numbers lie change nothing but the bits. The tokens are then
// converted 8 digits at a time (token_words.h). Rows that each lie on a line
// of their own are passed many at once (pass_lines). Built for each kind of
// lanes (none, SSE2, AVX2) by fast_rows.cpp; the words are those of this
// folder's README.md.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/base/text_bytes.h"
#include "core/rows/fast_rows.h"
#include "core/rows/row.h"
#include "core/rows/token_words.h"

namespace lakereport::token_rows {

/// The bits from `from` to `to` - 1 (from <= to <= 64).
constexpr std::uint64_t bits_from_to(unsigned from, unsigned to) {
  return (to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1) & ~((std::uint64_t{1} << from) - 1);
}

/// The masks of the bytes from `offset` (< 64) on; the bytes behind the 64
/// count as no blank and no CR (beyond them, a token goes on).
[[gnu::always_inline]] inline ByteMasks moved_down(const ByteMasks& m, unsigned offset) {
  return {m.blank >> offset, m.digit >> offset, m.point >> offset, m.sign >> offset, m.exponent >> offset,
          m.cr >> offset};
}

/// The bytes of a real token's exponent behind its letter (at most 5 of
/// them, by plain_real), at `at` in a row: none when `mask` is 0.
struct ExponentBytes {
  unsigned at = 0;
  std::uint64_t mask = 0;
  std::uint64_t bytes = 0;
  /// Whether the row at `w` holds the same bytes there.
  [[gnu::always_inline]] bool in(const char* w) const { return (load8(w + at) & mask) == bytes; }
};

/// The exponent bytes of the real token at w[from] to w[to], which
/// plain_real has taken.
[[gnu::always_inline]] inline ExponentBytes exponent_bytes(const ByteMasks& m, const char* w, unsigned from,
                                                          unsigned to) {
  const std::uint64_t letter = bits_from_to(from, to) & m.exponent;
  if (letter == 0) return {};
  const auto at = static_cast<unsigned>(std::countr_zero(letter)) + 1;
  const std::uint64_t mask = (std::uint64_t{1} << (8 * (to - at))) - 1;
  return {at, mask, load8(w + at) & mask};
}

/// Whether the bytes 0 to `cr` (< 64) of two rows are of the same classes.
[[gnu::always_inline]] inline bool same_classes(const ByteMasks& a, const ByteMasks& b, unsigned cr) {
  const std::uint64_t span = bits_from_to(0, cr + 1);
  return (((a.blank ^ b.blank) | (a.digit ^ b.digit) | (a.point ^ b.point) | (a.sign ^ b.sign) |
           (a.exponent ^ b.exponent) | (a.cr ^ b.cr)) &
          span) == 0;
}

/// Whether the level token from `from` to `to` is one of at most 9 digits:
/// one that always converts, to a level of 0 or more.
[[gnu::always_inline]] inline bool plain_level(const ByteMasks& m, unsigned from, unsigned to) {
  return (bits_from_to(from, to) & ~m.digit) == 0 && to - from <= 9;
}

/// Whether the real token at w[from] to w[to] is one that read_real_at
/// always stores, as its bytes' classes tell: a sign, 1 to 19 digits with at
/// most one point among them, and an exponent letter, a sign and 1 to 4
/// digits, scaling the digits by 10^0 to 10^-19 in all. False leaves it to
/// read_real_at to see.
[[gnu::always_inline]] inline bool plain_real(const ByteMasks& m, const char* w, unsigned from, unsigned to) {
  const std::uint64_t token = bits_from_to(from, to);
  const std::uint64_t letter = token & m.exponent;
  unsigned digits_end = to;
  long exponent = 0;
  if (letter != 0) {
    digits_end = static_cast<unsigned>(std::countr_zero(letter));
    unsigned at = digits_end + 1;
    const bool negative = at < to && w[at] == '-';
    if (at < to && ((m.sign >> at) & 1) != 0) ++at;
    if (to - at < 1 || to - at > 4 || (bits_from_to(at, to) & ~m.digit) != 0) return false;
    for (; at < to; ++at) exponent = exponent * 10 + (w[at] - '0');
    if (negative) exponent = -exponent;
  }
  const std::uint64_t number = bits_from_to(from, digits_end);
  const std::uint64_t point = number & m.point;
  const std::uint64_t others = number & ~(m.digit | m.point) & ~(m.sign & (std::uint64_t{1} << from));
  const int digits = std::popcount(number & m.digit);
  if ((others != 0) | ((point & (point - 1)) != 0) | (digits < 1) | (digits > 19)) return false;
  // (The digits behind the point: none when there is no point.)
  const long scale = exponent - std::popcount(number & m.digit & ~(point - 1));
  return scale <= 0 && scale >= -19;
}

/// Reads the row at `p` (blanks or the row's first token) step by step from
/// memory, as `rows` does; false when the step-by-step reading must read it.
template <bool kConvert>
inline bool row_by_steps(const char*& p, const char* limit, Row& row, const char*& start) {
  using namespace token_words;
  const char* q = p;
  skip_blanks_at(q);
  start = q;
  std::int32_t level;
  if (q == limit || !read_level_at(q, level) || level < 0) return false;
  skip_blanks_at(q);
  if (q == limit || !(kConvert ? read_real_at(q, row.volume) : pass_real_at(q))) return false;
  skip_blanks_at(q);
  if (q == limit || !(kConvert ? read_real_at(q, row.area) : pass_real_at(q))) return false;
  const char* const cr =
      *q == kCR ? q : static_cast<const char*>(std::memchr(q, kCR, static_cast<std::size_t>(limit - q)));
  if (cr == nullptr || cr + 1 >= limit) return false;
  if constexpr (kConvert) row.level = level;
  p = after_line_end(cr, limit);
  return true;
}

/// Reads the rows at `p` as read_usual_rows does when it reads them token
/// by token: up to `capacity` of them, stopping before the first row that
/// the step-by-step reading must read -- a token that is no usual spelling
/// (see read_level_at, read_real_at), a negative level (an end row), a row
/// whose CR and the byte behind it do not lie in front of `limit`. The 64
/// bytes from where a row's reading begins are classified at once
/// (ByteMasks), which places its tokens and its CR, and mostly also tells
/// that its tokens convert; a row that does not lie within them is read
/// step by step from memory. With kConvert the rows are stored in `out`;
/// without, they are only checked as reading them would check them, and
/// `out` is unused.
template <typename Lanes, bool kConvert>
[[gnu::always_inline]] inline UsualRows rows(const char* p, const char* limit, Row* out, std::size_t capacity,
                                             const char** starts) {
  using namespace token_words;
  UsualRows result{0, p};
  Row unused;
  std::size_t length = 0;  // of the row in front
  constexpr unsigned kMostMisses = 8;
  unsigned misses = 0;  // up 2 for a row of another length than the one in front, down 1 for one of the same
  // The bytes classified last, from `base` on: a row that lies within
  // them is placed by their masks moved down to it.
  const char* base = p;
  ByteMasks classified = Lanes::masks_of(p);
  // A row passed by its classes alone, and where its CR and level lie: a
  // row whose bytes up to its CR are of the same classes is as good (its
  // tokens lie at the same places, of the same kinds of bytes).
  ByteMasks like;
  unsigned like_cr = 64;  // none
  unsigned like_level = 0;
  ExponentBytes like_exponents[2];  // of its volume and area
  while (result.count < capacity && result.end != limit) {
    const char* const w = result.end;
    Row& row = kConvert ? out[result.count] : unused;
    auto offset = static_cast<unsigned>(w - base);
    // (A row as long as the one passed by its classes is looked for in the
    // bytes from it on.)
    if (offset >= 64 || (!kConvert && like_cr < 64 && like_cr >= 64 - offset)) {
      base = w;
      offset = 0;
      classified = Lanes::masks_of(w);
    }
    ByteMasks m = moved_down(classified, offset);
    if constexpr (!kConvert) {
      if (like_cr < 64 - offset && same_classes(m, like, like_cr)) {
        if (w + like_cr + 1 >= limit) break;
        if (like_exponents[0].in(w) && like_exponents[1].in(w)) {
          if (starts) starts[result.count] = w + like_level;
          result.end = after_line_end(w + like_cr, limit);
          ++result.count;
          continue;
        }
      }
    }
    RowPlaces t = places_of(m.blank, m.cr);
    if (t.cr >= 64 - offset && offset != 0) {
      base = w;
      offset = 0;
      m = classified = Lanes::masks_of(w);
      t = places_of(m.blank, m.cr);
    }
    if (t.cr < 64 - offset) {
      if (w + t.cr + 1 >= limit) break;
      if constexpr (kConvert) {
        const char* q = w + t.level;
        if (!read_level_at(q, row.level) || row.level < 0) break;
        q = w + t.volume;
        if (!read_real_at(q, row.volume)) break;
        q = w + t.area;
        if (!read_real_at(q, row.area)) break;
      } else {
        const bool plain_level_token = plain_level(m, t.level, t.level_end);
        if (!plain_level_token) {
          const char* q = w + t.level;
          std::int32_t level;
          if (!read_level_at(q, level) || level < 0) break;
        }
        const char* q = w + t.volume;
        const bool plain_volume = plain_real(m, w, t.volume, t.volume_end);
        if (!plain_volume && !pass_real_at(q)) break;
        q = w + t.area;
        const bool plain_area = plain_real(m, w, t.area, t.area_end);
        if (!plain_area && !pass_real_at(q)) break;
        // (With an exponent, whether a real is stored depends on its digits
        // too: they are kept.)
        if (plain_level_token && plain_volume && plain_area) {
          like = m;
          like_cr = t.cr;
          like_level = t.level;
          like_exponents[0] = exponent_bytes(m, w, t.volume, t.volume_end);
          like_exponents[1] = exponent_bytes(m, w, t.area, t.area_end);
        }
      }
      if (starts) starts[result.count] = w + t.level;
      // Mostly a row is as long as the one in front: the next row's reading
      // then starts there while this row's end is still being found, and the
      // branch only confirms it. Where the lengths change, the guess is
      // left off until they stay the same again.
      const char* const next = after_line_end(w + t.cr, limit);
      const char* guess = w + length;
      asm("" : "+r"(guess));  // taken as it is, not as `next`
      const bool same = next == guess;
      if (misses < kMostMisses) {
        if (__builtin_expect(same, 1)) {
          result.end = guess;
        } else {
          length = static_cast<std::size_t>(next - w);
          result.end = next;
        }
      } else {
        length = static_cast<std::size_t>(next - w);
        result.end = next;
      }
      misses = same ? misses - (misses != 0) : std::min(misses + 2, 2 * kMostMisses);
    } else {
      const char* start;
      if (!row_by_steps<kConvert>(result.end, limit, row, start)) break;
      if (starts) starts[result.count] = start;
    }
    ++result.count;
  }
  return result;
}

/// Whether the tokens at `t` of a line that holds no sign and no exponent
/// letter are plain (plain_level, plain_real): a level of 1 to 9 digits and
/// two reals of 1 to 19 digits with at most one point among them.
[[gnu::always_inline]] inline bool plain_decimal_row(const ByteMasks& m, const RowPlaces& t) {
  const std::uint64_t level = bits_from_to(t.level, t.level_end);
  const std::uint64_t volume = bits_from_to(t.volume, t.volume_end);
  const std::uint64_t area = bits_from_to(t.area, t.area_end);
  const std::uint64_t volume_point = m.point & volume;
  const std::uint64_t area_point = m.point & area;
  const unsigned volume_digits = t.volume_end - t.volume - (volume_point != 0);
  const unsigned area_digits = t.area_end - t.area - (area_point != 0);
  // (One branch for all: mostly all hold.)
  return (((level | volume | area) & ~(m.digit | m.point)) == 0) & ((m.point & level) == 0) &
         (t.level_end - t.level <= 9) & ((volume_point & (volume_point - 1)) == 0) &
         ((area_point & (area_point - 1)) == 0) & (volume_digits - 1 < 19) & (area_digits - 1 < 19);
}

/// A line taken by its classes as ranges of its bytes: a line whose 64
/// bytes lie in them is as good (its tokens lie at the same places, of the
/// same classes, with the same exponent bytes) and as long: a blank lies
/// from 0 to 32, a digit from '0' to '9' (one of an exponent is itself),
/// every other byte up to the LF behind the CR is itself, and the bytes
/// behind it anything.
struct LineRanges {
  alignas(32) std::uint8_t low[64];
  alignas(32) std::uint8_t span[64];
  unsigned length = 0;  // up to the next line, the CR and LF included; 0: none
  unsigned level = 0;   // where the level begins

  /// The ranges of the line at `q`, whose masks are `m` and whose tokens
  /// and CR lie at `t` (from `q`; the CR at most byte 62, a LF behind it).
  void take(const char* q, const ByteMasks& m, const RowPlaces& t) {
    const unsigned cr = t.cr;
    const std::uint64_t exponents =
        exponent_tail(m, t.volume, t.volume_end) | exponent_tail(m, t.area, t.area_end);
    for (unsigned i = 0; i < 64; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      const auto byte = static_cast<std::uint8_t>(q[i]);
      if (i > cr + 1) low[i] = 0, span[i] = 255;
      // The CR and the LF behind it as they are: `m` may be the masks of a
      // line of the same classes whose CR stands alone.
      else if (i >= cr) low[i] = byte, span[i] = 0;
      else if ((m.blank & bit) != 0) low[i] = 0, span[i] = 32;
      else if ((m.digit & ~exponents & bit) != 0) low[i] = '0', span[i] = 9;
      else low[i] = byte, span[i] = 0;
    }
    length = cr + 2;
    level = t.level;
  }

 private:
  // The bytes behind the exponent letter of the token from `from` to `to`.
  static std::uint64_t exponent_tail(const ByteMasks& m, unsigned from, unsigned to) {
    const std::uint64_t letter = bits_from_to(from, to) & m.exponent;
    return letter == 0 ? 0 : bits_from_to(static_cast<unsigned>(std::countr_zero(letter)), to);
  }
};

/// Passes the rows at `p` that each lie on a line of their own, as `rows`
/// passes them: up to `capacity`, stopping in front of the first line that
/// does not hold exactly a row's three tokens of plain spellings
/// (plain_level, plain_real) or whose CR and the byte behind it do not lie
/// in front of `limit`. The 64 bytes from where a row's reading begins are
/// classified at once, and every line that ends in them is taken from
/// their masks: the lines lie between the CRs, and each line's tokens do
/// not depend on the line in front. With kAlike, it also stops in front of
/// the kMostUnlike-th line that is not like the one in front.
template <typename Lanes, bool kAlike = false>
[[gnu::always_inline]] inline UsualRows pass_lines(const char* p, const char* limit, std::size_t capacity,
                                                   const char** starts) {
  UsualRows result{0, p};
  // The last line taken by its classes, from its first byte on: a line
  // whose bytes up to its CR are of the same classes (and the same exponent
  // bytes) is as good. Where lines keep differing from the one in front,
  // the next kLinesUnlike lines are not compared.
  struct {
    ByteMasks masks;
    RowPlaces t{0, 0, 0, 0, 0, 0, 64};  // from the line's first byte; no CR: none
    ExponentBytes exponents[2];
  } like;
  constexpr unsigned kMostUnlike = 8;
  constexpr unsigned kLinesUnlike = 64;
  constexpr unsigned kAlikeForRanges = 2;
  unsigned alike = 0;    // lines in a row that were like the one in front
  unsigned unlike = 0;   // lines in a row that were not
  unsigned ignored = 0;  // lines still to take without comparing them
  unsigned differing = 0;  // lines not like the one in front, in all
  // Where kAlikeForRanges lines in a row are like the one in front, the
  // next are taken by the ranges of the bytes of the last, without
  // classifying them.
  LineRanges ranges;
  while (result.count < capacity) {
    if (ranges.length != 0) {
      const char* q = result.end;
      while (result.count < capacity && q + ranges.length <= limit &&
             Lanes::lies_in(q, ranges.low, ranges.span, ranges.length - 2)) {
        if (starts) starts[result.count] = q + ranges.level;
        ++result.count;
        q += ranges.length;
      }
      result.end = q;
      ranges.length = 0;  // the next line's classes tell
      if (result.count == capacity) break;
    }
    const char* const w = result.end;
    const auto room = static_cast<std::size_t>(limit - w);
    if (room < 2) break;
    const ByteMasks m = Lanes::masks_of(w);
    // The CRs whose byte behind lies in front of `limit`.
    std::uint64_t crs = m.cr & (room > 64 ? ~std::uint64_t{0} : bits_from_to(0, static_cast<unsigned>(room) - 1));
    const std::uint64_t token = ~m.blank;
    const std::uint64_t first = token & ~(token << 1);   // the first byte of each token
    const std::uint64_t behind = m.blank & (token << 1);  // the blank behind each
    unsigned from = 0;  // where the line begins
    unsigned last_cr = 64;
    bool whole = true;  // every line ended here was a row
    for (; crs != 0 && result.count < capacity; crs &= crs - 1) {
      const auto cr = static_cast<unsigned>(std::countr_zero(crs));
      const bool compared = ignored == 0;
      if (compared) {
        // (One branch for the length and the classes: mostly both or neither
        // hold. The exponent bytes, which lie in front of the CR, are read
        // only for a line as long as that one.)
        if (((cr - from == like.t.cr) & same_classes(moved_down(m, from), like.masks, cr - from)) &&
            like.exponents[0].in(w + from) && like.exponents[1].in(w + from)) {
          unlike = 0;
          if (starts) starts[result.count] = w + from + like.t.level;
          ++result.count;
          last_cr = cr;
          if (++alike >= kAlikeForRanges && like.t.cr <= 62 && w[cr + 1] == kLF) {
            alike = 0;
            ranges.take(w + from, like.masks, like.t);
            break;
          }
          from = cr + 1 + (w[cr + 1] == kLF);  // behind the line end
          continue;
        }
        alike = 0;
        if constexpr (kAlike) {
          if (++differing == kMostUnlike) {
            whole = false;
            break;
          }
        }
        if (++unlike == kMostUnlike) ignored = kLinesUnlike, unlike = 0;
      } else {
        --ignored;
      }
      const std::uint64_t line = bits_from_to(from, cr);
      std::uint64_t firsts = first & line;
      std::uint64_t ends = behind & bits_from_to(from, cr + 1);
      if (std::popcount(firsts) != 3) {
        whole = false;
        break;
      }
      RowPlaces t;
      t.level = static_cast<unsigned>(std::countr_zero(firsts));
      firsts &= firsts - 1;
      t.volume = static_cast<unsigned>(std::countr_zero(firsts));
      t.area = static_cast<unsigned>(std::countr_zero(firsts & (firsts - 1)));
      t.level_end = static_cast<unsigned>(std::countr_zero(ends));
      ends &= ends - 1;
      t.volume_end = static_cast<unsigned>(std::countr_zero(ends));
      t.area_end = static_cast<unsigned>(std::countr_zero(ends & (ends - 1)));
      t.cr = cr;
      const bool plain = (line & (m.sign | m.exponent)) == 0
                             ? plain_decimal_row(m, t)
                             : plain_level(m, t.level, t.level_end) && plain_real(m, w, t.volume, t.volume_end) &&
                                   plain_real(m, w, t.area, t.area_end);
      if (!plain) {
        whole = false;
        break;
      }
      if (compared) {
        like.masks = moved_down(m, from);
        like.t = {t.level - from, t.level_end - from, t.volume - from, t.volume_end - from,
                  t.area - from,  t.area_end - from,  cr - from};
        like.exponents[0] = exponent_bytes(like.masks, w + from, like.t.volume, like.t.volume_end);
        like.exponents[1] = exponent_bytes(like.masks, w + from, like.t.area, like.t.area_end);
      }
      if (starts) starts[result.count] = w + t.level;
      ++result.count;
      last_cr = cr;
      from = cr + 1 + (w[cr + 1] == kLF);  // behind the line end
    }
    if (last_cr == 64) break;
    result.end = after_line_end(w + last_cr, limit);
    if (!whole) break;
  }
  return result;
}

/// Passes the rows at `p` as rows<Lanes, false> does: those that lie on
/// lines of their own many at once (pass_lines), the others one by one:
/// the row that pass_lines stops at, or all where it took none.
template <typename Lanes>
[[gnu::always_inline]] inline UsualRows pass(const char* p, const char* limit, std::size_t capacity,
                                             const char** starts) {
  UsualRows result{0, p};
  while (result.count < capacity) {
    const UsualRows lines = pass_lines<Lanes>(result.end, limit, capacity - result.count,
                                              starts ? starts + result.count : nullptr);
    result.count += lines.count;
    result.end = lines.end;
    if (result.count == capacity) break;
    const std::size_t most = lines.count == 0 ? capacity - result.count : 1;
    const UsualRows apart = rows<Lanes, false>(result.end, limit, nullptr, most, starts ? starts + result.count : nullptr);
    result.count += apart.count;
    result.end = apart.end;
    if (apart.count < most) break;
  }
  return result;
}

}  // namespace lakereport::token_rows
