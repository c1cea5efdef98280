// Reading every row of a file step by step, or with the fast row path asked
// first in front of every row: what the tests and the fuzz targets compare
// the two ways by.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/text/textfile.h"

namespace lakereport::testing {

struct RowsRead {
  std::vector<Row> rows;
  std::vector<std::uint64_t> starts;  // where each row's first token begins
  std::vector<std::string> errors;    // each with its line
  long line = 0;
  int result = kOk;
  std::size_t read_fast = 0;    // rows that the fast path read
  std::size_t read_passed = 0;  // of them, rows passed first
  friend bool operator==(const RowsRead& a, const RowsRead& b) {
    return a.rows == b.rows && a.starts == b.starts && a.errors == b.errors && a.line == b.line && a.result == b.result;
  }
};

/// How read_every_row reads: step by step alone; with read_usual_rows
/// asked first in front of every row; or with pass_usual_rows asked before
/// that, the rows it passed then read again with read_usual_rows, which must
/// read them all and end where the passing ended.
enum class RowPath { kSteps, kUsual, kPassing };

/// Reads every row of `source` with read_row, each failure recorded with
/// its line and the rest of its line skipped; the faster ways, as `path`
/// says, asked first for up to `batch` rows.
inline RowsRead read_every_row(std::unique_ptr<ByteSource> source, RowPath path, std::size_t batch = 256) {
  TextReader reader;
  reader.open(std::move(source), "lake.dat");
  RowsRead out;
  std::array<Row, 256> rows;
  std::array<std::uint64_t, 256> starts;
  std::array<std::uint64_t, 256> passed_starts;
  auto keep = [&](std::size_t n) {
    out.rows.insert(out.rows.end(), rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n));
    out.starts.insert(out.starts.end(), starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(n));
    out.read_fast += n;
  };
  for (;;) {
    if (path == RowPath::kPassing) {
      const std::uint64_t at = reader.offset();
      const std::size_t passed = reader.pass_usual_rows(std::min(batch, rows.size()), passed_starts.data());
      if (passed != 0) {
        const std::uint64_t passed_to = reader.offset();
        std::size_t n = 0;
        if (reader.unread_to(at)) n = reader.read_usual_rows(rows.data(), passed, starts.data());
        if (n != passed || reader.offset() != passed_to ||
            !std::equal(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(n), passed_starts.begin()))
          out.errors.push_back("rows passed at offset " + std::to_string(at) + " are not the rows read there");
        keep(n);
        out.read_passed += n;
        continue;
      }
    }
    if (path != RowPath::kSteps) {
      const std::size_t n = reader.read_usual_rows(rows.data(), std::min(batch, rows.size()), starts.data());
      keep(n);
      if (n != 0) continue;
    }
    if (reader.skip_blanks()) break;
    const std::uint64_t start = reader.offset();
    Row row;
    try {
      reader.read_row(row);
      reader.check();
      out.rows.push_back(row);
      out.starts.push_back(start);
    } catch (const RaisedError& e) {
      out.errors.push_back(std::string(e.what()) + " line " + std::to_string(e.place().line));
      reader.skip_line();
    }
  }
  out.line = reader.line();
  out.result = reader.take_result();
  return out;
}

/// Runs `f(lanes)` with the fast path using each kind of vector lanes that
/// this processor and build have (RowLanes::kNone always), then goes back to
/// the widest.
template <typename F>
void for_each_row_lanes(F f) {
  const RowLanes best = row_lanes();
  for (const RowLanes lanes : {RowLanes::kNone, RowLanes::kSse2, RowLanes::kAvx2}) {
    if (lanes > best || !use_row_lanes(lanes)) continue;
    f(lanes);
  }
  use_row_lanes(best);
}

inline const char* lanes_name(RowLanes lanes) {
  return lanes == RowLanes::kAvx2 ? "AVX2" : lanes == RowLanes::kSse2 ? "SSE2" : "no vector";
}

}  // namespace lakereport::testing
