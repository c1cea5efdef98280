#include "core/curve/layout_extremes.h"

#include <bit>
#include <cstring>


namespace lakereport {

namespace {

using Key = LayoutExtremes::Key;

// The bits from `from` to `to` - 1 (from <= to <= 64).
constexpr std::uint64_t bits_from_to(unsigned from, unsigned to) {
  return (to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1) & ~((std::uint64_t{1} << from) - 1);
}

// The low 4 bits of each of the 8 bytes of `word`, in their order: a
// digit's value, a point's 14.
[[gnu::always_inline]] inline std::uint64_t nibbles(std::uint64_t word) {
  word &= 0x0F0F0F0F0F0F0F0FULL;
  word = (word | word >> 4) & 0x00FF00FF00FF00FFULL;
  word = (word | word >> 8) & 0x0000FFFF0000FFFFULL;
  return (word | word >> 16) & 0x00000000FFFFFFFFULL;
}

// The key of the `n` (1 to 16) bytes at `p`: as a big-endian number of
// bytes, or of their low 4 bits (digits and points differ there, and order
// as the bytes do) with `packed`.
[[gnu::always_inline]] inline Key run_key(const char* p, unsigned n, bool packed) {
  if (!packed) return load8_first_highest(p) >> (8 * (8 - n));
  if (n <= 8) return nibbles(load8_first_highest(p)) >> (4 * (8 - n));
  return (nibbles(load8_first_highest(p)) << 32 | nibbles(load8_first_highest(p + 8))) >> (4 * (16 - n));
}

// The key of token t of `row`.
[[gnu::always_inline]] inline Key key_of(const LayoutExtremes::Plan& plan, const char* row, unsigned t) {
  const bool packed = plan.packed[t];
  Key key = run_key(row + plan.key_at[t][1], plan.key_length[t][1], packed);
  if (plan.key_length[t][0] != 0)
    key |= run_key(row + plan.key_at[t][0], plan.key_length[t][0], true) << (4 * plan.key_length[t][1]);
  return key ^ plan.flip[t];
}

// The all-ones key of `bits` bits (at most 64).
constexpr Key ones(unsigned bits) { return bits == 0 ? 0 : ~Key{0} >> (64 - bits); }

// Sets the key runs of the real token from `from` to `to` of the row at
// `p` (masks `m`): false where it is not one whose key orders it.
bool plan_real(LayoutExtremes::Plan& plan, unsigned t, const char* p, const ByteMasks& m, unsigned from, unsigned to) {
  const bool negative = ((m.sign >> from) & 1) != 0 && p[from] == '-';
  const unsigned body = from + (((m.sign >> from) & 1) != 0 ? 1U : 0U);
  unsigned mantissa_end = to;
  const std::uint64_t letter = m.exponent & bits_from_to(body, to);
  unsigned exponent_length = 0;
  bool exponent_negative = false;
  if (letter != 0) {
    mantissa_end = static_cast<unsigned>(std::countr_zero(letter));
    unsigned at = mantissa_end + 1;
    exponent_negative = at < to && p[at] == '-';
    if (at < to && ((m.sign >> at) & 1) != 0) ++at;
    exponent_length = to - at;
    if (exponent_length < 1 || exponent_length > 2 || (bits_from_to(at, to) & ~m.digit) != 0) return false;
    // The mantissa's first digit is no 0, and the exponent below 30: the
    // mantissa's digits before the point then tell its power of ten, and
    // the value lies far within the reals' range.
    if (!((m.digit >> body) & 1) || p[body] == '0') return false;
    plan.low[body] = '1', plan.span[body] = 8;
    if (exponent_length == 2 && p[at] > '2') return false;
    if (exponent_length == 2) plan.low[at] = '0', plan.span[at] = 2;
    plan.key_at[t][0] = at;
    plan.key_length[t][0] = exponent_length;
  }
  const std::uint64_t mantissa = bits_from_to(body, mantissa_end);
  const std::uint64_t point = mantissa & m.point;
  const int digits = std::popcount(mantissa & m.digit);
  if ((mantissa & ~(m.digit | m.point)) != 0 || (point & (point - 1)) != 0 || digits < 1 ||
      digits > static_cast<int>(kMostDigitsKeptApart))
    return false;
  plan.key_at[t][1] = body;
  plan.key_length[t][1] = mantissa_end - body;
  // More than 8 bytes, or two runs, are packed: at most 12 bytes of
  // mantissa and 2 of exponent, 56 bits.
  plan.packed[t] = exponent_length != 0 || mantissa_end - body > 8;
  const unsigned low = (plan.packed[t] ? 4 : 8) * (mantissa_end - body);
  const unsigned bits = low + 4 * exponent_length;
  plan.flip[t] = (negative ? ones(bits) : 0) ^ (exponent_negative ? ones(bits) & ~ones(low) : 0);
  return true;
}

struct MasksOf {
  template <typename Lanes>
  static ByteMasks run(const char* p) {
    return Lanes::masks_of(p);
  }
};

struct LiesIn {
  template <typename Lanes>
  static bool run(const char* p, const LayoutExtremes::Plan& plan) {
    return Lanes::lies_in(p, plan.low.data(), plan.span.data(), 0);
  }
};

// Takes rows while they lie as the plan's first row, in the lanes in use.
struct TakeRows {
  template <typename Lanes>
  static std::size_t run(const char* const* starts, std::size_t n, const LayoutExtremes::Plan& given, Key* best_out,
                         LayoutExtremes::Found& found_out) {
    // In locals, which no store through a pointer may change.
    Key best[kExtremes];
    std::size_t found[kExtremes];
    for (std::size_t e = 0; e < kExtremes; ++e) best[e] = best_out[e], found[e] = LayoutExtremes::kEarlier;
    const LayoutExtremes::Plan plan = given;
    const std::uint8_t* const low = plan.low.data();
    const std::uint8_t* const span = plan.span.data();
    std::size_t k = 0;
    if (plan.narrow) {
      typename Lanes::KeyExtremes extremes(plan.narrow_keys, best_out);
      for (; k < n && Lanes::lies_in(starts[k], low, span, 0); ++k) extremes.take(starts[k]);
      extremes.put(best_out, found_out.data());
      return k;
    }
    for (; k < n; ++k) {
      const char* const row = starts[k];
      if (!Lanes::lies_in(row, low, span, 0)) break;
#pragma GCC unroll 3
      for (unsigned t = 0; t < 3; ++t) {
        const Key key = key_of(plan, row, t);
        const std::size_t least = kLevelMin + 2 * t, most = kLevelMax + 2 * t;
        if (key < best[least]) best[least] = key, found[least] = k;
        if (key > best[most]) best[most] = key, found[most] = k;
      }
    }
    for (std::size_t e = 0; e < kExtremes; ++e) best_out[e] = best[e], found_out[e] = found[e];
    return k;
  }
};

}  // namespace

bool LayoutExtremes::begin(const char* first) {
  // A row that lies as the last run's rows lie gives that run's plan again
  // (its bytes are of the same classes at the same places, up to the blank
  // behind the third token): a run that a bucket's end closed goes on in
  // the next bucket without the plan made anew.
  if (planned_ && with_lanes<LiesIn>(first, plan_)) {
    start_keys(first);
    return true;
  }
  const ByteMasks m = with_lanes<MasksOf>(first);
  const RowPlaces t = places_of(m.blank, m.cr);
  if (t.level != 0 || t.area_end >= 64) return false;
  Plan plan;
  for (unsigned i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const auto byte = static_cast<std::uint8_t>(first[i]);
    if (i > t.area_end) plan.low[i] = 0, plan.span[i] = 255;
    else if ((m.blank & bit) != 0) plan.low[i] = 0, plan.span[i] = 32;
    else if ((m.digit & bit) != 0) plan.low[i] = '0', plan.span[i] = 9;
    else plan.low[i] = byte, plan.span[i] = 0;
  }
  // The level: 1 to 9 digits.
  if ((bits_from_to(0, t.level_end) & ~m.digit) != 0 || t.level_end > 9) return false;
  plan.key_length[0][1] = t.level_end;
  plan.packed[0] = t.level_end > 8;
  if (!plan_real(plan, 1, first, m, t.volume, t.volume_end) || !plan_real(plan, 2, first, m, t.area, t.area_end))
    return false;
  plan.narrow = true;
  for (unsigned i = 0; i < 3; ++i) {
    const unsigned length = plan.key_length[i][1];
    plan.narrow = plan.narrow && !plan.packed[i] && plan.key_length[i][0] == 0;
    plan.narrow_keys.at[i] = plan.key_at[i][1];
    plan.narrow_keys.length[i] = length;
    plan.narrow_keys.mask[i] = length <= 8 ? ~std::uint64_t{0} << (8 * (8 - length)) : 0;
    plan.narrow_keys.flip[i] = plan.flip[i] != 0 ? ~std::uint64_t{0} : 0;
  }
  plan_ = plan;
  planned_ = true;
  places_ = {{t.level, t.volume, t.area}, {t.level_end, t.volume_end, t.area_end}};
  start_keys(first);
  return true;
}

void LayoutExtremes::start_keys(const char* first) {
  for (unsigned i = 0; i < 3; ++i)
    best_[kLevelMin + 2 * i] = best_[kLevelMax + 2 * i] =
        plan_.narrow ? plan_.narrow_keys.key(first, i) : key_of(plan_, first, i);
}

std::size_t LayoutExtremes::take(const char* const* starts, std::size_t n, Found& found) {
  return with_lanes<TakeRows>(starts, n, plan_, best_, found);
}

}  // namespace lakereport
