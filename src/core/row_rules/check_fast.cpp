#include "core/row_rules/check_fast.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/base/text_bytes.h"
#include "core/rows/fast_rows.h"
#include "core/rows/lanes.h"
#include "core/rows/row_shapes.h"

namespace lakereport {

namespace {

// Rows are checked in the bytes that the reader shows this many at a time.
constexpr std::size_t kView = 4096;
// A row and the byte behind its CR lie in its first 33 bytes; the rows
// looked at start this far in front of the end of a view, unless the file
// ends there.
constexpr std::size_t kRowReach = 64;
// Rows converted one after the other, none passed between, before the
// rest is left to the reading of many rows at once, which converts them
// quicker.
constexpr int kMostConverted = 16;

// What the rows of one shape have in common.
struct Shape {
  std::uint32_t blank = 0;  // up to the CR, the CR included
  std::uint32_t point = 0;
  std::uint32_t minus = 0;
  std::uint32_t upto = 0;  // the bytes up to the CR
  unsigned cr = 0;
  bool lf = false;      // a LF behind the CR
  unsigned length = 0;  // from the row to the next: the CR, and the LF
  RowTokens tokens{};
  std::uint32_t digits = 0;  // the bytes of the tokens that must be digits
  std::uint32_t level = 0;   // those of each token
  std::uint32_t volume = 0;
  std::uint32_t area = 0;
  bool compared = false;  // no minus sign in the tokens: rows compare by their digits
};

// The shape of the row at `p`, when it is a common row whose CR and the
// byte behind lie in front of `end`. False for any other row.
template <typename Lanes>
bool shape_of(const char* p, const char* end, Shape& s) {
  const Classes c = Lanes::classes_of(p);
  if (c.cr == 0) return false;
  s.cr = static_cast<unsigned>(__builtin_ctz(c.cr));
  if (static_cast<std::size_t>(end - p) < s.cr + 2) return false;
  s.upto = (2U << s.cr) - 1U;  // all bits for a CR at 31
  s.blank = c.blank & s.upto;
  s.point = c.point & s.upto;
  s.minus = c.minus & s.upto;
  s.lf = p[s.cr + 1] == kLF;
  s.length = s.cr + 1 + (s.lf ? 1U : 0U);
  // A sign in front of the level: an end row, or a level of -0; either is
  // left to the step-by-step reading, as are levels that may be too big.
  if (!row_tokens(s.blank, s.point, s.minus, s.cr, s.tokens) || (s.minus & 1U) != 0 || s.tokens.level_end > 9)
    return false;
  const RowTokens& t = s.tokens;
  s.digits = ~(s.blank | s.point | s.minus) & bits_between(0, t.area_end);
  s.level = s.digits & bits_between(0, t.level_end);
  s.volume = s.digits & bits_between(t.volume_start, t.volume_end);
  s.area = s.digits & bits_between(t.area_start, t.area_end);
  s.compared = (s.minus & bits_between(0, t.area_end)) == 0;
  return (~c.digit & s.digits) == 0;
}

std::uint32_t lowest_bit(std::uint32_t bits) { return bits & (0U - bits); }

// Passes the rows from `p` on, up to `limit`, that have the shape `s` of
// the row at `previous` and need no warning against the row in front of
// each in the block's direction (`rising` or falling). Where it stopped: at
// the first row that is not so. `previous` is then the last row passed, or
// stays. A row passed holds the bytes of the row in front of it wherever
// that has no digit up to its CR, and digits where that has them, and a
// LF behind its CR when that has one: so it has the same shape.
template <typename Lanes>
[[gnu::always_inline]] inline const char* pass_rows(const char*& previous, const char* p, const char* limit,
                                                    const Shape& s, bool rising) {
  const std::uint32_t flip = rising ? 0U : ~0U;
  // The bytes that must be the same: up to the CR, and the LF behind it
  // when it lies in the 32 compared. Otherwise the byte behind the CR is
  // looked at alone: a LF or not, as in the shape.
  const bool lf_compared = s.lf && s.cr < 31;
  const std::uint32_t same = (s.upto | (lf_compared ? 2U << s.cr : 0U)) & ~s.digits;
  const std::uint32_t digits = s.digits, level_digits = s.level, volume_digits = s.volume, area_digits = s.area;
  const std::size_t length = s.length;
  const char* const from = p;
  for (const char* before = previous; p < limit; before = p, p += length) {
    const Compared c = Lanes::compare(p, before);
    const std::uint32_t differ = ~c.equal;
    // The first digit that differs in each token tells which way it moves.
    const std::uint32_t along = c.greater ^ flip;
    const std::uint32_t level = lowest_bit(differ & level_digits);
    const std::uint32_t others = lowest_bit(differ & volume_digits) | lowest_bit(differ & area_digits);
    if (((differ & same) | (~c.digit & digits) | (others & ~along)) != 0 || (level & along) == 0 ||
        (!lf_compared && (p[s.cr + 1] == kLF) != s.lf))
      break;
  }
  if (p != from) previous = p - length;
  return p;
}

// The kernels, for each kind of lanes (none, SSE2, AVX2).
struct PassRows {
  template <typename Lanes>
  static const char* run(const char** previous, const char* p, const char* limit, const Shape& s, bool rising) {
    return pass_rows<Lanes>(*previous, p, limit, s, rising);
  }
};
struct ShapeOf {
  template <typename Lanes>
  static bool run(const char* p, const char* end, Shape& s) {
    return shape_of<Lanes>(p, end, s);
  }
};

}  // namespace

std::size_t check_common_rows(TextReader& file, long line, BlockRules& rules, BlockRules::Warnings& out) {
  std::size_t rows = 0;
  Shape shape;
  const char* previous = nullptr;  // the last row checked, of `shape`
  bool known = true;               // whether the rules know it
  char kept[64];                   // a copy of it, once it lies in front of the view
  int converted = 0;               // rows converted since the last passed
  // The rules are told of the last row passed before they check another.
  auto make_known = [&] {
    Row row;
    if (!known && convert_row_tokens(previous, shape.tokens, row)) rules.take(row);
    known = true;
  };
  for (;;) {
    const std::string_view view = file.peek(kView);
    const char* const begin = view.data();
    const char* const end = begin + view.size();
    const bool more = view.size() == kView;  // the file goes on behind the view
    const char* const limit = more ? end - kRowReach : end;
    const char* p = begin;
    bool stopped = false;
    while (p < limit) {
      if (previous != nullptr && shape.compared && rules.direction() != 0) {
        const char* const from = p;
        p = with_lanes<PassRows>(&previous, p, limit, shape, rules.direction() > 0);
        if (p != from) {
          rows += static_cast<std::size_t>(p - from) / shape.length;
          known = false;
          converted = 0;
          if (p >= limit) break;
        }
      }
      Shape next;
      Row row;
      if (converted == kMostConverted || !with_lanes<ShapeOf>(p, end, next) ||
          !convert_row_tokens(p, next.tokens, row) || row.level < 0) {
        stopped = true;
        break;
      }
      make_known();
      rules.check(row, line + static_cast<long>(rows), out);
      shape = next;
      previous = p;
      ++rows;
      ++converted;
      p += shape.length;
    }
    file.consume(static_cast<std::size_t>(p - begin));
    if (stopped || !more || p == begin) {
      make_known();
      return rows;
    }
    // The row in front is kept for the next view.
    if (previous != nullptr && previous != kept) {
      std::memcpy(kept, previous, 33);
      previous = kept;
    }
  }
}

}  // namespace lakereport
