// Fuzz target: the curve of a long block, with the rows behind those the
// reader holds taken by their bytes, against the same rows taken as Rows.
// The first byte chooses the buckets (% 3: 2, 16 or 2,048) and the vector
// lanes (/ 3 % 3: none, SSE2, AVX2); the rest is rows of
// "lake.dat", which come behind the rows the reader holds and are repeated so that
// runs of rows alike arise. Both ways must end alike -- the same error, or
// the same points, extent, rows seen and bucket width.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/byte_source.h"
#include "core/block/block_rows.h"
#include "core/curve/block_curve.h"
#include "fuzz_support.h"
#include "support/rows_read.h"

namespace lakereport::fuzzing {
namespace {

// Gives every row to the curve as a Row.
struct AsRows : RowObserver {
  explicit AsRows(BlockCurve& to) : curve(to) {}
  void observe(const Row* rows, std::size_t count) override { curve.observe(rows, count); }
  BlockCurve& curve;
};

struct Outcome {
  std::optional<std::string> error;
  std::vector<CurvePoint> points;
  std::optional<CurveExtent> extent;
  std::uint64_t rows_seen = 0;
  std::uint64_t bucket_rows = 0;
};

Outcome read_curve(const std::string& dat, std::size_t buckets, bool by_bytes) {
  BlockCurve curve(buckets);
  AsRows as_rows(curve);
  RowObserver& observer = by_bytes ? static_cast<RowObserver&>(curve) : as_rows;
  Outcome out;
  TextReader file;
  file.open(memory_source(dat), "lake.dat");
  try {
    FUZZ_CHECK(file.skip_to_marker());
    std::vector<Row> table;
    BlockRows rows;
    read_block_rows(file, 1, table, &observer, rows);
  } catch (const RaisedError& e) {
    out.error = std::string(e.what()) + " line " + std::to_string(e.place().line);
  }
  out.points = curve.points();
  out.extent = curve.extent();
  out.rows_seen = curve.rows_seen();
  out.bucket_rows = curve.bucket_rows();
  return out;
}

bool same(const Outcome& a, const Outcome& b) {
  if (a.error != b.error || a.rows_seen != b.rows_seen || a.bucket_rows != b.bucket_rows) return false;
  if (a.points.size() != b.points.size() || a.extent.has_value() != b.extent.has_value()) return false;
  for (std::size_t i = 0; i < a.points.size(); ++i) {
    const CurvePoint& x = a.points[i];
    const CurvePoint& y = b.points[i];
    if (x.row != y.row || x.level != y.level || x.volume != y.volume || x.area != y.area) return false;
  }
  if (!a.extent) return true;
  const CurveExtent& x = *a.extent;
  const CurveExtent& y = *b.extent;
  return x.level_min == y.level_min && x.level_max == y.level_max && x.volume_min == y.volume_min &&
         x.volume_max == y.volume_max && x.area_min == y.area_min && x.area_max == y.area_max;
}

}  // namespace
}  // namespace lakereport::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lakereport;
  using namespace lakereport::fuzzing;
  if (size < 1) return 0;
  const std::size_t buckets = data[0] % 3 == 0 ? 2 : data[0] % 3 == 1 ? 16 : 2048;
  const std::string rows(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string dat = "**** Lake\r\n";
  for (std::size_t i = 0; i <= kRowsHeld; ++i) dat += "9 1 1\r\n";
  for (int i = 0; i < 8 && dat.size() < (std::size_t{1} << 20); ++i) dat += rows;
  dat += "\r\n-1 0 0\r\n";
  use_row_lanes_of(data[0] / 3u);
  FUZZ_CHECK(same(read_curve(dat, buckets, true), read_curve(dat, buckets, false)));
  return 0;
}
