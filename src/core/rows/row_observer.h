// A way to see every data row of the block being read, as it is read.
#pragma once

#include <cstddef>

#include "core/rows/row.h"

namespace lakereport {

/// Receives the data rows of the selected block in file order, in batches,
/// while ReadLakeBlock reads them. The end row is not passed. The rows are
/// valid only during the call; an observer keeps what it needs of them.
/// A block that ends the command with a message or an error may have passed
/// some of its rows already.
class RowObserver {
 public:
  virtual ~RowObserver() = default;
  virtual void observe(const Row* rows, std::size_t count) = 0;
  /// Whether the observer takes the next batch of rows by their bytes
  /// (observe_bytes), asked before each; when it does, the reader may pass
  /// rows of a long block there instead of to `observe`, without
  /// converting their numbers, all rows still in file order.
  virtual bool takes_bytes() { return false; }
  /// `count` rows that the fast row path reads (read_usual_rows: tokens of
  /// the usual spellings, no end row): starts[i] points to row i's first
  /// byte above 32, with its bytes up to its line end and kFastRowSlack
  /// (fast_rows.h) more readable from there; valid only during the call.
  virtual void observe_bytes(const char* const* starts, std::size_t count) {
    static_cast<void>(starts);
    static_cast<void>(count);
  }
};

}  // namespace lakereport
