#include "core/check/check_block.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/base/text_bytes.h"
#include "core/check/check_decimals.h"
#include "core/check/check_scan.h"
#include "core/numbers/number_tokens.h"
#include "core/row_rules/check_rules.h"

namespace lakereport {

namespace {

// The error of a row whose number does not convert or is out of range.
std::string fault_text(const ScannedRow& row) {
  static constexpr const char* kItems[] = {"level", "volume", "area"};
  const std::string token = "\"" + row.fault_token + "\"";
  const std::string item = std::string(row.fault_item == 2 ? "an " : "a ") + kItems[row.fault_item];
  if (row.fault == RowFault::kOverflow)
    return token + " is out of the range of " + item + ": Floating point overflow";
  const bool out_of_range = row.fault_item == 0 && integer_token_error(row.fault_token) == TokenError::kOutOfRange;
  if (out_of_range)
    return token + " is out of the range of a level (" +
           (row.fault_token.starts_with('$') ? "32 bits" : "-2147483648 to 2147483647") + "): Invalid numeric input";
  return token + " is not " + item + ": Invalid numeric input";
}

// Whether the row read ends the block: its level is negative, or its level
// does not convert and is written with a minus sign in front of a digit (a
// negative level too big for 32 bits, say). The create command stops at it
// either way: with its error, when one of its numbers does not read.
bool ends_block(const ScannedRow& row) {
  if (row.fault == RowFault::kNone || row.fault_item != 0) return row.row.level < 0;
  const std::string& token = row.fault_token;
  return token.size() >= 2 && token[0] == '-' && token[1] >= '0' && token[1] <= '9';
}

// The findings of a block's rows, as findings of the file.
class BlockFindings : public RowFindings {
 public:
  explicit BlockFindings(FileFindings& out) : out_(out) {}
  void warn(long line, std::string_view text) override { out_.warning(line, text); }
  void spread(long line, long last_line) override { out_.warning(line, spread_text(last_line - line + 1)); }
  void warn_rows(long line, long rows, bool rising, bool volume, bool area) override {
    rows_alike(line, rows, 1, 0, rising, volume, area);
  }
  // Runs of many rows of the same code go as rows alike, the rows between
  // them as rows of codes. Such a run fills at least one of the words of 8
  // codes from the first: the others are passed over a word at a time.
  void warn_moves(long line, long rows, bool rising, const std::uint8_t* codes) override {
    const std::string_view texts[2] = {BlockRules::against_text(rising, true), BlockRules::against_text(rising, false)};
    long from = 0;  // the first row not yet added
    for (long w = 0; w + 8 <= rows; w += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, codes + w, 8);
      if (word != (word & 0xFF) * 0x0101010101010101U) continue;
      const std::uint8_t code = codes[w];
      long begin = w, end = w + 8;
      while (begin > from && codes[begin - 1] == code) --begin;
      while (end < rows && codes[end] == code) ++end;
      if (end - begin >= kManyAlike) {
        out_.add_row_codes(line + from, begin - from, Severity::kWarning, texts, codes + from);
        if (code != 0) warn_rows(line + begin, end - begin, rising, (code & 1U) != 0, (code & 2U) != 0);
        from = end;
      }
      w = (end + 7) / 8 * 8 - 8;
    }
    out_.add_row_codes(line + from, rows - from, Severity::kWarning, texts, codes + from);
  }
  void rows_alike(long line, long rows, long step, long spread, bool rising, bool volume, bool area) override {
    std::string_view texts[3];
    std::size_t n = 0;
    if (spread > 0) texts[n++] = spread_text(spread + 1);
    if (volume) texts[n++] = BlockRules::against_text(rising, true);
    if (area) texts[n++] = BlockRules::against_text(rising, false);
    if (n > FileFindings::kMostAlike) {
      RowFindings::rows_alike(line, rows, step, spread, rising, volume, area);
      return;
    }
    out_.add_rows(line, rows, step, Severity::kWarning, texts, n);
  }

 private:
  // The warning of a row over `lines` lines.
  const std::string& spread_text(long lines) {
    if (lines != spread_lines_) {
      spread_lines_ = lines;
      spread_text_ = "the row is spread over " + count_text(spread_lines_, "line", "lines");
    }
    return spread_text_;
  }

  static constexpr long kManyAlike = 16;
  FileFindings& out_;
  long spread_lines_ = 0;
  std::string spread_text_;  // the warning of a row over spread_lines_ lines
};

// The check of one block: its rows, checked by their bytes or read many at
// once where they take the usual forms and step by step where they do not,
// up to the row or marker that ends the block.
class BlockCheck {
 public:
  BlockCheck(const DatabaseReading& reading, const BlockPlace& block)
      : file_(reading.file),
        lines_(reading.lines),
        out_(reading.out),
        lone_(reading.lone),
        marker_(block.marker),
        no_end_row_((block.listed ? "the block of lake " : "block ") + std::to_string(block.number) +
                    " ends without an end row (a row whose level is negative): "),
        findings_(reading.out) {}

