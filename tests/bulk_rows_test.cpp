/*
 * Checks that reading rows in bulk gives what reading them one at a time gives, and that the
 * thread pool runs its parts correctly. Generated text is read twice, without and with bulk
 * settings, and the two outcomes are compared in rows, errors, line and result. Smaller tests put
 * a BulkRowReader over a TextReader and look at where the reader stands afterwards, since both
 * advance through the same input. The Workers tests count how often each part of a job runs and on
 * which thread.
 */
#include "bulk_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "fake_window.h"
#include "rows_read.h"
#include "workers.h"

namespace lakereport {
namespace {

using testing::PiecewiseSource;
using testing::read_every_row;
using testing::RowsRead;

// Odd pieces: a file read only in order; even ones: one read further on too.
RowsRead read_all(const std::string& bytes, std::size_t piece, const BulkRowReader::Settings* settings) {
  return read_every_row(std::make_unique<PiecewiseSource>(bytes, piece, piece % 2 == 0), settings);
}

// The reading with null settings is the reference. Errors, line and result are compared as well as
// rows, so a bulk reading that finds the right rows but leaves the reader elsewhere still fails.
void expect_read_alike(const std::string& bytes, std::size_t piece, const BulkRowReader::Settings& settings) {
  const RowsRead steps = read_all(bytes, piece, nullptr);
  const RowsRead bulk = read_all(bytes, piece, &settings);
  // Must be fatal: the loop below indexes both tables by the size of one.
  ASSERT_EQ(bulk.rows.size(), steps.rows.size());
  for (std::size_t i = 0; i < steps.rows.size(); ++i) ASSERT_EQ(bulk.rows[i], steps.rows[i]) << "row " << i;
  EXPECT_EQ(bulk.errors, steps.errors);
  EXPECT_EQ(bulk.line, steps.line);
  EXPECT_EQ(bulk.result, steps.result);
}

// Rows of many kinds: mostly usual ones, with `odd_share` in a thousand
// that the bulk reading must leave to read_row or that make parts disagree
// (rows over several lines, bad and overflowing numbers, end rows, markers,
// blank and long lines).
std::string mixed_rows(unsigned seed, std::size_t rows, unsigned odd_share) {
  std::mt19937 gen(seed);
  // An entry without a line end runs into whatever follows it: "1 2 3" before "45 6.7 8.9" becomes
  // "1 2 345 6.7 8.9", one row whose third number is 345.
  const std::vector<std::string> odd = {
      "12\r\n4.5 6.5\r\n", "12\r\n40 6.5 7.5\r\n", "13 14\r\n15 16 17\r\n", "12 4.5\r\n\r\n6.5 tail\r\n", "-1 0 0\r\n", "-7\r\n", "\r\n", "   \r\n\r\n",
      "12.5 1 1\r\n", "x y z\r\n", "$FF 1.5 2.5\r\n", "1 1e39 1\r\n", "**** next lake\r\n", "1 2 3",
      "5 6 7\r" + std::string(3000, 'r') + "\r\n", "8 9 10 " + std::string(5000, 'q') + "\r\n",
      "1 12345678901234567890.5 3\r\n", "\t9\t8.25\t7.125\r\n", "4 5 6\n7 8 9\r\n"};
  std::string bytes;
  for (std::size_t i = 0; i < rows; ++i) {
    // The draw is 0 to 999, so a share of 0 gives no odd rows and 600 about six in ten.
    if (gen() % 1000 < odd_share) {
      bytes += odd[gen() % odd.size()];
      continue;
    }
    // The fractions are not padded with zeros: a draw of 5 gives ".5", not ".005".
    bytes += std::to_string(gen() % 200000) + " " + std::to_string(gen() % 100000) + "." +
             std::to_string(gen() % 1000) + " " + std::to_string(gen() % 5000) + "." + std::to_string(gen() % 100);
    if (gen() % 7 == 0) bytes += " remark";
    bytes += gen() % 5 == 0 ? "\r" : "\r\n";
  }
  return bytes;
}

TEST(BulkRows, ReadsWhatReadingRowByRowReads) {
  // Small windows and parts, so that part ends fall everywhere; no pause,
  // so that the bulk reading tries at every row.
  const std::vector<BulkRowReader::Settings> settings = {
      {.first_window = 256, .largest_window = 4096, .smallest_part = 64, .parts = 4, .first_pause = 0},
      {.first_window = 64, .largest_window = 64, .smallest_part = 16, .parts = 3, .first_pause = 0},
      {.first_window = 1000, .largest_window = 100000, .smallest_part = 100, .parts = 7, .first_pause = 1},
  };
  const std::vector<unsigned> odd_shares = {0, 5, 100, 600};
  for (const auto& s : settings) {
    for (const unsigned share : odd_shares) {
      for (const std::size_t piece : {std::size_t{777}, std::size_t{1} << 20}) {
        SCOPED_TRACE(::testing::Message() << "window " << s.first_window << " odd " << share << " piece " << piece);
        expect_read_alike(mixed_rows(share + static_cast<unsigned>(piece), 6000, share), piece, s);
      }
    }
  }
}

// The odd piece size, 65537, also makes the second source one that is read only in order.
TEST(BulkRows, ReadsALongBlockAlikeWithTheUsualSettings) {
  // About 3 MB: several windows on all threads.
  expect_read_alike(mixed_rows(3, 120000, 0), std::size_t{1} << 20, BulkRowReader::Settings());
  expect_read_alike(mixed_rows(4, 120000, 2), 65537, BulkRowReader::Settings());
}

TEST(BulkRows, StopsInFrontOfAnEndRow) {
  TextReader reader;
  reader.open(memory_source("1 1 1\r\n2 2 2\r\n\r\n-1 0 0\r\n3 3 3\r\n"), "lake.dat");
  BulkRowReader bulk(reader, {.first_window = 64, .smallest_part = 8, .parts = 2, .first_pause = 0});
  std::vector<Row> rows;
  bulk.read(rows, 100);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[1].level, 2);
  std::int32_t level = 0;
  Real48 volume, area;
  reader.read_row(level, volume, area);
  EXPECT_EQ(level, -1);
  EXPECT_EQ(reader.line(), 5);
}

TEST(BulkRows, ReadsNothingWhileAFailureWaitsToBeRaised) {
  TextReader reader;
  reader.open(memory_source("x\r\n1 1 1\r\n2 2 2\r\n-1\r\n"), "lake.dat");
  BulkRowReader bulk(reader, {.first_window = 64, .smallest_part = 8, .parts = 2, .first_pause = 0});
  reader.read_integer();  // fails
  reader.skip_line();
  std::vector<Row> rows;
  bulk.read(rows, 100);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(reader.line(), 2);
  EXPECT_EQ(reader.take_result(), kInvalidNumericInput);
  bulk.read(rows, 100);
  EXPECT_EQ(rows.size(), 2U);
}

// With five rows held, a limit of 7 has room for two of the three waiting, yet none is taken and
// the line stays 1. The limit of 100 then lets all three in.
TEST(BulkRows, NeverGrowsTheTableBeyondItsLimit) {
  TextReader reader;
  reader.open(memory_source("1 1 1\r\n2 2 2\r\n3 3 3\r\n-1\r\n"), "lake.dat");
  BulkRowReader bulk(reader, {.first_window = 64, .smallest_part = 8, .parts = 2, .first_pause = 0});
  std::vector<Row> rows(5);
  bulk.read(rows, 7);  // as many as 6 rows could begin in these 26 bytes
  EXPECT_EQ(rows.size(), 5U);
  EXPECT_EQ(reader.line(), 1);
  bulk.read(rows, 100);
  EXPECT_EQ(rows.size(), 8U);
}

TEST(Workers, RunEveryPartOnceForJobAfterJob) {
  Workers workers(3);
  EXPECT_EQ(workers.threads(), 4U);
  std::mt19937 gen(1);
  for (int job = 0; job < 2000; ++job) {
    // From 0 to 17 parts, so some jobs are empty and others have more parts than the four threads.
    const auto parts = static_cast<unsigned>(gen() % 18);
    // The counters live for one job only, so run must not return while a part can still touch
    // them.
    std::vector<std::atomic<int>> runs(parts);
    workers.run(parts, [&](unsigned k) { runs[k].fetch_add(1); });
    for (unsigned k = 0; k < parts; ++k) ASSERT_EQ(runs[k].load(), 1) << "job " << job << " part " << k;
  }
}

// The set and the sum are unguarded, which holds only because every part runs on the calling
// thread; 0 + 1 + 2 + 3 + 4 gives 10.
TEST(Workers, WithoutHelpersTheCallerRunsEveryPart) {
  Workers workers(0);
  std::set<std::thread::id> ran_on;
  int sum = 0;
  workers.run(5, [&](unsigned k) {
    ran_on.insert(std::this_thread::get_id());
    sum += static_cast<int>(k);
  });
  EXPECT_EQ(sum, 10);
  EXPECT_EQ(ran_on, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_GE(usable_processors(), 1U);
}

}  // namespace
}  // namespace lakereport
