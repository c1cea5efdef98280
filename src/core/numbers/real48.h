// The 6-byte real of "lake.dat" values: one sign bit, an 8-bit exponent
// biased by 129 (exponent 0 is the value zero) and a 39-bit fraction below an
// implicit leading 1, so 40 significant bits, magnitudes from 2^-128 to just
// under 2^127 and no negative zero.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace lakereport {

namespace decimal_tables {

__extension__ typedef unsigned __int128 Wide;

/// 10^0 to 10^19.
inline constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> p{};
  std::uint64_t v = 1;
  for (auto& x : p) {
    x = v;
    v *= 10;
  }
  return p;
}();

/// For each power of ten 10^k (k from 1 to 19) with b bits: floor(2^(63 + b) / 10^k).
/// Multiplying by it divides by 10^k with an error below one unit.
struct Reciprocal {
  std::uint64_t factor = 0;
  int bits = 0;
};
inline constexpr std::array<Reciprocal, 20> kReciprocals = [] {
  std::array<Reciprocal, 20> table{};
  for (std::size_t k = 1; k < table.size(); ++k) {
    const std::uint64_t divisor = kPowersOfTen[k];
    const int bits = 64 - std::countl_zero(divisor);
    table[k] = {static_cast<std::uint64_t>((Wide{1} << (63 + bits)) / divisor), bits};
  }
  return table;
}();

}  // namespace decimal_tables

class Real48 {
 public:
  /// Zero: six zero bytes.
  constexpr Real48() = default;

  /// The value from its 6 stored bytes: byte 0 the exponent, bytes 1 to 5
  /// the fraction (least significant byte first), the sign in the top bit of
  /// byte 5.
  static constexpr Real48 from_bytes(const std::array<std::uint8_t, 6>& bytes) {
    Real48 r;
    r.bytes_ = bytes;
    return r;
  }

  /// Rounds `value` (a 64-bit significand) into a 6-byte real: cut to 40
  /// significant bits, one unit added when the first bit cut off is 1 (ties
  /// away from zero). A magnitude below 2^-128 and negative zero become zero.
  /// False, with `out` untouched, when the rounded magnitude is 2^127 or
  /// more (or `value` is infinite or NaN): the caller raises the overflow.
  static bool from_extended(long double value, Real48& out);

  /// As `from_extended`, for the value (-1)^negative * significand *
  /// 2^(exponent - 63), whose significand has its top bit set: the 64-bit
  /// significand is cut to 40 bits with ties away from zero, then the range
  /// rules apply.
  static bool from_significand(bool negative, std::uint64_t significand, int exponent, Real48& out);

  enum class Decimal { kStored, kOverflow, kBeyondTable };
  /// Stores the decimal value (-1)^negative * mantissa * 10^scale: rounded
  /// to nearest (ties to even) to a 64-bit significand, then as
  /// `from_significand`. kBeyondTable, with `out` untouched, when |scale| is
  /// above 19: such a value needs wider arithmetic than this.
  static Decimal from_decimal(bool negative, std::uint64_t mantissa, long scale, Real48& out);

  /// As `from_decimal`, for mantissa > 0 of at most 19 digits and scale
  /// from -19 to 19, without the exact remainder of a division: false when
  /// that is needed (a product beyond 64 bits, or a quotient within 3 units
  /// of its 64th bit of a point where the 40-bit rounding turns); the caller
  /// then takes `from_decimal`. Every value it stores lies between 10^-19
  /// and 1.9 * 10^19, well inside the range.
  static bool from_decimal_quickly(bool negative, std::uint64_t mantissa, long scale, Real48& out) {
    using namespace decimal_tables;
    std::uint64_t significand = 0;
    int exponent = 0;
    if (scale < 0) {
      const Reciprocal& reciprocal = kReciprocals[static_cast<std::size_t>(-scale)];
      const int zeros = std::countl_zero(mantissa);
      // With X = (mantissa << zeros) * 2^(bits - 1) / 10^k in [2^62, 2^64),
      // product / 2^64 lies in (X - 1, X]: its top half is floor(X) or one
      // less. When that is below 2^63 one bit more is taken, product / 2^63
      // in (2X - 2, 2X]. Either way `significand` is at most 3 units below
      // the correctly rounded 64 bits (a quotient of 2^63 - 1 that is
      // really 2^63 gives 2^64 - 1 or - 2 here, which cuts to the same 40
      // bits).
      const Wide product = static_cast<Wide>(mantissa << zeros) * reciprocal.factor;
      significand = static_cast<std::uint64_t>(product >> 64);
      exponent = 64 - reciprocal.bits - zeros;
      if ((significand >> 63) == 0) {
        significand = static_cast<std::uint64_t>(product >> 63);
        --exponent;
      }
      // The cut gives the same 40 bits for significand + 0 to 3 unless the
      // low 24 bits are 2^23 - 4 to 2^23 - 1.
      if (((significand - 0x7FFFFCU) & 0xFFFFFFU) < 4) return false;
    } else {
      const Wide product = static_cast<Wide>(mantissa) * kPowersOfTen[static_cast<std::size_t>(scale)];
      if ((product >> 64) != 0) return false;
      const auto exact = static_cast<std::uint64_t>(product);
      const int zeros = std::countl_zero(exact);
      significand = exact << zeros;
      exponent = 63 - zeros;
    }
    const std::uint64_t kept = cut_to_40_bits(significand, exponent);
    out = from_fields(negative, exponent, kept);
    return true;
  }

