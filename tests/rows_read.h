// Reading every row of a file, row by row or with the bulk reading asked
// first: what the tests and the fuzz targets compare the two ways by.
#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bulk_rows.h"
#include "textfile.h"

namespace lakereport::testing {

struct RowsRead {
  std::vector<Row> rows;
  std::vector<std::string> errors;  // each with its line
  long line = 0;
  int result = kOk;
  friend bool operator==(const RowsRead&, const RowsRead&) = default;
};

/// Reads every row of `source` with read_row, each failure recorded with
/// its line and the rest of its line skipped; with `settings`, a
/// BulkRowReader is asked first in front of every row.
inline RowsRead read_every_row(std::unique_ptr<ByteSource> source, const BulkRowReader::Settings* settings) {
  TextReader reader;
  reader.open(std::move(source), "lake.dat");
  std::optional<BulkRowReader> bulk;
  if (settings) bulk.emplace(reader, *settings);
  RowsRead out;
  for (;;) {
    if (bulk) bulk->read(out.rows, std::numeric_limits<std::size_t>::max());
    if (reader.skip_blanks()) break;
    Row row;
    try {
      reader.read_row(row.level, row.volume, row.area);
      reader.check();
      out.rows.push_back(row);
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
