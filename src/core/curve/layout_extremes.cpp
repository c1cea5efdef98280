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

// The all-ones key of `bits` bits (at most 64).
constexpr Key ones(unsigned bits) { return bits == 0 ? 0 : ~Key{0} >> (64 - bits); }

// Sets the keys of token t: its mantissa's bytes (digits and perhaps a
// point) from `body`, `length` of them, and the `exponent_length` digits of
// its exponent at `exponent_at`, under a minus sign or not.
void plan_keys(LayoutExtremes::Plan& plan, unsigned t, unsigned body, unsigned length, unsigned exponent_at,
               unsigned exponent_length, bool negative, bool exponent_negative) {
  plan.narrow = plan.narrow && length <= 8 && exponent_length == 0;
  KeyPlan& narrow = plan.narrow_keys;
  narrow.at[t] = body;
  narrow.length[t] = length;
  narrow.mask[t] = length <= 8 ? ~std::uint64_t{0} << (8 * (8 - length)) : 0;
  narrow.flip[t] = negative ? ~std::uint64_t{0} : 0;
  WideKeyPlan& wide = plan.wide_keys;
  wide.at[t] = body;
  wide.length[t] = exponent_length + length;
  for (unsigned i = 0; i < exponent_length; ++i) wide.from[t][i] = static_cast<std::uint8_t>(exponent_at - body + i);
  for (unsigned i = 0; i < length; ++i) wide.from[t][exponent_length + i] = static_cast<std::uint8_t>(i);
  const unsigned bits = 4 * wide.length[t];
  wide.flip[t] = (negative ? ones(bits) : 0) ^ (exponent_negative ? ones(bits) & ~ones(4 * length) : 0);
}

// Sets the keys of the real token from `from` to `to` of the row at `p`
// (masks `m`): false where it is not one whose key orders it.
bool plan_real(LayoutExtremes::Plan& plan, unsigned t, const char* p, const ByteMasks& m, unsigned from, unsigned to) {
  const bool negative = ((m.sign >> from) & 1) != 0 && p[from] == '-';
  const unsigned body = from + (((m.sign >> from) & 1) != 0 ? 1U : 0U);
  unsigned mantissa_end = to;
  const std::uint64_t letter = m.exponent & bits_from_to(body, to);
  unsigned exponent_length = 0, at = 0;
  bool exponent_negative = false;
  if (letter != 0) {
    mantissa_end = static_cast<unsigned>(std::countr_zero(letter));
    at = mantissa_end + 1;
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
  }
  const std::uint64_t mantissa = bits_from_to(body, mantissa_end);
  const std::uint64_t point = mantissa & m.point;
  const int digits = std::popcount(mantissa & m.digit);
  if ((mantissa & ~(m.digit | m.point)) != 0 || (point & (point - 1)) != 0 || digits < 1 ||
      digits > static_cast<int>(kMostDigitsKeptApart))
    return false;
  // At most 12 bytes of mantissa and 2 of exponent: 14 nibbles.
  plan_keys(plan, t, body, mantissa_end - body, at, exponent_length, negative, exponent_negative);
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

// Takes rows while they lie as the plan's first row, in the lanes in use,
// their keys compared three at a time.
struct TakeRows {
  template <typename Lanes, typename Extremes>
  static std::size_t take(Extremes extremes, const char* const* starts, std::size_t n, const LayoutExtremes::Plan& plan,
                          Key* best, LayoutExtremes::Found& found) {
    std::size_t k = 0;
    for (; k < n && Lanes::lies_in(starts[k], plan.low.data(), plan.span.data(), 0); ++k) extremes.take(starts[k]);
    extremes.put(best, found.data());
    return k;
  }
  template <typename Lanes>
  static std::size_t run(const char* const* starts, std::size_t n, const LayoutExtremes::Plan& plan, Key* best,
                         LayoutExtremes::Found& found) {
    if (plan.narrow)
      return take<Lanes>(typename Lanes::KeyExtremes(plan.narrow_keys, best), starts, n, plan, best, found);
    return take<Lanes>(typename Lanes::WideKeyExtremes(plan.wide_keys, best), starts, n, plan, best, found);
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
  plan.narrow = true;
  plan_keys(plan, 0, 0, t.level_end, 0, 0, false, false);
  if (!plan_real(plan, 1, first, m, t.volume, t.volume_end) || !plan_real(plan, 2, first, m, t.area, t.area_end))
    return false;
  plan_ = plan;
  planned_ = true;
  places_ = {{t.level, t.volume, t.area}, {t.level_end, t.volume_end, t.area_end}};
  start_keys(first);
  return true;
}

void LayoutExtremes::start_keys(const char* first) {
  for (unsigned i = 0; i < 3; ++i)
    best_[kLevelMin + 2 * i] = best_[kLevelMax + 2 * i] =
        plan_.narrow ? plan_.narrow_keys.key(first, i) : plan_.wide_keys.key(first, i);
}

std::size_t LayoutExtremes::take(const char* const* starts, std::size_t n, Found& found) {
  return with_lanes<TakeRows>(starts, n, plan_, best_, found);
}

}  // namespace lakereport
