#include "core/rows/fast_rows.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "core/base/text_bytes.h"
#include "core/numbers/number_tokens.h"
#include "core/numbers/real48.h"
#include "core/rows/row_shapes.h"
#include "core/rows/token_rows.h"
#include "core/rows/token_words.h"

namespace lakereport {

using namespace token_words;  // the words of the usual tokens

// The common row, read by its shape (with vector lanes, SSE2 or AVX2; with
// none, every row goes token by token). The 32 bytes at `p` are classified
// at once: which are blanks (bytes 0 to 32), digits, CRs, points and minus
// signs. Where the blanks, points and minus signs lie up to the first CR is
// the row's shape; a few dozen shapes make up most blocks. What a shape
// means -- where the three tokens and their digits lie, whether it is the
// common kind of row at all -- is worked out once and kept in RowShapes.
// A row of a known common shape needs one more check, that all other bytes
// of its tokens are digits; then its numbers are converted 8 digits at a
// time. The bytes from `limit` on may hold anything. What a shape means:
struct RowShapes::Shape {
  // What rows of a shape are.
  enum class Kind : std::uint8_t {
    kNone,    // no shape kept here yet
    kCommon,  // common rows, read by their shape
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
  bool volume_negative = false;
  bool area_negative = false;
  std::uint8_t volume_scale = 0;  // digits behind the point
  std::uint8_t area_scale = 0;
  // The runs of digits: level, then the whole and fraction digits of each
  // real; `shift` 8 * (8 - digits), 64 for no digits. The 8 bytes at a
  // run's start are taken; in a real of at most 7 digits whose point lies
  // in them, the bytes below `below` stay and the bytes above the point move
  // down over it: the whole and fraction digits are then one run.
  struct Digits {
    std::uint8_t at = 0;
    std::uint8_t shift = 64;
    std::uint64_t below = ~std::uint64_t{0};
  };
  std::array<Digits, 5> digits{};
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
  auto digits = [](unsigned at, unsigned n) {
    return RowShapes::Shape::Digits{static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(8 * (8 - n))};
  };
  shape.level_negative = (shape.minus & 1U) != 0;
  const unsigned level_digits = tokens.level_end - (shape.level_negative ? 1U : 0U);
  if (level_digits == 0 || level_digits > 8) return;
  shape.digits[0] = digits(tokens.level_end - level_digits, level_digits);
  auto real = [&](unsigned from, unsigned to, std::uint32_t point, bool& negative, std::uint8_t& scale,
                  RowShapes::Shape::Digits& whole_digits, RowShapes::Shape::Digits& fraction_digits) {
    negative = (shape.minus & (1U << from)) != 0;
    const unsigned body = from + (negative ? 1U : 0U);
    const unsigned at = point != 0 ? static_cast<unsigned>(__builtin_ctz(point)) : to;
    const unsigned whole = at - body;
    const unsigned fraction = point != 0 ? to - at - 1 : 0;
    if (whole > 8 || fraction > 8 || whole + fraction == 0) return false;
    scale = static_cast<std::uint8_t>(fraction);
    if (point != 0 && whole + fraction <= 7) {
      whole_digits = digits(body, whole + fraction);
      whole_digits.below = (std::uint64_t{1} << (8 * whole)) - 1;
      return true;
    }
    if (whole != 0) whole_digits = digits(body, whole);
    if (fraction != 0) fraction_digits = digits(at + 1, fraction);
    return true;
  };
  if (!real(tokens.volume_start, tokens.volume_end, volume_point, shape.volume_negative, shape.volume_scale,
            shape.digits[1], shape.digits[2]) ||
      !real(tokens.area_start, tokens.area_end, area_point, shape.area_negative, shape.area_scale, shape.digits[3],
            shape.digits[4]))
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

// The digit values of a run moved to the top bytes of a word, the
// leading bytes zero (see digits_value); 0 for no digits.
[[gnu::always_inline]] inline std::uint64_t run_word(const char* p, RowShapes::Shape::Digits run) {
  if (run.shift == 64) return 0;
  const std::uint64_t word = load8(p + run.at);
  return less_zeros((word & run.below) | ((word >> 8) & ~run.below)) << run.shift;
}

// The digits of a run, known to be digits; 0 for none.
[[gnu::always_inline]] inline std::uint64_t run_value(const char* p, RowShapes::Shape::Digits run) {
  if (run.shift == 64) return 0;
  return eight_digits_value(run_word(p, run));
}

// A real from its whole and fraction digits; a run of whole digits alone
// is scaled, one that holds the fraction too is not.
[[gnu::always_inline]] inline RowShapes::Decimal decimal_of(std::uint64_t whole, std::uint64_t fraction,
                                                            bool has_fraction, unsigned scale, bool negative) {
  return {whole * kPowersOfTen[has_fraction ? scale : 0] + fraction, static_cast<std::uint8_t>(scale), negative};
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

// The shape of the row at `p` when it is a common one and the row's other
// bytes fit it, with its CR at `p + cr` in front of `limit`; else null.
template <typename Lanes>
inline const RowShapes::Shape* RowShapes::common_shape(const char* p, const char* limit, unsigned& cr) {
  const Classes c = Lanes::classes_of(p);
  if (c.cr == 0) return nullptr;
  cr = static_cast<unsigned>(__builtin_ctz(c.cr));
  const Shape& shape = known_shape(c, cr, last_);
  last_ = &shape;
  return fits(shape, c, p, cr, limit) ? &shape : nullptr;
}

template <typename Lanes>
inline bool RowShapes::read(const char* p, const char* limit, std::int32_t& level_out, Decimal& volume, Decimal& area,
                            const char*& next) {
  unsigned cr;
  const Shape* const known = common_shape<Lanes>(p, limit, cr);
  if (known == nullptr) return false;
  const Shape& shape = *known;
  const auto values = Lanes::four_values(run_word(p, shape.digits[0]), run_word(p, shape.digits[1]),
                                         run_word(p, shape.digits[3]), run_word(p, shape.digits[2]));
  const std::uint64_t level = values.value[0];
  if (shape.level_negative && level != 0) return false;  // an end row
  volume = decimal_of(values.value[1], values.value[3], shape.digits[2].shift != 64, shape.volume_scale,
                      shape.volume_negative);
  area = decimal_of(values.value[2], run_value(p, shape.digits[4]), shape.digits[4].shift != 64, shape.area_scale,
                    shape.area_negative);
  level_out = static_cast<std::int32_t>(level);
  next = after_line_end(p + cr, limit);
  return true;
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
    // A minus sign in front of the level is left to read(): it may be an end row.
    if (!fits(*shape, c, p, cr, limit) || shape->level_negative) break;
    if (starts) starts[count] = p;
    ++count;
    p = after_line_end(p + cr, limit);
  }
  last_ = shape;
  return {count, p};
}

namespace {

// Stores a real read by its shape as store_real_token would; false on an
// overflow.
[[gnu::always_inline]] inline bool store_shaped(const RowShapes::Decimal& d, Real48& out) {
  if (d.m == 0) {
    out = Real48();
    return true;
  }
  return store_decimal(d.negative, d.m, -static_cast<long>(d.scale), out);
}

// Rows read by their shape at a time: their digits first, then their reals
// stored, so that the conversions of many rows overlap.
constexpr std::size_t kShapedBatch = 32;
// Rows read token by token at a time where those read by their shape stop
// short: rows of many shapes are then not looked up one by one.
constexpr std::size_t kTokenRun = 32;
// Fewer rows read by their shape at once than this show rows of many
// shapes: the rest of the rows asked for are then read token by token.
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

// With vector lanes (SSE2, AVX2) rows of a common shape are read by their
// shape first; with none, every row token by token.
struct ReadRows {
  template <typename Lanes>
  static UsualRows run(const char* p, const char* limit, Row* out, std::size_t capacity, const char** starts,
                       RowShapes* shapes) {
    UsualRows result;
    result.end = p;
    bool few_shaped = true;
    while (result.count < capacity) {
      // Rows are read straight into their slots (a row put together
      // elsewhere and then copied whole would be read back before its parts
      // are stored).
      if constexpr (Lanes::kKind != RowLanes::kNone) {
        if (shapes != nullptr && shapes->try_shapes()) {
          RowShapes::Decimal volumes[kShapedBatch], areas[kShapedBatch];
          const char* at[kShapedBatch];
          const std::size_t most = std::min(kShapedBatch, capacity - result.count);
          Row* const rows = out + result.count;
          std::size_t n = 0;
          const char* q = result.end;
          for (const char* next = nullptr; n < most && q != limit && !is_blank(*q) &&
                                           shapes->read<Lanes>(q, limit, rows[n].level, volumes[n], areas[n], next);
               q = next)
            at[n++] = q;
          std::size_t stored = 0;
          while (stored < n && store_shaped(volumes[stored], rows[stored].volume) &&
                 store_shaped(areas[stored], rows[stored].area))
            ++stored;
          if (starts)
            for (std::size_t i = 0; i < stored; ++i) starts[result.count + i] = at[i];
          result.count += stored;
          result.end = stored == n ? q : at[stored];
          if (stored == most) continue;
          few_shaped = stored < kFewShaped;
          if (few_shaped) shapes->few_shapes();
        }
      }
      // Where few rows have a shape, the rest go token by token.
      const bool shaped = Lanes::kKind != RowLanes::kNone && shapes != nullptr && !few_shaped;
      const std::size_t most = shaped ? std::min(kTokenRun, capacity - result.count) : capacity - result.count;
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
        const UsualRows plain = token_rows::pass_plain_rows<Lanes>(result.end, limit, capacity - result.count,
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

UsualRows read_usual_rows(const char* p, const char* limit, Row* out, std::size_t capacity, const char** starts,
                          RowShapes* shapes) {
  return with_lanes<ReadRows>(p, limit, out, capacity, starts, shapes);
}

UsualRows pass_usual_rows(const char* p, const char* limit, std::size_t capacity, RowShapes& shapes,
                          const char** starts) {
  return with_lanes<PassRows>(p, limit, capacity, shapes, starts);
}

}  // namespace lakereport
