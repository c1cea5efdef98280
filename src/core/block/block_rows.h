// Reading the rows of one block of "lake.dat", in memory that does not grow
// with the block: every row is read and checked, each batch of rows goes to
// whoever watches, and what the thinning needs afterwards is kept -- the
// rows themselves while the block is short, and for a long block the place
// of every K-th row, from which any row is read again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/rows/row.h"
#include "core/rows/row_observer.h"
#include "core/text/textfile.h"

namespace lakereport {

/// A block of at most this many data rows is kept in the row table; a
/// longer one is read again where its survivors lie. Kept small (64 KiB of
/// rows), so that the table a longer block fills and then drops costs
/// little memory and few page faults. The fuzz build sets a far smaller one
/// (LAKEREPORT_ROWS_HELD, scripts/run-fuzz), so that inputs of a few
/// kilobytes make long blocks.
#ifdef LAKEREPORT_ROWS_HELD
inline constexpr std::size_t kRowsHeld = LAKEREPORT_ROWS_HELD;
#else
inline constexpr std::size_t kRowsHeld = std::size_t{1} << 12;
#endif

/// The place of every K-th row of a block, at most kMostMarks of them: K
/// doubles (and every other mark goes) when they would be more.
class RowMarks {
 public:
  static constexpr std::size_t kMostMarks = std::size_t{1} << 15;
  static constexpr std::uint64_t kFirstStride = 256;

  /// Rows that lie between two marks.
  std::uint64_t stride() const { return stride_; }
  /// Whether row `index` (counted from 0) is one whose place is kept.
  bool wants(std::uint64_t index) const { return index % stride_ == 0; }
  /// Keeps the place of row `index` (a multiple of the stride): the file
  /// offset where its reading begins, the first bytes found there, and the
  /// reader's digest there (TextReader::digest).
  void add(std::uint64_t index, std::uint64_t offset, std::string_view bytes, std::uint64_t digest);
  /// Where the block's reading of its end row began, the first bytes there,
  /// the reader's digest there, and the block's data row count.
  void finish(std::uint64_t end_offset, std::string_view bytes, std::uint64_t digest, std::uint64_t rows);

  /// Reads the data rows at the 1-based `positions` (rising) again from
  /// `file`, into `out`. Raises an I/O error when the file no longer holds
  /// what was read at those places: when it shrank, or a kept mark's bytes,
  /// the bytes between two marks (as far as a digest of them tells), their
  /// rows or where they end differ.
  void read_again(TextReader& file, const std::uint32_t* positions, std::size_t count, Row* out) const;

 private:
  struct Mark {
    void keep(std::uint64_t at, std::string_view first_bytes);
    bool still_there(TextReader& file) const;
    std::uint64_t offset = 0;
    std::uint64_t digest = 0;  // the reader's digest here: that of the bytes to the next mark is the difference
    std::array<char, 8> bytes{};
    std::uint8_t size = 0;
  };
  std::uint64_t stride_ = kFirstStride;
  std::vector<Mark> marks_;
  Mark end_;  // of the end row
  std::uint64_t rows_ = 0;
};

/// A long block as the create command keeps it from its reading to its
/// thinning: the database, still open under its shared lock, and the marks
/// of the block's rows.
struct KeptBlock {
  TextReader file;
  RowMarks marks;
};

/// How read_block_rows ended.
enum class BlockEnd { kEndRow, kEndOfFile };

/// The rows of a block as read_block_rows leaves them.
struct BlockRows {
  std::uint64_t count = 0;  ///< data rows read
  bool held = true;         ///< the table holds them all, and the end row
  RowMarks marks;           ///< for a block not held
};

/// Reads the rows of a block from the reading position of `file` (behind
/// its marker line) up to and including the end row, each row as
/// TextReader::read_row reads it and checked, the usual ones many at once.
/// Every data row goes to `observer` (when there is one) in file order, in
/// batches, as it is read. `table` gets slot 0 and, while the block holds
/// fewer than kRowsHeld data rows, every row and the end row; a longer
/// block leaves it with slot 0 only, and `rows.marks` tells where its rows lie;
/// the numbers of its rows are then converted only for `observer`, and of
/// those it takes by their bytes (RowObserver::takes_bytes), none.
/// kEndOfFile when the file ends before an end row. A failing row raises
/// its error; more than 2^31 - 1 data rows raise "has too many rows".
BlockEnd read_block_rows(TextReader& file, int lake, std::vector<Row>& table, RowObserver* observer, BlockRows& rows);

}  // namespace lakereport
