#include "core/check/check.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/text_bytes.h"
#include "core/check/check_fast.h"
#include "core/check/check_findings.h"
#include "core/check/check_line_feeds.h"
#include "core/check/check_rules.h"
#include "core/check/check_scan.h"
#include "core/numbers/number_tokens.h"
#include "core/system/lakereport.h"

namespace lakereport {

namespace {

// Findings of "lake.dat" held at most before the blocks ahead are counted.
constexpr std::size_t kMostWaiting = std::size_t{1} << 14;

std::string count_text(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The window that the list is loaded into for checking: it keeps the count
// of items and what was shown.
class ListWindow : public Window {
 public:
  struct Shown {
    std::string text;
    long line;
    bool notice;  // a message after which the handler went on
  };
  long items = 0;
  std::vector<Shown> shown;

  int combo_item_index() override { return -1; }
  void append_combo_item(const std::string&) override { ++items; }
  void set_caption(Caption, const std::string&) override {}
  void show_label5() override {}
  std::optional<std::string> execute_save_dialog() override { return std::nullopt; }
  void show_message(const std::string& text, const FilePlace& place, MessageKind kind) override {
    shown.push_back({text, place.line, kind == MessageKind::kNotice});
  }
  void show_error_report(const std::string& text, const FilePlace& place) override {
    shown.push_back({text, place.line, false});
  }
};

// Checks "lakes.lst" as the window loads it at start-up. The count of
// names, or nothing when the list cannot be opened.
std::optional<long> check_lake_list(const DataFolder& folder, int lake, FileFindings& out) {
  std::unique_ptr<ByteSource> source;
  const int code = folder.open(kLakesFile, source);
  if (code != kOk) {
    out.error(0, "cannot be opened: " + error_text(code));
    return std::nullopt;
  }
  source->close();
  source.reset();

  WorkingData data;
  Environment environment;
  environment.folder = std::shared_ptr<const DataFolder>(std::shared_ptr<void>(), &folder);  // not owned
  ListWindow window;
  run_guarded(window, [&] { FormCreate(data, environment, window); });
  // A warning about another lake's line does not concern the lake asked for.
  auto concerns = [&](long line) { return lake == 0 || line == lake; };
  for (const auto& shown : window.shown) {
    if (!shown.notice)
      out.error(shown.line, shown.text);
    else if (concerns(shown.line))
      out.warning(shown.line, shown.text);
  }
  TextReader file;
  if (file.open(folder, kLakesFile)) {
    for (long n = 1; n <= window.items && n <= (lake == 0 ? window.items : lake); ++n) {
      if (file.read_line(kMaxNameLength + 1).size() > kMaxNameLength && concerns(n))
        out.warning(n, "the name is longer than " + std::to_string(kMaxNameLength) + " bytes: only its first " +
                           std::to_string(kMaxNameLength) + " are read");
    }
    file.take_result();
    file.close();
  }
  // A LF alone merges the names behind it into its line: an error where a
  // lake asked for is lost so.
  for (const LoneLineFeed& lone : lone_line_feeds(folder, kLakesFile)) {
    if (lake != 0 && lone.line > lake) break;
    const bool merges = lone.goes_on != LoneLineFeed::kNone;
    out.add(lone.line, merges && lake > window.items ? Severity::kError : Severity::kWarning,
            lone_line_feed_text(merges ? LineFeedHides::kText : LineFeedHides::kNothing));
  }
  if (lake > window.items)
    out.error(0, "there is no lake " + std::to_string(lake) + ": the list holds " +
                     count_text(window.items, "lake", "lakes"));
  return window.items;
}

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

// The warning of a row spread over `lines` lines.
std::string_view spread_text(long lines) {
  static thread_local long last = 0;
  static thread_local std::string text;
  if (lines != last) text = "the row is spread over " + count_text(last = lines, "line", "lines");
  return text;
}

// Whether a Ctrl-Z lies at `offset` of the file that `lines` reads, where
// the reading found the end of the file.
bool ctrl_z_at(LineIndex& lines, std::uint64_t offset) {
  char c = 0;
  return lines.read_at(&c, 1, offset) == 1 && c == kCtrlZ;
}

// Checks the block of lake `lake` (of block `lake`, when the list does not
// name it) from the reading position, behind its marker on line `marker`.
// False when reading the file failed, with `row` telling where and how.
// `last_line` is set to the last line that the create command reads (0
// when it reads to the end).
bool check_block(TextReader& file, LineIndex& lines, long lake, bool listed, long marker, FileFindings& out,
                 LineFeedJudge& lone, ScannedRow& row, long& last_line) {
  last_line = 0;
  const std::string block = (listed ? "the block of lake " : "block ") + std::to_string(lake);
  BlockRules rules;
  struct RowWarnings : BlockRules::Warnings {
    FileFindings& out;
    explicit RowWarnings(FileFindings& findings) : out(findings) {}
    void warn(long line, std::string_view text) override { out.warning(line, text); }
  } warnings(out);
  ScannedRows usual;
  auto report_fault = [&] { out.error(row.fault_line, fault_text(row)); };
  const std::string no_end_row = block + " ends without an end row (a row whose level is negative): ";
  for (;;) {
    // Most rows are checked mostly by their bytes, or read many at once.
    check_common_rows(file, line_of(file, lines, file.offset()), rules, warnings);
    scan_usual_rows(file, lines, usual);
    if (usual.own_lines) {
      rules.check_lines(usual.rows.data(), usual.count, usual.first_line, warnings);
    } else {
      for (std::size_t i = 0; i < usual.count; ++i) {
        if (usual.last_lines[i] > usual.lines[i])
          out.warning(usual.lines[i], spread_text(usual.last_lines[i] - usual.lines[i] + 1));
        rules.check(usual.rows[i], usual.lines[i], warnings);
      }
    }
    if (usual.count == usual.kMost) continue;
    switch (scan_row(file, lines, row)) {
      case RowStop::kReadFailure:
        return false;
      case RowStop::kEndOfFile:
        // A Ctrl-Z is named on its line, where the create command's message
        // points: rows may follow it that are never read.
        if (ctrl_z_at(lines, file.offset()))
          out.error(line_of(file, lines, file.offset()), no_end_row + "a Ctrl-Z ends the file first");
        else
          out.add_first(marker, Severity::kError, no_end_row + "the file ends first");
        return true;
      case RowStop::kMarker: {
        const long next_marker = line_of(file, lines, file.offset());
        last_line = next_marker - 1;
        if (row.fault != RowFault::kNone) report_fault();
        // An end row whose volume or area does not read has that error alone.
        if (row.items > 0 && ends_block(row) && row.fault != RowFault::kNone) return true;
        if (row.items > 0 && row.fault == RowFault::kNone && row.row.level < 0)
          out.error(next_marker, std::string("the end row on line ") + std::to_string(row.line) + " lacks its " +
                                     (row.items == 1 ? "volume and area" : "area") +
                                     ": the block marker comes first: Invalid numeric input");
        else
          out.add_first(marker, Severity::kError,
                        no_end_row + "the block marker on line " + std::to_string(next_marker) + " comes first");
        return true;
      }
      case RowStop::kRow:
        break;
    }
    if (row.last_line > row.line) out.warning(row.line, spread_text(row.last_line - row.line + 1));
    if (row.fault != RowFault::kNone) report_fault();
    lone.skipped(row.rest_line, ends_block(row) ? LoneLineFeed::kNone : row.rest, lines.bare_line_feeds());
    if (ends_block(row)) {
      last_line = row.last_line;
      return true;
    }
    if (row.fault != RowFault::kNone) continue;
    rules.check(row.row, row.line, warnings);
  }
}

// The lakes of the list (of `names`, or lake `lake` alone) that have no
// block among the `blocks` of "lake.dat", each an error at its line.
void report_missing_blocks(FileFindings& list, int lake, long names, long blocks) {
  const long first = lake == 0 ? blocks + 1 : std::max<long>(lake, blocks + 1);
  const long last = lake == 0 ? names : std::min<long>(lake, names);
  for (long n = first; n <= last; ++n)
    list.error(n, "lake " + std::to_string(n) + " has no block in \"lake.dat\", which holds " +
                      count_text(blocks, "block marker", "block markers"));
}

// The block markers of "lake.dat" from `offset` (where a line begins) to
// its end, read apart from the checking; nothing when that reading fails.
std::optional<long> markers_from(const DataFolder& folder, std::uint64_t offset) {
  TextReader ahead;
  if (!ahead.open(folder, kDatabaseFile)) return std::nullopt;
  ahead.seek(offset);
  long markers = 0;
  while (ahead.skip_to_marker()) ++markers;
  if (ahead.failing()) return std::nullopt;
  try {
    ahead.close();
  } catch (const IoError&) {
    return std::nullopt;
  }
  return markers;
}

// Checks the blocks of "lake.dat" (all of them, or that of `lake`) in one
// reading of the file; `names` is the length of the list, whose findings
// `list` holds. The findings of "lake.dat" wait behind those of the list,
// which are complete only once the blocks are counted; when many pile up,
// the markers still ahead are counted in a reading of their own and the
// findings are passed on from then on, block by block. The count of block
// markers, or nothing when the file cannot be opened or read: then its
// only finding is that error.
std::optional<long> check_blocks(const DataFolder& folder, int lake, std::optional<long> names, FileFindings& list,
                                 FileFindings& out) {
  std::unique_ptr<ByteSource> source;
  const int code = folder.open(kDatabaseFile, source);
  if (code != kOk) {
    out.error(0, "cannot be opened: " + error_text(code));
    return std::nullopt;
  }
  auto index = std::make_unique<LineIndex>(std::move(source));
  LineIndex& lines = *index;
  TextReader file;
  file.open(std::move(index), kDatabaseFile);
  const std::vector<long>& bare = lines.bare_line_feeds();
  LineFeedJudge lone(folder, kDatabaseFile, lake);
  bool passing = false;  // the list's findings are complete and passed on
  // A failure to read ends the check of the file with that error alone.
  auto read_failure = [&](long line, int failure) {
    if (!passing) out.discard();
    out.error(line, "cannot be read: " + error_text(failure));
    return std::nullopt;
  };
  long blocks = 0;
  long last_read = 0;
  bool read_lake = false;  // a block has been checked
  for (;;) {
    const bool found = file.skip_to_marker();
    if (file.failing()) {
      const long line = file.failure_place().line;
      return read_failure(line, file.take_result());
    }
    if (!found) break;
    ++blocks;
    // The create command of a lake chosen reads no further than its
    // block; the rest of the file is only passed for its markers.
    if (lake != 0 && blocks != lake) continue;
    const long marker = lines.line_ending_at(file.offset());
    const bool listed = !names || blocks <= *names;
    if (!listed)
      out.warning(marker, "block " + std::to_string(blocks) + " is beyond the " +
                              count_text(*names, "lake", "lakes") + " of \"lakes.lst\"");
    ScannedRow row;
    const long errors = out.errors();
    if (!check_block(file, lines, blocks, listed, marker, out, lone, row, last_read))
      return read_failure(row.fault_line, row.read_code);
    lone.judge(bare, last_read, marker, out.errors() > errors, listed, out);
    read_lake = true;
    if (!passing && out.held() >= kMostWaiting) {
      if (const std::optional<long> ahead = markers_from(folder, file.offset())) {
        if (names) report_missing_blocks(list, lake, *names, blocks + *ahead);
        lone.settle(names && *names > blocks + *ahead, out);
        list.flush();
        passing = true;
      }
    }
    if (passing) out.flush();
  }
  // The rest of the file: free text behind the last block, or all of it
  // for a lake chosen that has no block, whose create command fails.
  if (lake == 0 || !read_lake) lone.judge(bare, 0, 0, lake != 0, false, out);
  lone.settle(names && *names > blocks, out);
  file.take_result();
  file.close();
  if (!passing && names) report_missing_blocks(list, lake, *names, blocks);
  return blocks;
}

}  // namespace

CheckSummary check_lake_files(const DataFolder& folder, int lake, FindingSink& sink) {
  CheckSummary summary;
  FileFindings list(kLakesFile, sink, summary);
  FileFindings database(kDatabaseFile, sink, summary);
  const std::optional<long> names = check_lake_list(folder, lake, list);
  const std::optional<long> blocks =
      lake == 0 || !names || lake <= *names ? check_blocks(folder, lake, names, list, database) : std::nullopt;
  list.flush();
  database.flush();
  summary.lakes = lake != 0 ? 1 : names ? *names : blocks ? *blocks : 0;
  return summary;
}

}  // namespace lakereport
