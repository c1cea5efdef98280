// The places of a run of rows' extremes, with every kind of lanes: the
// first of equal values, signs and zeros compared as numbers.
#include "core/curve/row_extremes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "core/rows/lanes.h"

namespace lakereport {
namespace {

Real48 real(long double value) {
  Real48 r;
  EXPECT_TRUE(Real48::from_extended(value, r));
  return r;
}

// The first row of least and of greatest value, by the values as doubles.
std::array<std::size_t, kExtremes> expected(const std::vector<Row>& rows) {
  const auto first_of = [&](auto value, bool least) {
    const auto by = [&](const Row& a, const Row& b) { return value(a) < value(b); };
    const auto it = least ? std::min_element(rows.begin(), rows.end(), by) : std::max_element(rows.begin(), rows.end(), by);
    // max_element gives the first of equal greatest ones too.
    return static_cast<std::size_t>(it - rows.begin());
  };
  const auto level = [](const Row& r) { return r.level; };
  const auto volume = [](const Row& r) { return r.volume.to_double(); };
  const auto area = [](const Row& r) { return r.area.to_double(); };
  return {first_of(level, true),  first_of(level, false), first_of(volume, true),
          first_of(volume, false), first_of(area, true),   first_of(area, false)};
}

TEST(RowExtremes, TheFirstOfTheExtremesIsFoundWithEveryKindOfLanes) {
  std::mt19937 gen(11);
  // A zero with its sign bit and fraction bits set is zero all the same.
  const Real48 odd_zero = Real48::from_bytes({0, 0x12, 0x34, 0x56, 0x78, 0x9A});
  const std::vector<Real48> few = {real(0), odd_zero, real(-0.5), real(0.5), real(-3), real(3), real(1e-30), real(-1e30)};
  const struct {
    const char* name;
    bool ties;
  } kinds[] = {{"distinct", false}, {"ties", true}};
  const RowLanes before = row_lanes();
  for (const RowLanes lanes : {RowLanes::kNone, RowLanes::kSse2, RowLanes::kAvx2}) {
    if (!use_row_lanes(lanes)) continue;
    for (const auto& kind : kinds)
      for (const std::size_t n : std::array<std::size_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 31, 32, 33, 255, 256, 257}) {
        for (int round = 0; round < 20; ++round) {
          std::vector<Row> rows(n);
          for (Row& r : rows) {
            if (kind.ties) {
              r.level = static_cast<std::int32_t>(gen() % 5) - 2;
              r.volume = few[gen() % few.size()];
              r.area = few[gen() % few.size()];
            } else {
              r.level = static_cast<std::int32_t>(gen()) / 2;
              r.volume = real(std::uniform_real_distribution<long double>(-1e6, 1e6)(gen));
              r.area = real(std::ldexp(1.0L, static_cast<int>(gen() % 200) - 100));
            }
          }
          std::size_t at[kExtremes];
          find_extremes(rows.data(), n, at);
          const auto want = expected(rows);
          for (std::size_t e = 0; e < kExtremes; ++e)
            ASSERT_EQ(at[e], want[e]) << kind.name << ", " << n << " rows, extreme " << e << ", lanes "
                                      << static_cast<int>(lanes);
        }
      }
  }
  use_row_lanes(before);
}

}  // namespace
}  // namespace lakereport
