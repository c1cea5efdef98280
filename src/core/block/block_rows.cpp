#include "core/block/block_rows.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <limits>
#include <string>
#include <utility>

#include "core/rows/row_shapes.h"

namespace lakereport {

namespace {

constexpr std::size_t kBatch = 256;
// Fewer rows of one shape passed by their bytes, when others stop them,
// show rows of many shapes: the next batch is read and converted, which is
// quicker for them.
constexpr std::size_t kFewOfOneShape = 16;
// RowCount and the end row's slot must fit in a signed 32-bit integer.
constexpr std::uint64_t kMostRows = std::numeric_limits<std::int32_t>::max() - 1;

// Reads the next rows: up to `room` usual ones at once, or else one row
// step by step, which may be an end row. 0 at the end of the file.
std::size_t read_next_rows(TextReader& file, Row* batch, std::size_t room) {
  if (const std::size_t n = file.read_usual_rows(batch, room); n != 0) return n;
  const bool end = file.skip_blanks();
  file.check();
  if (end) return 0;
  file.read_row(batch[0]);
  file.check();
  return 1;
}

[[noreturn]] void file_changed(const TextReader& file) {
  throw IoError(result_from_errno(EIO), {file.name(), 0});
}

}  // namespace

void RowMarks::Mark::keep(std::uint64_t at, std::string_view first_bytes) {
  offset = at;
  size = static_cast<std::uint8_t>(std::min(first_bytes.size(), bytes.size()));
  std::copy_n(first_bytes.data(), size, bytes.data());
}

// Moves the reading to the mark; false when other bytes lie there now.
bool RowMarks::Mark::still_there(TextReader& file) const {
  file.seek(offset);
  return file.peek(size) == std::string_view(bytes.data(), size);
}

void RowMarks::add(std::uint64_t index, std::uint64_t offset, std::string_view bytes, std::uint64_t digest) {
  Mark mark;
  mark.keep(offset, bytes);
  mark.digest = digest;
  if (marks_.size() == kMostMarks) {
    // Every other mark goes, and the stride doubles; `index` is a multiple
    // of the new stride, since kMostMarks is even.
    for (std::size_t i = 0; 2 * i < marks_.size(); ++i) marks_[i] = marks_[2 * i];
    marks_.resize(marks_.size() / 2);
    stride_ *= 2;
  }
  static_cast<void>(index);
  marks_.push_back(mark);
}

void RowMarks::finish(std::uint64_t end_offset, std::string_view bytes, std::uint64_t digest, std::uint64_t rows) {
  end_.keep(end_offset, bytes);
  end_.digest = digest;
  rows_ = rows;
}

void RowMarks::read_again(TextReader& file, const std::uint32_t* positions, std::size_t count, Row* out) const {
  std::array<Row, kBatch> batch;
  try {
    // The end row stays where it was unless the file shrank or moved.
    if (!end_.still_there(file)) file_changed(file);
    for (std::size_t i = 0; i < count;) {
      const std::size_t j = (positions[i] - 1U) / stride_;
      if (j >= marks_.size()) file_changed(file);
      const Mark& mark = marks_[j];
      const std::uint64_t first = j * stride_;
      const std::uint64_t last = std::min(first + stride_, rows_);
      const Mark& next = j + 1 < marks_.size() ? marks_[j + 1] : end_;
      if (!mark.still_there(file)) file_changed(file);
      file.start_digest();
      for (std::uint64_t row = first; row < last;) {
        const std::size_t n = read_next_rows(file, batch.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kBatch, last - row)));
        if (n == 0) file_changed(file);
        for (std::size_t k = 0; k < n; ++k) {
          if (batch[k].level < 0) file_changed(file);
          if (i < count && positions[i] - 1U == row + k) out[i++] = batch[k];
        }
        row += n;
      }
      if (file.offset() != next.offset || file.digest() != next.digest - mark.digest) file_changed(file);
    }
  } catch (const IoError& e) {
    // A read failure keeps its code; anything else means the bytes changed.
    if (e.code() != kInvalidNumericInput) throw;
    file_changed(file);
  } catch (const RaisedError&) {
    file_changed(file);
  }
}

BlockEnd read_block_rows(TextReader& file, int lake, std::vector<Row>& table, RowObserver* observer, BlockRows& rows) {
  table.assign(1, Row{});  // slot 0 is unused
  rows = BlockRows{};
  RowMarks& marks = rows.marks;
  std::array<Row, kBatch> batch;
  std::array<const char*, kBatch> starts;
  ShapedRowObserver* const by_bytes = observer != nullptr ? observer->by_bytes() : nullptr;
  bool convert_next = false;  // the next batch goes to `observer` as rows, whatever their shapes
  std::uint64_t count = 0;
  file.start_digest();
  for (;;) {
    const std::uint64_t here = file.offset();
    const std::uint64_t digest = file.digest();
    // The first bytes of the next row, kept should it be a mark or the end row.
    std::array<char, 8> first;
    const std::string_view peeked = file.peek(first.size());
    std::copy(peeked.begin(), peeked.end(), first.begin());
    const std::string_view first_bytes(first.data(), peeked.size());
    if (marks.wants(count)) marks.add(count, here, first_bytes, digest);
    const std::uint64_t room = std::min({std::uint64_t{kBatch}, marks.stride() - count % marks.stride(), kMostRows - count});
    if (room == 0) {
      if (file.skip_blanks()) return BlockEnd::kEndOfFile;
      throw RaisedError("the block of lake " + std::to_string(lake) + " in \"lake.dat\" has too many rows",
                        {file.name(), file.line()});
    }
    // Past the rows held, what nobody watches is only checked, and an
    // observer that takes rows by their bytes is given them so.
    if (!rows.held && observer == nullptr) {
      if (const std::size_t passed = file.pass_usual_rows(static_cast<std::size_t>(room)); passed != 0) {
        count += passed;
        continue;
      }
    }
    if (!rows.held && by_bytes != nullptr && !std::exchange(convert_next, false)) {
      RowShape shape;
      if (const std::size_t passed = file.pass_rows_of_one_shape(static_cast<std::size_t>(room), starts.data(), shape);
          passed != 0) {
        by_bytes->observe_shaped(shape, starts.data(), passed);
        convert_next = passed < room && passed < kFewOfOneShape;
        count += passed;
        continue;
      }
    }
    const std::size_t n = read_next_rows(file, batch.data(), static_cast<std::size_t>(room));
    if (n == 0) return BlockEnd::kEndOfFile;
    if (batch[0].level < 0) {  // only a row read step by step can be an end row
      if (rows.held) table.push_back(batch[0]);
      marks.finish(here, first_bytes, digest, count);
      rows.count = count;
      return BlockEnd::kEndRow;
    }
    if (observer != nullptr) observer->observe(batch.data(), n);
    if (rows.held && count + n >= kRowsHeld) {
      rows.held = false;
      std::vector<Row>().swap(table);
      table.assign(1, Row{});
    }
    if (rows.held) table.insert(table.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(n));
    count += n;
  }
}

}  // namespace lakereport
