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
    const long line = line_of(file, lines, at);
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
        return RowStop::kReadFailure;
      }
    } else if (!overflow) {
      ++row.items;
      continue;
    }
    // An overflow is raised at once, before the row's check raises an
    // earlier token that did not convert.
    if (row.fault == RowFault::kNone || (overflow && row.fault == RowFault::kInvalid)) {
      row.fault = overflow ? RowFault::kOverflow : RowFault::kInvalid;
      row.fault_item = item;
      row.fault_token = std::move(token);
      row.fault_line = line;
    }
    ++row.items;
  }
  row.rest = file.offset();
  row.rest_line = line_of(file, lines, row.rest);
  file.skip_line();
  if (file.failing()) return read_failure(file, row);
  return RowStop::kRow;
}

std::size_t scan_usual_rows(TextReader& file, const LineIndex& lines, Row* out, std::size_t capacity) {
  std::array<std::uint64_t, 256> starts;
  capacity = std::min(capacity, starts.size());
  std::uint64_t from = file.offset();
  long first_line = line_of(file, lines, from);
  // The first row alone first: where it does not lie on a line of its own
  // (rows spread over lines, one after another), no more are read only to
  // be given back.
  if (capacity == 0 || file.read_usual_rows(out, 1) == 0) return 0;
  if (line_of(file, lines, file.offset()) != first_line + 1) {
    file.unread_to(from);
    return 0;
  }
  if (capacity == 1) return 1;
  ++out;
  --capacity;
  from = file.offset();
  ++first_line;
  std::size_t got = file.read_usual_rows(out, capacity);
  // Mostly each row ends its line and the rows hold as many CRs as they are
  // many: then row i begins on line first_line + i.
  if (got == 0 || line_of(file, lines, file.offset()) == first_line + static_cast<long>(got)) return 1 + got;
  // Where a row does not, the row before it spread over lines or blank
  // lines lie between them: both are given back, with those behind them.
  // The last row must end with its line.
  // The bytes read since `from` are still buffered: the reading goes back.
  file.unread_to(from);
  got = file.read_usual_rows(out, capacity, starts.data());
  std::size_t n = 0;
  while (n < got && line_of(file, lines, starts[n]) == first_line + static_cast<long>(n)) ++n;
  if (n > 0 && (n < got || line_of(file, lines, file.offset()) != first_line + static_cast<long>(n))) --n;
  if (n < got) file.unread_to(n == 0 ? from : starts[n]);
  return 1 + n;
}

}  // namespace lakereport
