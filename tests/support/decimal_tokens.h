// Decimal tokens for the tests of the real conversion: tokens that lie close
// to the points where rounding to the 6-byte real turns.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace lakereport::testing {

// "m" with a point `k` digits from its right end ("0.00123" for 123, 5).
inline std::string decimal_token(std::uint64_t m, int k) {
  const auto point = static_cast<std::size_t>(k);
  std::string digits = std::to_string(m);
  if (digits.size() <= point) digits.insert(0, point + 1 - digits.size(), '0');
  const std::size_t whole = digits.size() - point;
  std::string token(digits, 0, whole);
  token.push_back('.');
  token.append(digits, whole, point);
  return token;
}

// Decimal tokens within a few units of their last digit of a point where the
// 40-bit rounding turns: (2K + 1) * 2^-n for a 40-bit K. The shortcut for
// short tokens must give up or agree there.
// `min_digits` to `max_digits` digits, up to `max_k` of them behind the point.
inline std::vector<std::string> tokens_near_rounding_points(std::uint32_t seed, int count, int max_digits = 19, int max_k = 19,
                                                            int min_digits = 1) {
  std::mt19937_64 gen(seed);
  std::vector<std::string> tokens;
  while (static_cast<int>(tokens.size()) < count) {
    const int k = 1 + static_cast<int>(gen() % static_cast<unsigned>(max_k));
    const int digits = min_digits + static_cast<int>(gen() % static_cast<unsigned>(max_digits - min_digits + 1));
    std::uint64_t power = 1;
    for (int i = 0; i < k; ++i) power *= 10;
    std::uint64_t most = 1;
    for (int i = 0; i < digits; ++i) most *= 10;
    const std::uint64_t odd = 2 * ((std::uint64_t{1} << 39) | (gen() & ((std::uint64_t{1} << 39) - 1))) + 1;
    __extension__ unsigned __int128 point = static_cast<unsigned __int128>(odd) * power;
    int shift = 0;
    while ((point >> shift) >= most) ++shift;
    if (shift == 0) continue;
    const auto m = static_cast<std::uint64_t>(point >> shift);
    for (std::int64_t d = -4; d <= 4; ++d) {
      const std::int64_t near = static_cast<std::int64_t>(m) + d;  // m < 10^19 - 4: no overflow
      if (near <= 0 || static_cast<std::uint64_t>(near) >= 10000000000000000000ULL) continue;
      std::string token = decimal_token(static_cast<std::uint64_t>(near), k);
      if (gen() % 4 == 0) token.insert(0, 1, '-');
      tokens.push_back(token);
    }
  }
  return tokens;
}

}  // namespace lakereport::testing
