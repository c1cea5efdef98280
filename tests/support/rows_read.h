// Reading every row of a file step by step, or with the fast row path asked
// first in front of every row: what the tests and the fuzz targets compare
// the two ways by.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/textfile.h"

namespace lakereport::testing {

struct RowsRead {
  std::vector<Row> rows;
  std::vector<std::uint64_t> starts;  // where each row's first token begins
  std::vector<std::string> errors;    // each with its line
  long line = 0;
  int result = kOk;
  std::size_t read_fast = 0;  // rows that the fast path read
  friend bool operator==(const RowsRead& a, const RowsRead& b) {
    return a.rows == b.rows && a.starts == b.starts && a.errors == b.errors && a.line == b.line && a.result == b.result;
  }
};

/// Reads every row of `source` with read_row, each failure recorded with
/// its line and the rest of its line skipped; with `fast`, read_usual_rows
/// is asked first in front of every row, for up to `batch` rows.
inline RowsRead read_every_row(std::unique_ptr<ByteSource> source, bool fast, std::size_t batch = 256) {
  TextReader reader;
  reader.open(std::move(source), "lake.dat");
  RowsRead out;
  std::array<Row, 256> rows;
  std::array<std::uint64_t, 256> starts;
  for (;;) {
    if (fast) {
      const std::size_t n = reader.read_usual_rows(rows.data(), std::min(batch, rows.size()), starts.data());
      out.rows.insert(out.rows.end(), rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n));
      out.starts.insert(out.starts.end(), starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(n));
      out.read_fast += n;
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

}  // namespace lakereport::testing
