// The rows of a block reduced, while they are read, to what a picture of
// its curves needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/rows/row.h"
#include "core/rows/row_observer.h"

namespace lakereport {

/// One data row as a point of the curves: its place in the block (0 for the
/// first data row), its level, volume and area.
struct CurvePoint {
  std::uint64_t row = 0;
  std::int32_t level = 0;
  double volume = 0;
  double area = 0;
};

/// The least and the greatest level, volume and area of a block's rows.
struct CurveExtent {
  std::int32_t level_min = 0;
  std::int32_t level_max = 0;
  double volume_min = 0;
  double volume_max = 0;
  double area_min = 0;
  double area_max = 0;
};

/// Watches the data rows of a block as ReadLakeBlock reads them and keeps,
/// in memory of a fixed size whatever the length of the block, what a
/// drawing of its curves needs. The rows are counted into buckets of
/// consecutive rows; each bucket keeps its first and its last row and its
/// rows of least and greatest level, volume and area (the first of equal
/// ones). When `most_buckets` buckets are full, neighbours are merged in
/// pairs and every bucket from then on takes twice as many rows, so between
/// half and all of the buckets are in use once the block has that many rows.
/// Every extreme of the block is thus kept exactly, wherever it lies.
///
/// Rows may come by their bytes too, in runs of rows whose tokens lie alike
/// (LayoutExtremes): their extremes are then found by comparing their
/// tokens' bytes, and only the rows kept (a bucket's first and last, a
/// run's extremes) are converted, once the run ends: at the end of its
/// bucket, at a row whose tokens lie otherwise, or when the points are
/// asked for. The points are the same either way. Where the rows' tokens
/// keep changing how they lie, the curve asks for the next batches
/// converted.
class BlockCurve : public RowObserver {
 public:
  static constexpr std::size_t kDefaultBuckets = 2048;

  /// `most_buckets` is rounded up to an even number, at least 2.
  explicit BlockCurve(std::size_t most_buckets = kDefaultBuckets);
  ~BlockCurve() override;

  void observe(const Row* rows, std::size_t count) override;
  bool takes_bytes() override;
  void observe_bytes(const char* const* starts, std::size_t count) override;

  /// The number of data rows seen so far.
  std::uint64_t rows_seen() const { return seen_; }
  /// The number of rows each bucket takes now (1 until the buckets first
  /// run out).
  std::uint64_t bucket_rows() const { return width_; }

  /// The rows kept, each once, in file order: for every bucket its first
  /// row, its extremes and its last row. A block of no more rows than there
  /// are buckets gives all of its rows.
  std::vector<CurvePoint> points() const;
  /// The exact extremes of all rows seen; nothing before the first row.
  std::optional<CurveExtent> extent() const;

 private:
  struct Bucket {
    CurvePoint first;
    CurvePoint last;
    CurvePoint extreme[kExtremes];
  };

  struct Run;  // rows whose tokens lie alike, taken by their bytes, in the last bucket
  // More runs in a batch ended by a row whose tokens lie otherwise than
  // kMostBreaks, and than one for kRowsABreak rows: its other rows are
  // converted, and the next kConvertedBatches batches are asked for
  // converted.
  static constexpr std::size_t kMostBreaks = 4;
  static constexpr std::size_t kRowsABreak = 16;
  static constexpr unsigned kConvertedBatches = 64;
  // Converts the rows at `starts` and takes them as rows.
  void convert_rows(const char* const* starts, std::size_t count);

  // The bucket of the `n` rows from `rows`, the first of which is the
  // block's row `place`.
  static Bucket bucket_of(const Row* rows, std::size_t n, std::uint64_t place);
  static void absorb(Bucket& into, const Bucket& next);
  // Takes the open run, if any, into `last`, the last bucket.
  void take_run(Bucket& last) const;
  // Takes the open run, if any, into the last bucket and closes it.
  void close_run();
  // Calls `visit` with every bucket in order, the last one with the open
  // run taken in (a copy of that one only).
  template <typename Visit>
  void visit_buckets(Visit visit) const;
  void merge_pairs();

  std::size_t most_;
  std::vector<Bucket> buckets_;  // the last one, while a run that began it is open, only a place for it
  std::unique_ptr<Run> run_;
  std::uint64_t width_ = 1;
  std::uint64_t in_last_ = 0;  // rows in the last bucket
  std::uint64_t seen_ = 0;
  unsigned converted_batches_ = 0;  // batches still to ask for converted
};

}  // namespace lakereport