  /// The 40 bits kept of the value significand * 2^(exponent - 63) (top
  /// bit of `significand` set): the top 40 bits, one unit added when the
  /// first bit cut off is 1; a carry out of the top moves the value to the
  /// next power of two, adding one to `exponent`.
  static constexpr std::uint64_t cut_to_40_bits(std::uint64_t significand, int& exponent) {
    std::uint64_t kept = (significand >> 24) + ((significand >> 23) & 1U);
    if (kept >> 40) {
      kept >>= 1;
      ++exponent;
    }
    return kept;
  }

  /// The value (-1)^negative * kept * 2^(unbiased - 39) from its fields:
  /// `kept` holds 40 significant bits with the top one set, and `unbiased`
  /// lies from -128 to 126.
  static Real48 from_fields(bool negative, int unbiased, std::uint64_t kept) {
    const std::uint64_t fraction = kept & ((std::uint64_t{1} << 39) - 1);
    const std::uint64_t word = static_cast<std::uint64_t>(unbiased + 129) | (fraction << 8) |
                               (static_cast<std::uint64_t>(negative) << 47);
    Real48 r;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(r.bytes_.data(), &word, 6);
    } else {
      for (std::size_t i = 0; i < 6; ++i) r.bytes_[i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
    return r;
  }

  /// The exact value, widened to long double.
  long double to_extended() const;

  /// The exact value as a double: its 40 significant bits and its exponent
  /// range fit into a double's.
  double to_double() const {
    if (bytes_[0] == 0) return 0.0;
    const std::uint64_t word = bits();
    const std::uint64_t fraction = (word >> 8) & ((std::uint64_t{1} << 39) - 1);
    const std::uint64_t sign = (word >> 47) & 1;
    const std::uint64_t exponent = static_cast<std::uint64_t>(bytes_[0]) - 129 + 1023;
    return std::bit_cast<double>((sign << 63) | (exponent << 52) | (fraction << 13));
  }

  const std::array<std::uint8_t, 6>& bytes() const { return bytes_; }
  bool is_zero() const { return bytes_[0] == 0; }
  bool is_negative() const { return bytes_[0] != 0 && (bytes_[5] & 0x80) != 0; }

  friend bool operator==(const Real48&, const Real48&) = default;

 private:
  /// The six bytes as one number, the first byte lowest: the exponent in
  /// bits 0 to 7, the fraction in bits 8 to 46, the sign in bit 47.
  std::uint64_t bits() const {
    // Two loads combined in registers: copying 6 bytes into an 8-byte word
    // in memory would stall the load that reads the word back.
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::uint32_t low = 0;
      std::uint16_t high = 0;
      std::memcpy(&low, bytes_.data(), 4);
      std::memcpy(&high, bytes_.data() + 4, 2);
      word = low | (static_cast<std::uint64_t>(high) << 32);
    } else {
      for (std::size_t i = 0; i < 6; ++i) word |= static_cast<std::uint64_t>(bytes_[i]) << (8 * i);
    }
    return word;
  }

  std::array<std::uint8_t, 6> bytes_{};
};

static_assert(sizeof(Real48) == 6);

}  // namespace lakereport
