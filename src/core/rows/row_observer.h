// A way to see every data row of the block being read, as it is read.
#pragma once

#include <cstddef>

#include "core/rows/row.h"

namespace lakereport {

struct RowShape;  // row_shapes.h
class ShapedRowObserver;

/// Receives the data rows of the selected block in file order, in batches,
/// while ReadLakeBlock reads them. The end row is not passed. The rows are
/// valid only during the call; an observer keeps what it needs of them.
/// A block that ends the command with a message or an error may have passed
/// some of its rows already.
class RowObserver {
 public:
  virtual ~RowObserver() = default;
  virtual void observe(const Row* rows, std::size_t count) = 0;
  /// The observer's way of taking rows by their bytes, or null (the
  /// default): then every row comes to `observe`. Otherwise the reader may
  /// pass some rows of a long block there instead, without converting
  /// their numbers, all rows still in file order.
  virtual ShapedRowObserver* by_bytes() { return nullptr; }
};

/// The bytes readable from the start of a row taken by its bytes.
inline constexpr std::size_t kShapedRowBytes = 64;

/// Takes rows of one shape by their bytes (RowShape).
class ShapedRowObserver {
 public:
  virtual ~ShapedRowObserver() = default;
  /// `count` rows of `shape`: starts[i] points to row i's first byte, with
  /// kShapedRowBytes readable from there; valid only during the call.
  virtual void observe_shaped(const RowShape& shape, const char* const* starts, std::size_t count) = 0;
};

}  // namespace lakereport