  BlockChecked run() {
    for (;;) {
      if (check_usual_rows()) continue;
      switch (scan_row(file_, lines_, row_)) {
        case RowStop::kReadFailure:
          return {0, row_.read_code, row_.fault_line};
        case RowStop::kEndOfFile:
          file_ends();
          return {};
        case RowStop::kMarker:
          return marker_comes();
        case RowStop::kRow:
          if (check_row()) return {row_.last_line};
          break;
      }
    }
  }

 private:
  // Checks the rows in front that are checked by their written decimals,
  // then those read many at once. True when a whole batch was read, so that
  // more such rows may follow.
  bool check_usual_rows() {
    if (wait_ > 0) {
      --wait_;
      scan_usual_rows(file_, lines_, usual_);
    } else {
      // Rows that hardly compare with the row in front by their bytes are
      // left to the reading of many rows at once for twice as many batches
      // each time (up to kLongestWait) before the comparing is tried again.
      const std::size_t compared = check_decimal_rows(file_, lines_, rules_, findings_);
      scan_usual_rows(file_, lines_, usual_);
      waited_ = compared < kManyCompared && usual_.count == usual_.kMost ? std::min(2 * waited_ + 1, kLongestWait) : 0;
      wait_ = waited_;
    }
    if (usual_.own_lines) {
      rules_.check_lines(usual_.rows.data(), usual_.count, usual_.first_line, findings_);
    } else {
      for (std::size_t i = 0; i < usual_.count; ++i) {
        warn_spread(usual_.lines[i], usual_.last_lines[i]);
        rules_.check(usual_.rows[i], usual_.lines[i], findings_);
      }
    }
    return usual_.count == usual_.kMost;
  }

  // The row read step by step: its warnings and errors. True when it ends
  // the block.
  bool check_row() {
    warn_spread(row_.line, row_.last_line);
    if (row_.fault != RowFault::kNone) report_fault();
    const bool ends = ends_block(row_);
    lone_.skipped(row_.rest_line, ends ? LoneLineFeed::kNone : row_.rest, lines_.bare_line_feeds());
    if (!ends && row_.fault == RowFault::kNone) rules_.check(row_.row, row_.line, findings_);
    return ends;
  }

  // The file ends before an end row. A Ctrl-Z is named on its line, where
  // the create command's message points: rows may follow it that are never
  // read.
  void file_ends() {
    if (file_.at_ctrl_z())
      out_.error(line_of(file_, lines_, file_.offset()), no_end_row_ + "a Ctrl-Z ends the file first");
    else
      out_.add_first(marker_, Severity::kError, no_end_row_ + "the file ends first");
  }

  // The next block marker comes before the end row, or before one of the
  // numbers of the row read.
  BlockChecked marker_comes() {
    const long next_marker = line_of(file_, lines_, file_.offset());
    if (row_.fault != RowFault::kNone) report_fault();
    // An end row whose volume or area does not read has that error alone.
    if (row_.items > 0 && ends_block(row_) && row_.fault != RowFault::kNone) return {next_marker - 1};
    if (row_.items > 0 && row_.fault == RowFault::kNone && row_.row.level < 0)
      out_.error(next_marker, "the end row on line " + std::to_string(row_.line) + " lacks its " +
                                  (row_.items == 1 ? "volume and area" : "area") +
                                  ": the block marker comes first: Invalid numeric input");
    else
      out_.add_first(marker_, Severity::kError,
                     no_end_row_ + "the block marker on line " + std::to_string(next_marker) + " comes first");
    return {next_marker - 1};
  }

  void report_fault() { out_.error(row_.fault_line, fault_text(row_)); }

  // A row whose numbers lie on lines `line` to `last_line`, more than one.
  void warn_spread(long line, long last_line) {
    if (last_line > line) findings_.spread(line, last_line);
  }

  static constexpr std::size_t kManyCompared = 8;
  static constexpr int kLongestWait = 15;
  TextReader& file_;
  const LineIndex& lines_;
  FileFindings& out_;
  LineFeedJudge& lone_;
  const long marker_;
  const std::string no_end_row_;  // the opening of the error of a block without an end row
  BlockRules rules_;
  BlockFindings findings_;
  ScannedRows usual_;
  ScannedRow row_;  // the row read last step by step
  int wait_ = 0;     // the batches still to read before the comparing by bytes
  int waited_ = 0;   // the batches waited last
};

}  // namespace

std::string count_text(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

BlockChecked check_block(const DatabaseReading& reading, const BlockPlace& block) {
  return BlockCheck(reading, block).run();
}

}  // namespace lakereport
