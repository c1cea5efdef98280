// What the fuzz targets share beyond the test doubles of tests/support/: a
// check that stops the run with a message, and the reading of the fuzzer's
// bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/rows/fast_rows.h"
#include "core/rows/row_observer.h"
#include "core/system/lakereport.h"
#include "support/fake_window.h"
#include "support/memory_folder.h"

namespace lakereport::fuzzing {

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::lakereport::fuzzing::check_failed(#condition, __FILE__, __LINE__))

using testing::FakeWindow;
using testing::MemoryFolder;
using testing::piecewise_source;

inline bool same_place(const FilePlace& a, const FilePlace& b) { return a.file == b.file && a.line == b.line; }

inline bool same_places(const std::vector<FilePlace>& a, const std::vector<FilePlace>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_place);
}

/// A 6-byte real is either zero, stored as six zero bytes, or has a non-zero
/// exponent byte.
inline bool well_formed(const Real48& r) {
  const auto& b = r.bytes();
  return b[0] != 0 || std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
}

/// Reads a little-endian number of `n` bytes from the front of the input.
inline std::uint32_t take_le(const std::uint8_t*& data, std::size_t& size, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n && size > 0; ++i, ++data, --size) v |= std::uint32_t{*data} << (8 * i);
  return v;
}

/// ComboBox1's item index taken from the front of the input: -1 (no item)
/// to 100, one past the largest list.
inline int take_item_index(const std::uint8_t*& data, std::size_t& size) {
  return static_cast<int>(take_le(data, size, 1) % (kMaxLakes + 2)) - 1;
}

/// Keeps every data row that the block reader passes on, as it reads them:
/// a long block (kRowsHeld rows or more) leaves only slot 0 in RowTable.
struct SeenRows : RowObserver {
  std::vector<Row> rows;
  void observe(const Row* batch, std::size_t count) override { rows.insert(rows.end(), batch, batch + count); }
};

/// Makes the fast row path use the vector lanes that `pick` % 3 names (no
/// vector, SSE2, AVX2) for this execution, or the widest narrower kind where
/// the processor or the build lacks them: one kind an execution keeps the
/// targets fast, and the fuzzer's choice of the byte tries them all.
inline RowLanes use_row_lanes_of(unsigned pick) {
  constexpr RowLanes kKinds[] = {RowLanes::kNone, RowLanes::kSse2, RowLanes::kAvx2};
  for (int k = static_cast<int>(pick % 3); k > 0; --k)
    if (use_row_lanes(kKinds[k])) return kKinds[k];
  use_row_lanes(RowLanes::kNone);
  return RowLanes::kNone;
}

}  // namespace lakereport::fuzzing
