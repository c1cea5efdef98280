#include "core/check/check_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "core/base/text_bytes.h"
#include "core/numbers/number_tokens.h"

namespace lakereport {

namespace {

// The token at the start of `bytes`, as a message quotes it: its bytes up
// to a blank, at most `max_len` of them.
std::string token_at(std::string_view bytes, std::size_t max_len) {
  std::size_t len = 0;
  while (len < std::min(max_len, bytes.size()) && !is_blank(bytes[len])) ++len;
  return std::string(bytes.substr(0, len));
}

// Takes the reader's failure of a read into `row`.
RowStop read_failure(TextReader& file, ScannedRow& row) {
  row.fault_line = file.failure_place().line;
  row.read_code = file.take_result();
  return RowStop::kReadFailure;
}

// Records that number `item` of the row, on line `line`, does not read.
// The row's fault is its first such number, or an overflow behind a token
// that does not convert: an overflow is raised at once, before the row's
// check raises the earlier token.
void record_fault(ScannedRow& row, RowFault fault, int item, std::string token, long line) {
  if (row.fault == RowFault::kNone || (fault == RowFault::kOverflow && row.fault == RowFault::kInvalid)) {
    row.fault = fault;
    row.fault_item = item;
    row.fault_token = std::move(token);
    row.fault_line = line;
  }
}

// Reads number `item` of the row (0 the level, 1 the volume, 2 the area),
// which begins at the reading position on line `line`, into row.row; one
// that does not convert, or overflows, is recorded as a fault. False when
// reading the file failed, with row.fault_line and row.read_code telling
// where and how.
bool scan_number(TextReader& file, long line, int item, ScannedRow& row) {
  if (item == 0) row.line = line;
  row.last_line = line;
  // The token as a message would quote it, taken before it is read.
  std::string token = token_at(file.peek(kRealTokenMax), item == 0 ? kIntegerTokenMax : kRealTokenMax);
  bool overflow = false;
  if (item == 0) {
    row.row.level = file.read_integer();
  } else {
    try {
      (item == 1 ? row.row.volume : row.row.area) = file.read_real();
    } catch (const IoError&) {
      throw;
    } catch (const RaisedError&) {
      overflow = true;
    }
  }
  if (file.failing()) {
    const FilePlace place = file.failure_place();
    const int code = file.take_result();
    if (code != kInvalidNumericInput) {
      row.fault_line = place.line;
      row.read_code = code;
      return false;
    }
  } else if (!overflow) {
    return true;
  }
  record_fault(row, overflow ? RowFault::kOverflow : RowFault::kInvalid, item, std::move(token), line);
  return true;
}

// Records where the rest of the row's line begins, and skips it.
RowStop skip_rest_of_line(TextReader& file, const LineIndex& lines, ScannedRow& row) {
  row.rest = file.offset();
  row.rest_line = line_of(file, lines, row.rest);
  file.skip_line();
  if (file.failing()) return read_failure(file, row);
  return RowStop::kRow;
}

}  // namespace

long line_of(TextReader& file, const LineIndex& lines, std::uint64_t offset) {
  const long line = lines.line_at(offset);
  return line != 0 ? line : file.line_at(offset);
}

RowStop scan_row(TextReader& file, const LineIndex& lines, ScannedRow& row) {
  row.items = 0;
  row.fault = RowFault::kNone;
  row.row = Row{};
  for (int item = 0; item < 3; ++item) {
    const bool end = file.skip_blanks();
    if (file.failing()) return read_failure(file, row);
    if (end) {
      // Numbers at the end of the file read as 0.
      if (item == 0) return RowStop::kEndOfFile;
      row.items = 3;
      break;
    }
    const std::uint64_t at = file.offset();
    if (file.peek(4) == "****" && lines.starts_line(at)) return RowStop::kMarker;
    if (!scan_number(file, line_of(file, lines, at), item, row)) return RowStop::kReadFailure;
    ++row.items;
  }
  return skip_rest_of_line(file, lines, row);
}

void scan_usual_rows(TextReader& file, const LineIndex& lines, ScannedRows& out) {
  const std::uint64_t from = file.offset();
  out.first_line = line_of(file, lines, from);
  // Mostly each row ends its line and the rows hold as many CRs as they are
  // many: then row i lies on line first_line + i. Rows read so are read so
  // again until they are not.
  if (out.own_lines) {
    out.count = file.read_usual_rows(out.rows.data(), out.kMost);
    if (out.count == 0 || line_of(file, lines, file.offset()) == out.first_line + static_cast<long>(out.count))
      return;
    file.unread_to(from);  // the bytes read since `from` are still buffered
  }
  // Rows spread over lines, or blank lines between them: read with where
  // each begins. Rows read so are read so again until a whole batch of
  // them lies on lines of their own.
  std::array<std::uint64_t, ScannedRows::kMost> starts;
  out.count = file.read_usual_rows(out.rows.data(), out.kMost, starts.data());
  out.own_lines = out.count == out.kMost && line_of(file, lines, file.offset()) == out.first_line + static_cast<long>(out.count);
  if (out.own_lines) return;
  const std::uint64_t end = file.offset();
  file.unread_to(from);
  const std::string_view bytes = file.peek(static_cast<std::size_t>(end - from));
  // A row's area lies on the line of the last byte above 32 in front of
  // the next row (or of the end): only the rest of the area's line, its
  // line end and blanks lie between.
  for (std::size_t i = 0; i < out.count; ++i) {
    std::size_t last = static_cast<std::size_t>((i + 1 < out.count ? starts[i + 1] : end) - from) - 1;
    while (is_blank(bytes[last])) --last;
    out.lines[i] = line_of(file, lines, starts[i]);
    out.last_lines[i] = line_of(file, lines, from + last);
  }
  // The rest of a line with a LF alone is judged from where the reading
  // skips it, which rows read step by step record.
  const std::vector<long>& bare = lines.bare_line_feeds();
  const auto lone = std::lower_bound(bare.begin(), bare.end(), out.first_line);
  std::size_t kept = out.count;
  if (lone != bare.end())
    kept = static_cast<std::size_t>(std::lower_bound(out.last_lines.begin(), out.last_lines.begin() + out.count, *lone) -
                                    out.last_lines.begin());
  file.consume(static_cast<std::size_t>((kept < out.count ? starts[kept] : end) - from));
  out.count = kept;
}

}  // namespace lakereport
