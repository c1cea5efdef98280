// The reduction of a block's rows for its picture: exact extremes in fixed
// memory, whatever the length of the block and however the rows arrive.
#include "core/curve/block_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/block/block_rows.h"
#include "support/rows_read.h"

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

// Gives every row of a block to `curve` as the reader gives it, and counts
// the rows that come by their bytes.
struct AsTheReaderGives : RowObserver {
  explicit AsTheReaderGives(BlockCurve& to) : curve(to) {}
  void observe(const Row* rows, std::size_t count) override { curve.observe(rows, count); }
  bool takes_bytes() override { return curve.takes_bytes(); }
  void observe_bytes(const char* const* starts, std::size_t count) override {
    rows_by_bytes += count;
    curve.observe_bytes(starts, count);
  }
  BlockCurve& curve;
  std::size_t rows_by_bytes = 0;
};

// Gives every row to `curve` as a Row.
struct AsRows : RowObserver {
  explicit AsRows(BlockCurve& to) : curve(to) {}
  void observe(const Row* rows, std::size_t count) override { curve.observe(rows, count); }
  BlockCurve& curve;
};

// Reads the block of `rows` with read_block_rows, every row to `observer`.
void read_block(const std::string& rows, RowObserver& observer) {
  TextReader file;
  file.open(memory_source("**** Lake\r\n" + rows + "-1 0 0\r\n"), "lake.dat");
  ASSERT_TRUE(file.skip_to_marker());
  std::vector<Row> table;
  BlockRows read;
  ASSERT_EQ(read_block_rows(file, 1, table, &observer, read), BlockEnd::kEndRow);
}

void expect_same_curve(const BlockCurve& got, const BlockCurve& want) {
  const std::vector<CurvePoint> a = got.points();
  const std::vector<CurvePoint> b = want.points();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].row, b[i].row) << "point " << i;
    ASSERT_EQ(a[i].level, b[i].level) << "point " << i;
    ASSERT_EQ(a[i].volume, b[i].volume) << "point " << i;
    ASSERT_EQ(a[i].area, b[i].area) << "point " << i;
  }
  const CurveExtent x = *got.extent();
  const CurveExtent y = *want.extent();
  EXPECT_EQ(x.level_min, y.level_min);
  EXPECT_EQ(x.level_max, y.level_max);
  EXPECT_EQ(x.volume_min, y.volume_min);
  EXPECT_EQ(x.volume_max, y.volume_max);
  EXPECT_EQ(x.area_min, y.area_min);
  EXPECT_EQ(x.area_max, y.area_max);
  EXPECT_EQ(got.rows_seen(), want.rows_seen());
  EXPECT_EQ(got.bucket_rows(), want.bucket_rows());
}

