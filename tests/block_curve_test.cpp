// The reduction of a block's rows for its picture: exact extremes in fixed
// memory, whatever the length of the block and however the rows arrive.
#include "core/block_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace lakereport {
namespace {

Row row(std::int32_t level, long double volume, long double area) {
  Row r;
  r.level = level;
  EXPECT_TRUE(Real48::from_extended(volume, r.volume));
  EXPECT_TRUE(Real48::from_extended(area, r.area));
  return r;
}

// Feeds `rows` to `curve` in batches of the sizes `batches` gives in turn.
void feed(BlockCurve& curve, const std::vector<Row>& rows, const std::vector<std::size_t>& batches) {
  std::size_t at = 0;
  for (std::size_t k = 0; at < rows.size(); ++k) {
    const std::size_t n = std::min(batches[k % batches.size()], rows.size() - at);
    curve.observe(rows.data() + at, n);
    at += n;
  }
}

TEST(BlockCurve, ABlockThatFitsIsKeptWhole) {
  std::vector<Row> rows;
  for (int i = 0; i < 50; ++i) rows.push_back(row(200 - i, i * 0.5L, 1000 - i * 3.25L));
  BlockCurve curve(64);
  feed(curve, rows, {7});
  const std::vector<CurvePoint> points = curve.points();
  ASSERT_EQ(points.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(points[i].row, i);
    EXPECT_EQ(points[i].level, rows[i].level);
    EXPECT_EQ(points[i].volume, rows[i].volume.to_double());
    EXPECT_EQ(points[i].area, rows[i].area.to_double());
  }
  EXPECT_EQ(curve.rows_seen(), 50U);
  EXPECT_EQ(curve.bucket_rows(), 1U);
}

TEST(BlockCurve, NoRowsNoPointsAndNoExtent) {
  BlockCurve curve;
  curve.observe(nullptr, 0);
  EXPECT_TRUE(curve.points().empty());
  EXPECT_FALSE(curve.extent().has_value());
  EXPECT_EQ(curve.rows_seen(), 0U);
}

// Long random blocks, with steps and spikes, through few buckets: the
// points are rows of the block in file order, the first and last rows and
// every extreme of the block are among them, their number stays bounded,
// and the batches the rows came in make no difference.
TEST(BlockCurve, LongBlocksKeepEveryExtremeInBoundedMemory) {
  std::mt19937 gen(11);
  for (const std::size_t length : {17U, 1000U, 4097U, 100000U}) {
    SCOPED_TRACE(length);
    std::vector<Row> rows;
    std::uniform_int_distribution<int> level_noise(-3, 3);
    std::uniform_real_distribution<double> noise(-1, 1);
    for (std::size_t i = 0; i < length; ++i) {
      const auto x = static_cast<long double>(i);
      double spike = (i % 997 == 500) ? 1e4 : 0;
      if (i % 1499 == 700) spike = -1e4;
      rows.push_back(row(static_cast<std::int32_t>(length - i) + level_noise(gen) * (i % 13 == 0 ? 1000 : 1),
                         x * 0.25L + noise(gen) + spike, 5000 - x * 0.01L + noise(gen) - spike));
    }
    constexpr std::size_t kBuckets = 16;
    BlockCurve whole(kBuckets);
    whole.observe(rows.data(), rows.size());
    BlockCurve pieces(kBuckets);
    feed(pieces, rows, {1, 2, 3, 250, 5, 4096});

    const std::vector<CurvePoint> points = whole.points();
    const std::vector<CurvePoint> again = pieces.points();
    ASSERT_EQ(points.size(), again.size());
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i].row, again[i].row);
    EXPECT_LE(points.size(), kBuckets * 8);

    for (std::size_t i = 0; i < points.size(); ++i) {
      const Row& r = rows[points[i].row];
      ASSERT_EQ(points[i].level, r.level);
      ASSERT_EQ(points[i].volume, r.volume.to_double());
      ASSERT_EQ(points[i].area, r.area.to_double());
      if (i > 0) {
        ASSERT_LT(points[i - 1].row, points[i].row);
      }
    }
    EXPECT_EQ(points.front().row, 0U);
    EXPECT_EQ(points.back().row, length - 1);

    // The first row of each extreme value of the block is kept.
    auto first_of = [&](auto key, bool least) {
      std::size_t best = 0;
      for (std::size_t i = 1; i < rows.size(); ++i)
        if (least ? key(rows[i]) < key(rows[best]) : key(rows[i]) > key(rows[best])) best = i;
      return best;
    };
    auto level = [](const Row& r) { return static_cast<double>(r.level); };
    auto volume = [](const Row& r) { return r.volume.to_double(); };
    auto area = [](const Row& r) { return r.area.to_double(); };
    auto kept = [&](std::size_t at) {
      return std::any_of(points.begin(), points.end(), [&](const CurvePoint& p) { return p.row == at; });
    };
    for (const bool least : {true, false}) {
      EXPECT_TRUE(kept(first_of(level, least)));
      EXPECT_TRUE(kept(first_of(volume, least)));
      EXPECT_TRUE(kept(first_of(area, least)));
    }
    const CurveExtent e = *whole.extent();
    EXPECT_EQ(e.level_min, rows[first_of(level, true)].level);
    EXPECT_EQ(e.level_max, rows[first_of(level, false)].level);
    EXPECT_EQ(e.volume_min, volume(rows[first_of(volume, true)]));
    EXPECT_EQ(e.volume_max, volume(rows[first_of(volume, false)]));
    EXPECT_EQ(e.area_min, area(rows[first_of(area, true)]));
    EXPECT_EQ(e.area_max, area(rows[first_of(area, false)]));
    EXPECT_EQ(whole.rows_seen(), length);
  }
}

TEST(BlockCurve, BucketsDoubleTheirRowsWhenTheyRunOut) {
  std::vector<Row> rows(64, row(1, 1, 1));
  BlockCurve curve(4);
  curve.observe(rows.data(), 4);
  EXPECT_EQ(curve.bucket_rows(), 1U);
  curve.observe(rows.data(), 1);  // the fifth row: pairs merge
  EXPECT_EQ(curve.bucket_rows(), 2U);
  curve.observe(rows.data(), 59);  // 64 rows in at most 4 buckets
  EXPECT_EQ(curve.bucket_rows(), 16U);
  EXPECT_EQ(curve.rows_seen(), 64U);
}

}  // namespace
}  // namespace lakereport
