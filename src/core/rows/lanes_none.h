// The kind of lanes none: bytes classified one at a time, on any processor.
// Included by lanes.h, which has the other two kinds (SSE2, AVX2).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lakereport {

/// The three keys of a row's level, volume and area that the curve's
/// extremes compare (each the 8 bytes at its token, the first highest,
/// masked to the token and flipped under a minus sign), and where they lie.
struct KeyPlan {
  unsigned at[3];
  unsigned length[3];  // 1 to 8 (KeyExtremes takes no others)
  std::uint64_t mask[3];
  std::uint64_t flip[3];
  [[gnu::always_inline]] std::uint64_t key(const char* row, unsigned t) const {
    return (load8_first_highest(row + at[t]) & mask[t]) ^ flip[t];
  }
};

/// Keys of up to 15 nibbles instead (WideKeyExtremes): key t the low 4 bits
/// of the bytes from[t][0], from[t][1], ... of the 16 at at[t], the first
/// highest, `length[t]` of them, then flipped.
struct WideKeyPlan {
  unsigned at[3];
  unsigned length[3];  // 1 to 15: keys below 2^60, which the AVX2 lanes compare as signed
  std::uint8_t from[3][16];
  std::uint64_t flip[3];
  std::uint64_t key(const char* row, unsigned t) const {
    std::uint64_t key = 0;
    for (unsigned i = 0; i < length[t]; ++i) key = key << 4 | (static_cast<std::uint8_t>(row[at[t] + from[t][i]]) & 15U);
    return key ^ flip[t];
  }
};

/// The extreme whose value beats none of the rows taken: see KeyExtremes.
inline constexpr std::size_t kNoneBeyond = ~std::size_t{0};

struct NoLanes {
  static constexpr RowLanes kKind = RowLanes::kNone;
  static bool available() { return true; }

  static ByteMasks masks_of(const char* p) {
    ByteMasks m;
    for (unsigned i = 0; i < 64; ++i) {
      const char c = p[i];
      m.blank |= std::uint64_t{is_blank(c)} << i;
      m.digit |= std::uint64_t{is_digit(c)} << i;
      m.point |= std::uint64_t{c == '.'} << i;
      m.sign |= std::uint64_t{c == '+' || c == '-'} << i;
      m.exponent |= std::uint64_t{c == 'E' || c == 'e'} << i;
      m.cr |= std::uint64_t{c == kCR} << i;
    }
    return m;
  }

  /// Whether every one of the 64 bytes at `p` lies from low[i] to low[i] +
  /// span[i] (both 32-byte aligned) and none in front of byte `cr` (< 64)
  /// is a CR.
  static bool lies_in(const char* p, const std::uint8_t* low, const std::uint8_t* span, unsigned cr) {
    unsigned out = 0;
    for (unsigned i = 0; i < 64; ++i) {
      const auto c = static_cast<std::uint8_t>(p[i]);
      out |= static_cast<unsigned>(static_cast<std::uint8_t>(c - low[i]) > span[i]) | unsigned{i < cr && c == kCR};
    }
    return out == 0;
  }

  static Compared compare(const char* p, const char* q) {
    Compared c{0, 0, 0};
    for (unsigned i = 0; i < 32; ++i) {
      c.equal |= std::uint32_t{p[i] == q[i]} << i;
      c.greater |= std::uint32_t{static_cast<signed char>(p[i]) > static_cast<signed char>(q[i])} << i;
      c.digit |= std::uint32_t{is_digit(p[i])} << i;
    }
    return c;
  }

  static LineMasks line_masks_of(const char* p) {
    LineMasks m{0, 0, 0, 0};
    for (unsigned i = 0; i < 64; ++i) {
      m.cr |= std::uint64_t{p[i] == kCR} << i;
      m.lf |= std::uint64_t{p[i] == kLF} << i;
      m.end |= std::uint64_t{p[i] == kCtrlZ} << i;
      m.crs += p[i] == kCR;
    }
    return m;
  }

  /// Moves each of the N positions `position` (below 2^31) up by one for
  /// every row of `removed` at or in front of it, in order: the positions,
  /// in the table as read, of rows that stay while rows are removed.
  template <std::size_t N>
  static void carry(std::uint32_t* position, const std::uint32_t* removed, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      for (std::size_t k = 0; k < N; ++k) position[k] += static_cast<std::uint32_t>(position[k] >= removed[i]);
  }

  /// The places in `rows` (n of them, n >= 1) of the least and greatest
  /// level, volume and area, indexed by Extreme: of equal values the first.
  /// Values compare as numbers (zero of either sign bit equal to zero).
  static void row_extremes(const Row* rows, std::size_t n, std::size_t (&at)[kExtremes]) {
    for (std::size_t& a : at) a = 0;
    std::int32_t level_min = rows[0].level;
    std::int32_t level_max = level_min;
    double volume_min = rows[0].volume.to_double();
    double volume_max = volume_min;
    double area_min = rows[0].area.to_double();
    double area_max = area_min;
    // Strict comparisons: of equal values the first one stays.
    for (std::size_t k = 1; k < n; ++k) {
      const std::int32_t level = rows[k].level;
      const double volume = rows[k].volume.to_double();
      const double area = rows[k].area.to_double();
      if (level < level_min) level_min = level, at[kLevelMin] = k;
      if (level > level_max) level_max = level, at[kLevelMax] = k;
      if (volume < volume_min) volume_min = volume, at[kVolumeMin] = k;
      if (volume > volume_max) volume_max = volume, at[kVolumeMax] = k;
      if (area < area_min) area_min = area, at[kAreaMin] = k;
      if (area > area_max) area_max = area, at[kAreaMax] = k;
    }
  }

  /// The least and greatest of each of a row's three keys (KeyPlan, or
  /// WideKeyPlan for WideKeyExtremes) over
  /// the rows taken, from the extremes `best` so far (indexed by Extreme), and the first row that beats each (its
  /// place among the rows taken): of equal keys the earlier one stays.
  template <typename Plan>
  class KeyExtremesOf {
   public:
    KeyExtremesOf(const Plan& plan, const std::uint64_t* best) : plan_(plan) {
      for (std::size_t e = 0; e < kExtremes; ++e) best_[e] = best[e], found_[e] = kNoneBeyond;
    }
    /// Takes the next row.
    [[gnu::always_inline]] void take(const char* row) {
      const std::size_t k = taken_++;
      for (unsigned t = 0; t < 3; ++t) {
        const std::uint64_t key = plan_.key(row, t);
        const std::size_t least = kLevelMin + 2 * t, most = kLevelMax + 2 * t;
        if (key < best_[least]) best_[least] = key, found_[least] = k;
        if (key > best_[most]) best_[most] = key, found_[most] = k;
      }
    }
    /// The extremes now, and for each the row that beat it (kNoneBeyond
    /// for none).
    void put(std::uint64_t* best, std::size_t* found) const {
      for (std::size_t e = 0; e < kExtremes; ++e) best[e] = best_[e], found[e] = found_[e];
    }

   private:
    Plan plan_;
    std::uint64_t best_[kExtremes];
    std::size_t found_[kExtremes];
    std::size_t taken_ = 0;
  };
  using KeyExtremes = KeyExtremesOf<KeyPlan>;
  using WideKeyExtremes = KeyExtremesOf<WideKeyPlan>;
};

}  // namespace lakereport
