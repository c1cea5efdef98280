#include "core/check/check.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/check/check_block.h"
#include "core/check/check_findings.h"
#include "core/check/check_line_feeds.h"
#include "core/system/lakereport.h"

namespace lakereport {

namespace {

// Findings of "lake.dat" held at most before the blocks ahead are counted.
constexpr std::size_t kMostWaiting = std::size_t{1} << 14;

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
// findings are passed on from then on, block by block.
class DatabaseCheck {
 public:
  DatabaseCheck(const DataFolder& folder, int lake, std::optional<long> names, FileFindings& list, FileFindings& out)
      : folder_(folder), lake_(lake), names_(names), list_(list), out_(out), lone_(folder, kDatabaseFile, lake) {}

  // The count of block markers, or nothing when the file cannot be opened
  // or read: then its only finding is that error.
  std::optional<long> run() {
    std::unique_ptr<ByteSource> source;
    const int code = folder_.open(kDatabaseFile, source);
    if (code != kOk) {
      out_.error(0, "cannot be opened: " + error_text(code));
      return std::nullopt;
    }
    file_.open(std::move(source), kDatabaseFile);
    file_.scan_lines();
    const LineIndex& lines = file_.lines();
    for (;;) {
      const bool found = file_.skip_to_marker();
      if (file_.failing()) {
        const long line = file_.failure_place().line;
        return read_failure(line, file_.take_result());
      }
      if (!found) break;
      ++blocks_;
      // The create command of a lake chosen reads no further than its
      // block; the rest of the file is only passed for its markers.
      if (lake_ != 0 && blocks_ != lake_) continue;
      const BlockChecked end = check_next_block(lines);
      if (end.failure != kOk) return read_failure(end.failure_line, end.failure);
      if (!passing_ && out_.held() >= kMostWaiting) pass_on_from_now();
      if (passing_) out_.flush();
    }
    finish(lines);
    return blocks_;
  }

 private:
  // Checks the block whose marker the reading has just passed, and judges
  // the lines ending in LF alone up to its end.
  BlockChecked check_next_block(const LineIndex& lines) {
    const BlockPlace block{blocks_, !names_ || blocks_ <= *names_, lines.line_ending_at(file_.offset())};
    if (!block.listed)
      out_.warning(block.marker, "block " + std::to_string(blocks_) + " is beyond the " +
                                     count_text(*names_, "lake", "lakes") + " of \"lakes.lst\"");
    const long errors = out_.errors();
    const BlockChecked end = check_block({file_, lines, out_, lone_}, block);
    if (end.failure != kOk) return end;
    lone_.judge(lines.bare_line_feeds(), end.last_line, block.marker, out_.errors() > errors, block.listed, out_);
    read_lake_ = true;
    return end;
  }

  // Counts the markers still ahead, so that the list's findings are
  // complete, and passes them on; those of "lake.dat" follow block by block.
  void pass_on_from_now() {
    const std::optional<long> ahead = markers_from(folder_, file_.offset());
    if (!ahead) return;
    if (names_) report_missing_blocks(list_, lake_, *names_, blocks_ + *ahead);
    lone_.settle(names_ && *names_ > blocks_ + *ahead, out_);
    list_.flush();
    passing_ = true;
  }

  // The rest of the file: free text behind the last block, or all of it
  // for a lake chosen that has no block, whose create command fails.
  void finish(const LineIndex& lines) {
    if (lake_ == 0 || !read_lake_) lone_.judge(lines.bare_line_feeds(), 0, 0, lake_ != 0, false, out_);
    lone_.settle(names_ && *names_ > blocks_, out_);
    file_.take_result();
    file_.close();
    if (!passing_ && names_) report_missing_blocks(list_, lake_, *names_, blocks_);
  }

  // A failure to read ends the check of the file with that error alone.
  std::optional<long> read_failure(long line, int failure) {
    if (!passing_) out_.discard();
    out_.error(line, "cannot be read: " + error_text(failure));
    return std::nullopt;
  }

  const DataFolder& folder_;
  const int lake_;
  const std::optional<long> names_;
  FileFindings& list_;
  FileFindings& out_;
  TextReader file_;
  LineFeedJudge lone_;
  long blocks_ = 0;         // the block markers passed
  bool read_lake_ = false;  // a block has been checked
  bool passing_ = false;    // the list's findings are complete and passed on
};

}  // namespace

CheckSummary check_lake_files(const DataFolder& folder, int lake, FindingSink& sink) {
  CheckSummary summary;
  FileFindings list(kLakesFile, sink, summary);
  FileFindings database(kDatabaseFile, sink, summary);
  const std::optional<long> names = check_lake_list(folder, lake, list);
  const std::optional<long> blocks =
      lake == 0 || !names || lake <= *names ? DatabaseCheck(folder, lake, names, list, database).run() : std::nullopt;
  list.flush();
  database.flush();
  summary.lakes = lake != 0 ? 1 : names ? *names : blocks ? *blocks : 0;
  return summary;
}

}  // namespace lakereport
