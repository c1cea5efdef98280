#include "core/check_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "core/number_tokens.h"
#include "core/text_bytes.h"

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

struct LineEnds {
  long carriage_returns = 0;
  bool bare_line_feed = false;
};

// The CRs of p[0, n), and whether a LF stands there that does not follow a
// CR (`before` is the byte in front of p[0]). Counted in lanes of 8 bits,
// which the compiler turns into vector instructions.
LineEnds scan_line_ends(const char* p, std::size_t n, char before) {
  LineEnds ends;
  if (n == 0) return ends;
  unsigned char bare = p[0] == kLF && before != kCR;
  ends.carriage_returns = p[0] == kCR;
  for (std::size_t from = 1; from < n;) {
    const std::size_t to = from + std::min<std::size_t>(255, n - from);  // an 8-bit count does not overflow
    unsigned char crs = 0;
    for (std::size_t i = from; i < to; ++i) {
      crs = static_cast<unsigned char>(crs + (p[i] == kCR));
      bare = static_cast<unsigned char>(bare | ((p[i] == kLF) & (p[i - 1] != kCR)));
    }
    ends.carriage_returns += crs;
    from = to;
  }
  ends.bare_line_feed = bare != 0;
  return ends;
}

}  // namespace

bool marker_ends(TextReader& file, std::vector<std::uint64_t>& ends) {
  for (;;) {
    const bool found = file.skip_to_marker();
    if (file.failing()) return false;
    if (!found) return true;
    ends.push_back(file.offset());
  }
}

LineScan scan_lines(const DataFolder& folder, const std::string& name, const std::vector<std::uint64_t>& line_ends) {
  LineScan scan;
  std::unique_ptr<ByteSource> source;
  if (folder.open(name, source) != kOk) return scan;
  std::string block(std::size_t{1} << 16, '\0');
  // The two bytes in front of the block, the last one last.
  char behind[2] = {'\0', '\0'};
  long line = 1;
  std::uint64_t base = 0;  // the file offset of block[0]
  std::size_t next_end = 0;
  for (;;) {
    const long got = source->read_at(block.data(), block.size(), base);
    if (got <= 0) break;
    auto n = static_cast<std::size_t>(got);
    // A Ctrl-Z ends the file.
    const void* eof = std::memchr(block.data(), kCtrlZ, n);
    if (eof != nullptr) n = static_cast<std::size_t>(static_cast<const char*>(eof) - block.data());
    auto byte_at = [&](std::size_t i, std::size_t back) {  // the byte `back` in front of block[i]
      return i >= back ? block[i - back] : behind[2 - (back - i)];
    };
    // Counts the lines of block[from, to).
    auto count = [&](std::size_t from, std::size_t to) {
      // Mostly every LF follows a CR: one quick pass tells.
      const LineEnds ends = scan_line_ends(block.data() + from, to - from, byte_at(from, 1));
      if (!ends.bare_line_feed) {
        line += ends.carriage_returns;
        return;
      }
      for (std::size_t i = from; i < to; ++i) {
        if (block[i] == kCR) ++line;
        const bool bare = block[i] == kLF && byte_at(i, 1) != kCR;
        if (bare && (scan.bare_line_feeds.empty() || scan.bare_line_feeds.back() != line))
          scan.bare_line_feeds.push_back(line);
      }
    };
    std::size_t counted = 0;
    for (; next_end < line_ends.size() && line_ends[next_end] <= base + n; ++next_end) {
      const auto end = static_cast<std::size_t>(line_ends[next_end] - base);
      count(counted, end);
      counted = end;
      // A line that ends with a CR (and a LF behind it) is the one before.
      const char last = byte_at(end, 1);
      const bool cr = last == kCR || (last == kLF && byte_at(end, 2) == kCR);
      scan.lines_ending_at.push_back(cr ? line - 1 : line);
    }
    count(counted, n);
    for (std::size_t back = 2; back >= 1; --back) behind[2 - back] = byte_at(n, back);
    base += n;
    if (eof != nullptr) break;
  }
  source->close();
  scan.lines_ending_at.resize(line_ends.size(), line);
  return scan;
}

RowStop scan_row(TextReader& file, long marker_line, ScannedRow& row) {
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
    const long line = file.line();
    if (line == marker_line) return RowStop::kMarker;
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
  file.skip_line();
  if (file.failing()) return read_failure(file, row);
  return RowStop::kRow;
}

std::size_t scan_usual_rows(TextReader& file, Row* out, std::size_t capacity) {
  std::array<std::uint64_t, 256> starts;
  capacity = std::min(capacity, starts.size());
  const std::uint64_t from = file.offset();
  const long first_line = file.line();
  std::size_t got = file.read_usual_rows(out, capacity);
  // Mostly each row ends its line and the rows hold as many CRs as they are
  // many: then row i begins on line first_line + i.
  if (got == 0 || file.line() == first_line + static_cast<long>(got)) return got;
  // Where a row does not, the row before it spread over lines or blank
  // lines lie between them: both are given back, with those behind them.
  // The last row must end with its line.
  // The bytes read since `from` are still buffered: the reading goes back.
  file.unread_to(from);
  got = file.read_usual_rows(out, capacity, starts.data());
  std::size_t n = 0;
  while (n < got && file.line_at(starts[n]) == first_line + static_cast<long>(n)) ++n;
  if (n > 0 && (n < got || file.line() != first_line + static_cast<long>(n))) --n;
  if (n < got) file.unread_to(n == 0 ? from : starts[n]);
  return n;
}

}  // namespace lakereport
