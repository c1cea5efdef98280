#include "core/block/block_rows.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <utility>


namespace lakereport {

namespace {

constexpr std::size_t kBatch = 256;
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
  Row read;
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
        // The rows in front of the next one wanted, and behind the last, are
        // only checked; a wanted row is read alone.
        const std::uint64_t wanted = i < count ? std::min<std::uint64_t>(positions[i] - 1U, last) : last;
        const std::size_t passed =
            wanted > row ? file.pass_usual_rows(static_cast<std::size_t>(std::min<std::uint64_t>(kBatch, wanted - row)))
                         : 0;
        if (passed != 0) {
          row += passed;
          continue;
        }
        if (read_next_rows(file, &read, 1) == 0 || read.level < 0) file_changed(file);
        if (i < count && positions[i] - 1U == row) out[i++] = read;
        ++row;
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

namespace {

// The reading of one block by read_block_rows, in its steps: each turn
// marks where the next rows begin, then passes them, gives them by their
// bytes, or reads them.
class BlockReading {
 public:
  BlockReading(TextReader& file, int lake, std::vector<Row>& table, RowObserver* observer, BlockRows& rows)
      : file_(file), lake_(lake), table_(table), observer_(observer), rows_(rows) {
    table_.assign(1, Row{});  // slot 0 is unused
    rows_ = BlockRows{};
    file_.start_digest();
  }

  BlockEnd run() {
    for (;;) {
      mark_next_row();
      const std::size_t room = room_for_rows();
      if (room == 0) return too_many_rows();
      if (pass_unwatched_rows(room) || give_rows_by_bytes(room)) continue;
      if (const std::optional<BlockEnd> end = read_rows(room)) return *end;
    }
  }

 private:
  // Where the next row's reading begins, its first bytes and the digest
  // there: kept as a mark when the marks want that row, and as the end
  // row's place should it be the end row.
  void mark_next_row() {
    here_ = file_.offset();
    digest_ = file_.digest();
    const std::string_view peeked = file_.peek(first_.size());
    std::copy(peeked.begin(), peeked.end(), first_.begin());
    first_bytes_ = std::string_view(first_.data(), peeked.size());
    if (rows_.marks.wants(count_)) rows_.marks.add(count_, here_, first_bytes_, digest_);
  }

  // The rows that may come at once: a batch, up to the next mark, and no
  // more than a block may hold.
  std::size_t room_for_rows() const {
    const std::uint64_t stride = rows_.marks.stride();
    return static_cast<std::size_t>(std::min({std::uint64_t{kBatch}, stride - count_ % stride, kMostRows - count_}));
  }

  // A block with as many rows as a block may hold: its end, when only
  // blanks follow, or else its error.
  BlockEnd too_many_rows() {
    if (file_.skip_blanks()) return BlockEnd::kEndOfFile;
    throw RaisedError("the block of lake " + std::to_string(lake_) + " in \"lake.dat\" has too many rows",
                      {file_.name(), file_.line()});
  }

  // Past the rows held, rows that nobody watches are only checked.
  bool pass_unwatched_rows(std::size_t room) {
    if (rows_.held || observer_ != nullptr) return false;
    const std::size_t passed = file_.pass_usual_rows(room);
    count_ += passed;
    return passed != 0;
  }

  // Past the rows held, an observer that takes rows by their bytes is
  // given the usual ones so.
  bool give_rows_by_bytes(std::size_t room) {
    if (rows_.held || observer_ == nullptr || !observer_->takes_bytes()) return false;
    const std::size_t passed = file_.pass_usual_rows(room, starts_.data());
    if (passed == 0) return false;
    observer_->observe_bytes(starts_.data(), passed);
    count_ += passed;
    return true;
  }

  // Reads the next rows (the usual ones many at once) and gives them to
  // the observer and the table; how the block ends when it does.
  std::optional<BlockEnd> read_rows(std::size_t room) {
    const std::size_t n = read_next_rows(file_, batch_.data(), room);
    if (n == 0) return BlockEnd::kEndOfFile;
    if (batch_[0].level < 0) return end_row();  // only a row read step by step can be an end row
    if (observer_ != nullptr) observer_->observe(batch_.data(), n);
    hold_rows(n);
    count_ += n;
    return std::nullopt;
  }

  // The end row, read into batch_[0] at the place marked last.
  BlockEnd end_row() {
    if (rows_.held) table_.push_back(batch_[0]);
    rows_.marks.finish(here_, first_bytes_, digest_, count_);
    rows_.count = count_;
    return BlockEnd::kEndRow;
  }

  // Keeps the `n` rows read in the table while the block is short enough
  // to be held; past that, the table is dropped and the marks tell.
  void hold_rows(std::size_t n) {
    if (rows_.held && count_ + n >= kRowsHeld) {
      rows_.held = false;
      std::vector<Row>().swap(table_);
      table_.assign(1, Row{});
    }
    if (rows_.held) table_.insert(table_.end(), batch_.begin(), batch_.begin() + static_cast<std::ptrdiff_t>(n));
  }

  TextReader& file_;
  const int lake_;
  std::vector<Row>& table_;
  RowObserver* const observer_;
  BlockRows& rows_;
  std::uint64_t count_ = 0;    // data rows so far
  std::uint64_t here_ = 0;     // where the next row's reading begins
  std::uint64_t digest_ = 0;   // the digest there
  std::array<char, 8> first_{};
  std::string_view first_bytes_;  // the first bytes there, in first_
  std::array<Row, kBatch> batch_;
  std::array<const char*, kBatch> starts_;
};

}  // namespace

BlockEnd read_block_rows(TextReader& file, int lake, std::vector<Row>& table, RowObserver* observer, BlockRows& rows) {
  return BlockReading(file, lake, table, observer, rows).run();
}

}  // namespace lakereport
