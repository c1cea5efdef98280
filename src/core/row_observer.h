// A way to see every data row of the block being read, as it is read.
#pragma once

#include <cstddef>

#include "core/row.h"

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
};

}  // namespace lakereport
