#include "core/check/check_line_feeds.h"

#include <algorithm>
#include <utility>

#include "core/check/check_findings.h"

namespace lakereport {

std::string_view lone_line_feed_text(LineFeedHides hides) {
  switch (hides) {
    case LineFeedHides::kText:
      return "a line ends in LF alone, so what follows it is taken for the rest of the line: lines must end in CR LF";
    case LineFeedHides::kMarker:
      return "a line ends in LF alone, so the block marker behind it is not read as one: lines must end in CR LF";
    case LineFeedHides::kNothing:
      break;
  }
  return "a line ends in LF alone: lines must end in CR LF";
}

LineFeedJudge::LineFeedJudge(const DataFolder& folder, std::string name, int lake)
    : folder_(folder), name_(std::move(name)), lake_(lake) {}

const LoneLineFeed* LineFeedJudge::fact_of(long line) {
  // The file is read for them once a line that ends in LF alone is met.
  if (!read_) {
    facts_ = lone_line_feeds(folder_, name_);
    read_ = true;
  }
  while (fact_next_ < facts_.size() && facts_[fact_next_].line < line) ++fact_next_;
  return fact_next_ < facts_.size() && facts_[fact_next_].line == line ? &facts_[fact_next_] : nullptr;
}

void LineFeedJudge::skipped(long line, std::uint64_t offset, const std::vector<long>& lone) {
  if (lone.empty() || !std::binary_search(lone.begin(), lone.end(), line)) return;
  if (skips_.empty() || skips_.back().first != line) skips_.emplace_back(line, offset);
}

// Where the reading of the block begun on line `marker` skips the rest of
// `line`: behind the marker's asterisks on its own line, where a row read
// step by step said, else behind the line's third token (a row read by its
// bytes lies on a line of its own; a line holding a row's first numbers only
// has fewer).
std::uint64_t LineFeedJudge::skip_of(const LoneLineFeed& fact, long marker) const {
  if (fact.line == marker) return 0;
  const auto at = std::lower_bound(skips_.begin(), skips_.end(), fact.line,
                                   [](const std::pair<long, std::uint64_t>& s, long line) { return s.first < line; });
  return at != skips_.end() && at->first == fact.line ? at->second : fact.third_token_end;
}

void LineFeedJudge::judge(const std::vector<long>& lone, long last, long marker, bool failed, bool listed,
                          FileFindings& out) {
  for (; lone_next_ < lone.size() && (last == 0 || lone[lone_next_] <= last); ++lone_next_) {
    const long line = lone[lone_next_];
    const LoneLineFeed* fact = fact_of(line);
    const bool in_block = marker != 0 && line >= marker;
    LineFeedHides hides = LineFeedHides::kNothing;
    bool error = false;
    if (fact != nullptr && fact->hides_marker) {
      hides = LineFeedHides::kMarker;
      // With a lake chosen, its reading passes every marker up to its block.
      error = lake_ != 0 ? failed : (in_block && failed) || (settled_ && lakes_without_block_);
      if (lake_ == 0 && !error && !settled_) {
        held_markers_.push_back(line);
        continue;
      }
    } else if (fact != nullptr && in_block) {
      if (fact->hides_text_from(skip_of(*fact, marker))) {
        hides = LineFeedHides::kText;
        error = failed;
      }
    }
    out.add(line, error ? Severity::kError : Severity::kWarning, lone_line_feed_text(hides));
  }
  if (lake_ == 0 && listed && failed && marker != 0) last_failed_marker_ = marker;
  skips_.clear();
}

void LineFeedJudge::settle(bool lakes_without_block, FileFindings& out) {
  for (const long line : held_markers_) {
    const bool error = lakes_without_block || line < last_failed_marker_;
    out.add(line, error ? Severity::kError : Severity::kWarning, lone_line_feed_text(LineFeedHides::kMarker));
  }
  held_markers_.clear();
  settled_ = true;
  lakes_without_block_ = lakes_without_block;
}

}  // namespace lakereport
