#include "core/rows/fast_rows.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "core/base/text_bytes.h"
#include "core/numbers/number_tokens.h"
#include "core/numbers/real48.h"
#include "core/rows/plain_rows.h"
#include "core/rows/row_shapes.h"
#include "core/rows/token_rows.h"
#include "core/rows/token_words.h"

namespace lakereport {

using namespace token_words;  // the words of the usual tokens

// The common row, passed by its shape (with vector lanes, SSE2 or AVX2).
// The 32 bytes at `p` are classified at once: which are blanks (bytes 0 to
// 32), digits, CRs, points and minus signs. Where the blanks, points and
// minus signs lie up to the first CR is the row's shape; a few dozen shapes
// make up most blocks. What a shape means -- where the three tokens lie,
// whether it is the common kind of row at all -- is worked out once and
// kept in RowShapes. A row of a known common shape needs one more check,
// that all other bytes of its tokens are digits. The bytes from `limit` on
// may hold anything. What a shape means:
struct RowShapes::Shape {
  // What rows of a shape are.
  enum class Kind : std::uint8_t {
    kNone,    // no shape kept here yet
    kCommon,  // common rows, passed by their shape
    kOther,   // rows left to the token by token reading
  };
  // The shape: where the blanks (the CR included), points and minus signs
  // lie up to the first CR.
  std::uint32_t blank = 0;
  std::uint32_t point = 0;
  std::uint32_t minus = 0;
  Kind kind = Kind::kNone;
  std::uint8_t cr = 0;
  std::uint8_t tokens_end = 0;  // the bytes below it that are no blank, point or minus must be digits
  bool level_negative = false;
  // For passing a row of this shape: a common row with no level sign and
  // nothing behind its area but blanks. Byte i of such a row lies from
  // low[i] to low[i] + span[i] (a digit, the point, the minus sign, a blank
  // of 0 to 32, the CR; anything behind the CR); a row whose 32 bytes all
  // lie in theirs, with no other CR in front of its own, has this shape and
  // fits it.
  bool ranged = false;
  alignas(32) std::array<std::uint8_t, 32> low{};
  alignas(32) std::array<std::uint8_t, 32> span{};
};

namespace {

// Works out what a shape means (see read_usual_rows for the common row).
[[gnu::noinline]] void analyse(RowShapes::Shape& shape) {
  shape.kind = RowShapes::Shape::Kind::kOther;
  RowTokens tokens;
  if (!row_tokens(shape.blank, shape.point, shape.minus, shape.cr, tokens)) return;
  const std::uint32_t volume_point = shape.point & bits_between(tokens.volume_start, tokens.volume_end);
  const std::uint32_t area_point = shape.point & bits_between(tokens.area_start, tokens.area_end);
  shape.level_negative = (shape.minus & 1U) != 0;
  const unsigned level_digits = tokens.level_end - (shape.level_negative ? 1U : 0U);
  if (level_digits == 0 || level_digits > 8) return;
  // A real of a sign, at most 8 digits on either side of its point, and one at least.
  auto real = [&](unsigned from, unsigned to, std::uint32_t point) {
    const unsigned body = from + ((shape.minus >> from) & 1U);
    const unsigned at = point != 0 ? static_cast<unsigned>(__builtin_ctz(point)) : to;
    const unsigned whole = at - body;
    const unsigned fraction = point != 0 ? to - at - 1 : 0;
    return whole <= 8 && fraction <= 8 && whole + fraction != 0;
  };
  if (!real(tokens.volume_start, tokens.volume_end, volume_point) ||
      !real(tokens.area_start, tokens.area_end, area_point))
    return;
  shape.tokens_end = static_cast<std::uint8_t>(tokens.area_end);
  shape.kind = RowShapes::Shape::Kind::kCommon;
  const std::uint32_t before_cr = bits_between(0, shape.cr);
  if (shape.level_negative || (~shape.blank & before_cr & ~bits_between(0, tokens.area_end)) != 0) return;
  for (unsigned i = 0; i < 32; ++i) {
    const std::uint32_t bit = 1U << i;
    auto range = [&](std::uint8_t low, std::uint8_t span) { shape.low[i] = low, shape.span[i] = span; };
    if (i > shape.cr) range(0, 255);
    else if (i == shape.cr) range(kCR, 0);
    else if (shape.blank & bit) range(0, 32);
    else if (shape.point & bit) range('.', 0);
    else if (shape.minus & bit) range('-', 0);
    else range('0', 9);
  }
  shape.ranged = true;
}

}  // namespace

RowShapes::Shape RowShapes::none_;
RowShapes::RowShapes() : shapes_(new Shape[kShapes]), last_(&none_) {}
RowShapes::~RowShapes() = default;

// The shape of rows whose blanks, points and minus signs up to their first
// CR (at `cr`) lie as given, from the table; worked out when first seen.
[[gnu::noinline]] const RowShapes::Shape& RowShapes::shape_of(std::uint32_t blank, std::uint32_t point,
                                                            std::uint32_t minus, unsigned cr) {
  const std::uint64_t key = (static_cast<std::uint64_t>(blank) << 32 | point) * 0x9E3779B97F4A7C15ULL ^
                            static_cast<std::uint64_t>(minus) * 0xC2B2AE3D27D4EB4FULL;
  Shape& shape = shapes_[key >> (64 - kShapeBits)];
  if (shape.kind == Shape::Kind::kNone || shape.blank != blank || shape.point != point || shape.minus != minus) {
    shape = Shape{};
    shape.blank = blank;
    shape.point = point;
    shape.minus = minus;
    shape.cr = static_cast<std::uint8_t>(cr);
    analyse(shape);
  }
  return shape;
}

// The shape of the row whose classes are `c`, when its first CR lies at
// `cr`: mostly that of the row in front, `last`.
[[gnu::always_inline]] inline const RowShapes::Shape& RowShapes::known_shape(const Classes& c, unsigned cr,
                                                                             const Shape* last) {
  const std::uint32_t upto = (2U << cr) - 1U;  // all bits for a CR at 31
  const std::uint32_t blank = c.blank & upto;
  const std::uint32_t point = c.point & upto;
  const std::uint32_t minus = c.minus & upto;
  if (__builtin_expect(last->blank == blank && last->point == point && last->minus == minus, 1)) return *last;
  return shape_of(blank, point, minus, cr);
}

// Whether a row of the common shape `shape`, classes `c` and first CR at
// `p + cr` is one: its line end in front of `limit`, its tokens' other bytes digits.
[[gnu::always_inline]] inline bool fits(const RowShapes::Shape& shape, const Classes& c, const char* p, unsigned cr,
                                        const char* limit) {
  return shape.kind == RowShapes::Shape::Kind::kCommon && p + cr + 1 < limit &&
         (~(c.blank | c.digit | c.point | c.minus) & bits_between(0, shape.tokens_end)) == 0;
}

template <typename Lanes>
inline UsualRows RowShapes::pass_rows(const char* p, const char* limit, std::size_t capacity, const char** starts) {
  // The shape of the row in front is kept in a register, not in last_.
  const Shape* shape = last_;
  std::size_t count = 0;
  while (count < capacity) {
    // Mostly the row has the shape of the row in front: its bytes are then
    // checked against their ranges at once.
    if (shape->ranged && Lanes::in_ranges(p, shape->low.data(), shape->span.data(), shape->cr)) {
      if (p + shape->cr + 1 >= limit) break;
      if (starts) starts[count] = p;
      ++count;
      p = after_line_end(p + shape->cr, limit);
      continue;
    }
    const Classes c = Lanes::classes_of(p);
    if (c.cr == 0) break;
    const auto cr = static_cast<unsigned>(__builtin_ctz(c.cr));
    const Shape* const in_front = shape;
    shape = &known_shape(c, cr, shape);
    // Rows whose shapes keep changing are left to the passes of plain rows.
    if (count != 0 && shape != in_front) break;
    // A minus sign in front of the level is left to the token by token reading: it may be an end row.
    if (!fits(*shape, c, p, cr, limit) || shape->level_negative) break;
    if (starts) starts[count] = p;
    ++count;
    p = after_line_end(p + cr, limit);
  }
  last_ = shape;
  return {count, p};
}

namespace {

// Rows read token by token at a time where those passed by their shape or
// as plain rows stop short: rows of many shapes are then not looked up one
// by one.
constexpr std::size_t kTokenRun = 32;
// Fewer rows passed by their shape at once than this show rows of many
// shapes: the rest of the rows asked for are then passed otherwise.
constexpr std::size_t kFewShaped = 8;
// Rows passed 64 bytes at a time that are longer than this on average are
// passed row by row for a while (token by token, mostly by the classes of
// the row in front), which is quicker for long rows that are alike.
constexpr std::size_t kLongRow = 40;

// The rows read (kConvert), or passed, token by token (token_rows.h), built
// apart from the loops around them for each kind of lanes (inlined there,
// they are slower).
template <bool kConvert>
struct TokenRows {
  template <typename Lanes>
  static UsualRows run(const char* p, const char* limit, Row* out, std::size_t capacity, const char** starts) {
    if constexpr (kConvert) return token_rows::rows<Lanes, true>(p, limit, out, capacity, starts);
    else return token_rows::pass<Lanes>(p, limit, capacity, starts);
  }
};

// Rows of plain tokens are placed 64 bytes at a time and then converted
// (plain_rows.h); the row they stop at, or a run of rows where they take
// none, go token by token.
struct ReadRows {
  template <typename Lanes>
  static UsualRows run(const char* p, const char* limit, Row* out, std::size_t capacity, const char** starts) {
    UsualRows result;
    result.end = p;
    while (result.count < capacity) {
      const UsualRows plain = plain_rows::read_plain_rows<Lanes>(result.end, limit, out + result.count,
                                                                 capacity - result.count,
                                                                 starts ? starts + result.count : nullptr);
      result.count += plain.count;
      result.end = plain.end;
      if (result.count == capacity) break;
      const std::size_t most = plain.count != 0 ? 1 : std::min(kTokenRun, capacity - result.count);
      const UsualRows run = with_lanes<TokenRows<true>>(result.end, limit, out + result.count, most,
                                                        starts ? starts + result.count : nullptr);
      result.count += run.count;
      result.end = run.end;
      if (run.count < most) break;
    }
    return result;
  }
};

// As ReadRows, for rows that are only checked.
struct PassRows {
  template <typename Lanes>
  static UsualRows run(const char* p, const char* limit, std::size_t capacity, RowShapes& shapes,
                       const char** starts) {
    UsualRows result;
    result.end = p;
    bool few_shaped = true;
    while (result.count < capacity) {
      if constexpr (Lanes::kKind != RowLanes::kNone) {
        if (shapes.try_shapes()) {
          const UsualRows shaped = shapes.pass_rows<Lanes>(result.end, limit, capacity - result.count,
                                                           starts ? starts + result.count : nullptr);
          result.count += shaped.count;
          result.end = shaped.end;
          if (result.count == capacity) break;
          few_shaped = shaped.count < kFewShaped;
          if (few_shaped) shapes.few_shapes();
        }
      }
      // Rows of plain tokens, 64 bytes at a time, unless they came long.
      std::size_t most = few_shaped ? capacity - result.count : std::min(kTokenRun, capacity - result.count);
      if (shapes.try_plain()) {
        const UsualRows plain = plain_rows::pass_plain_rows<Lanes>(result.end, limit, capacity - result.count,
                                                                   starts ? starts + result.count : nullptr);
        if (plain.count != 0) {
          if (static_cast<std::size_t>(plain.end - result.end) > kLongRow * plain.count) shapes.long_rows();
          result.count += plain.count;
          result.end = plain.end;
          if (result.count == capacity) break;
          most = 1;  // the row it stopped at
        }
      }
      const UsualRows run = with_lanes<TokenRows<false>>(result.end, limit, nullptr, most,
                                                         starts ? starts + result.count : nullptr);
      result.count += run.count;
      result.end = run.end;
      if (run.count < most) break;
    }
    return result;
  }
};

}  // namespace

UsualRows read_usual_rows(const char* p, const char* limit, Row* out, std::size_t capacity, const char** starts) {
  return with_lanes<ReadRows>(p, limit, out, capacity, starts);
}

UsualRows pass_usual_rows(const char* p, const char* limit, std::size_t capacity, RowShapes& shapes,
                          const char** starts) {
  return with_lanes<PassRows>(p, limit, capacity, shapes, starts);
}

}  // namespace lakereport