std::string printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Blocks of rows, far more than the reader holds, of which the reader
// passes the usual ones by their bytes: the curve of the rows taken that
// way is the curve of the same rows taken as Rows -- the same points, found
// as the first of equal values compared as the 6-byte reals are.
TEST(BlockCurve, RowsTakenByTheirBytesGiveTheCurveOfTheRowsConverted) {
  using Gen = std::mt19937;
  struct Case {
    const char* name;
    std::function<std::string(Gen&, int)> row;  // row i
    std::size_t least_by_bytes;                 // rows taken by their bytes, with vector lanes
  };
  auto pick = [](Gen& gen, std::initializer_list<const char*> of) { return std::string(of.begin()[gen() % of.size()]); };
  const Case cases[] = {
      {"one shape, falling with noise",
       [](Gen& gen, int i) {
         const double noise = static_cast<double>(gen() % 2001) / 1000.0;
         return std::to_string(900000 - i + static_cast<int>(gen() % 3)) + " " +
                printed("%08.3f", 4000 - i * 0.05 + noise) + " " + printed("%07.2f", 3000 - i * 0.04 + noise) +
                "\r\n";
       },
       30000},
      {"equal values everywhere",
       [&](Gen& gen, int) {
         return pick(gen, {"100", "101", "102"}) + " " + pick(gen, {"1.50", "1.25", "1.75"}) + " " +
                pick(gen, {"07", "08", "06"}) + "\r\n";
       },
       30000},
      {"negative values, -0 and 0, the sign changing now and then",
       [&](Gen& gen, int i) {
         const bool negative = (i / 700) % 2 == 1;
         return std::to_string(50000 + i % 977) + " " + (negative ? "-" : "") +
                pick(gen, {"0.000", "0.001", "0.250", "3.999", "3.998", "0.000"}) + " -" +
                pick(gen, {"12.5", "12.4", "00.0", "99.9", "12.5"}) + "\r\n";
       },
       30000},
      {"many shapes: digits, blanks, remarks, rows over two lines, CR alone",
       [&](Gen& gen, int) {
         std::string row = std::to_string(gen() % (gen() % 2 == 0 ? 1000 : 100000000)) + pick(gen, {" ", "  ", "\t"}) +
                           printed(pick(gen, {"%.1f", "%.3f", "%.0f", "%09.2f"}).c_str(),
                                   static_cast<double>(gen() % 100000) / 7.0) +
                           pick(gen, {" ", "\r\n"}) + std::to_string(gen() % 5000) + "." + std::to_string(gen() % 100);
         return row + pick(gen, {"", "", " remark"}) + pick(gen, {"\r\n", "\r\n", "\r"});
       },
       100},
      {"padded columns, tabs and rows over three lines, tokens beyond the first 32 bytes",
       [&](Gen& gen, int i) {
         const std::string gap = (i / 500) % 2 == 0 ? "        " : "\t";
         const std::string line_end = (i / 300) % 3 == 2 ? "\r\n" : gap;
         return printed("%10.0f", 800000 - i) + gap + printed("%014.4f", 9000 - i * 0.1 + static_cast<double>(gen() % 5)) +
                line_end + printed("%12.2f", 5000 - i * 0.07) + ((i / 1000) % 2 == 0 ? "      " : " remark") + "\r\n";
       },
       30000},
      {"exponents: signs, letters, two digits, mantissas of a first digit 0 now and then",
       [&](Gen& gen, int i) {
         // Neighbours of one exponent apart, a first digit 0 among them:
         // only the digits before the point and the exponent together
         // tell which is greater.
         const double mantissa = gen() % 100 == 0 ? 0.5 + static_cast<double>(gen() % 5000) / 10000.0
                                                 : 1 + static_cast<double>(gen() % 89999) / 10000.0;
         const std::string exponent = std::string((i / 700) % 3 == 2 ? "e" : "E") + ((i / 2000) % 2 == 0 ? "+" : "-") +
                                      ((i / 5000) % 2 == 0 ? "0" : "") + std::to_string(gen() % 3);
         return std::to_string(70000 - i) + " " + ((i / 900) % 2 == 0 ? "-" : "") + printed("%.4f", mantissa) +
                exponent + " " + ((i / 1100) % 2 == 0 ? "+" : "") +
                printed("%.3E", 1.5 + static_cast<double>(gen() % 1000) / 100.0 - i * 1e-5) + "\r\n";
       },
       10000},
      {"long tokens: 11 digits apart as reals, 13 and more rounding to one real, levels of 9 digits",
       [&](Gen& gen, int i) {
         // Neighbours of 13 to 16 digits lie closer than the 40-bit
         // rounding tells apart; in runs of rows alike each.
         const int digits = (i / 500) % 2 == 0 ? 3 : 5 + static_cast<int>((i / 1000) % 4);
         std::string fraction;
         for (int d = 0; d < digits; ++d) fraction += static_cast<char>('0' + (d + 1 < digits ? 5 : gen() % 10));
         return std::to_string(i % 2000 < 1000 ? 1 + i % 9 : 100000000 + (i * 7919) % 900000000) + " 12345678." + fraction + " " + ((i / 250) % 2 == 0 ? "-" : "") + "9." +
                fraction + "\r\n";
       },
       10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gen gen(23);
    std::string rows;
    for (int i = 0; i < 40000; ++i) rows += c.row(gen, i);
    testing::for_each_row_lanes([&](RowLanes lanes) {
      for (const std::size_t buckets : {BlockCurve::kDefaultBuckets, std::size_t{16}, std::size_t{2}}) {
        SCOPED_TRACE(::testing::Message() << testing::lanes_name(lanes) << " lanes, " << buckets << " buckets");
        BlockCurve by_bytes(buckets);
        AsTheReaderGives given(by_bytes);
        read_block(rows, given);
        BlockCurve converted(buckets);
        AsRows as_rows(converted);
        read_block(rows, as_rows);
        expect_same_curve(by_bytes, converted);
        if (lanes == RowLanes::kNone) {
          EXPECT_EQ(given.rows_by_bytes, 0U);
        } else {
          EXPECT_GE(given.rows_by_bytes, c.least_by_bytes);
        }
      }
    });
  }
}

}  // namespace
}  // namespace lakereport
