// The fast row path: the usual rows of a block read straight from memory,
// with the same results as reading them step by step (textfile.h), which
// remains the reference for everything it leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/rows/lanes.h"
#include "core/rows/row.h"

namespace lakereport {

/// Bytes that must be readable behind the end of the bytes given to
/// read_usual_rows (the end mark and what its 8-byte loads may touch).
inline constexpr std::size_t kFastRowSlack = 64;

/// What read_usual_rows read.
struct UsualRows {
  std::size_t count = 0;      ///< rows stored
  const char* end = nullptr;  ///< behind the line end of the last row stored; where reading began when none
};

/// The shapes of rows seen (where their blanks, points and minus signs lie)
/// and what each means, for pass_usual_rows: a table of kShapes of them,
/// a few hundred bytes each, a shape's place in it found from its masks.
class RowShapes {
 public:
  RowShapes();
  ~RowShapes();
  RowShapes(const RowShapes&) = delete;
  RowShapes& operator=(const RowShapes&) = delete;
  struct Shape;
  /// Passes over the rows from `p` on of a common shape (a level of at
  /// most 8 digits, with no minus sign in front; reals of a sign and at
  /// most 8 digits on either side of the point), up to `capacity`, without
  /// converting their numbers (see pass_usual_rows).
  template <typename Lanes>
  UsualRows pass_rows(const char* p, const char* limit, std::size_t capacity, const char** starts);
  /// Whether the next rows are tried by their shape first: not in the next
  /// kUntriedCalls calls after rows of many shapes (few_shapes()), which
  /// then go token by token at once.
  bool try_shapes() {
    if (untried_ == 0) return true;
    --untried_;
    return false;
  }
  /// Tells that few rows at once had a shape kept.
  void few_shapes() { untried_ = kUntriedCalls; }
  /// Whether the next rows are passed 64 bytes at a time first
  /// (plain_rows::pass_plain_rows): not in the next kUntriedPlainCalls
  /// calls after long rows were (long_rows()).
  bool try_plain() {
    if (untried_plain_ == 0) return true;
    --untried_plain_;
    return false;
  }
  /// Tells that the rows passed 64 bytes at a time were long.
  void long_rows() { untried_plain_ = kUntriedPlainCalls; }

 private:
  static constexpr unsigned kUntriedCalls = 16;
  static constexpr unsigned kUntriedPlainCalls = 64;
  unsigned untried_ = 0;
  unsigned untried_plain_ = 0;
  const Shape& known_shape(const Classes& c, unsigned cr, const Shape* last);
  const Shape& shape_of(std::uint32_t blank, std::uint32_t point, std::uint32_t minus, unsigned cr);
  // 2^kShapeBits shapes kept. The fuzz build keeps half as many
  // (LAKEREPORT_SHAPE_BITS, scripts/run-fuzz): a table under 128 KiB, which
  // AddressSanitizer need not map afresh for every reader.
#ifdef LAKEREPORT_SHAPE_BITS
  static constexpr unsigned kShapeBits = LAKEREPORT_SHAPE_BITS;
#else
  static constexpr unsigned kShapeBits = 10;
#endif
  static constexpr std::size_t kShapes = std::size_t{1} << kShapeBits;
  std::unique_ptr<Shape[]> shapes_;
  const Shape* last_;  // the shape of the last row looked up
  static Shape none_;  // of no row: an empty shape (Kind::kNone) matches none
};

/// Reads rows from memory at `p` (the start of a row, or blanks before one)
/// as reading them step by step would, into `out`, until `capacity` rows are
/// stored. It stops early, before the row, at a row that it leaves to the
/// step-by-step reading: any but the usual spellings (decimal tokens of at
/// most 19 digits; no "$", no overflow, no token cut at its length limit),
/// a negative level (an end row), or a row whose line end, and the byte
/// behind its CR, do not lie in front of `limit`. `*limit` must be an end
/// mark (a byte that is no blank and no digit, such as 'x') with
/// kFastRowSlack - 1 readable bytes behind it, whatever they hold.
/// With `starts`, starts[i] is where row i's first byte above 32 lies.
/// Rows of plain decimal tokens are placed 64 bytes at a time and their
/// tokens converted after (plain_rows.h); other rows are placed by the bit
/// masks of their bytes and read token by token (token_rows.h).
UsualRows read_usual_rows(const char* p, const char* limit, Row* out, std::size_t capacity,
                          const char** starts = nullptr);

/// Passes over the rows at `p` that read_usual_rows would read, up to
/// `capacity` of them, checking each as it would but storing nothing: with
/// SSE2 or AVX2 lanes, rows of a common shape by their shape (such a row
/// always converts: at most 8
/// digits on either side of a real's point, no exponent, a level of at most
/// 8 digits), others by the classes of their bytes, their tokens converted
/// only where those do not tell (token_rows.h). It stops, before the row,
/// no later than read_usual_rows would. The same bytes and end mark as
/// read_usual_rows; with `starts`, starts[i] is where row i begins.
UsualRows pass_usual_rows(const char* p, const char* limit, std::size_t capacity, RowShapes& shapes,
                          const char** starts = nullptr);

}  // namespace lakereport
