// Lines that end in LF alone, as the checker judges them. The create
// command takes only a CR for a line end, so a LF alone changes what it
// reads only where it hides something: a block marker behind it is no
// marker, and what follows it is taken for the rest of its line, which the
// reading skips behind a row's third number or a marker's four asterisks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/byte_source.h"
#include "core/text/lone_line_feeds.h"

namespace lakereport {

/// What a line that ends in LF alone hides from a create command that reads it.
enum class LineFeedHides { kNothing, kText, kMarker };

/// The text of the finding of such a line.
std::string_view lone_line_feed_text(LineFeedHides hides);

class FileFindings;

/// Judges the lines of "lake.dat" that end in LF alone while its blocks are
/// checked, for one lake (`lake` N) or every lake (0). Such a line is an
/// error where it hides something from a create command that ends with an
/// error: text of a block's rows from that block's lake, a block marker
/// from every lake whose reading passes it; a warning everywhere else.
class LineFeedJudge {
 public:
  LineFeedJudge(const DataFolder& folder, std::string name, int lake);

  /// The rest of line `line` is skipped from `offset` on behind a row read
  /// step by step (LoneLineFeed::kNone behind an end row: nothing the block
  /// needs lies there). Kept for the lines of `lone` (the lines known to
  /// end in LF alone) only.
  void skipped(long line, std::uint64_t offset, const std::vector<long>& lone);

  /// Judges the lines of `lone` not judged yet, up to line `last` (0: all),
  /// into `out`. The block just checked begins at line `marker` (0: none);
  /// `failed` says whether its create command ends with an error (with a
  /// lake chosen: whether that lake's does), `listed` whether a lake of the
  /// list reads it.
  void judge(const std::vector<long>& lone, long last, long marker, bool failed, bool listed, FileFindings& out);

  /// Every lake: judges the hidden markers held back until the blocks
  /// behind them were checked; `lakes_without_block` says whether a lake of
  /// the list has none. From then on a hidden marker is judged at once, as
  /// an error only when such a lake is known.
  void settle(bool lakes_without_block, FileFindings& out);

 private:
  const LoneLineFeed* fact_of(long line);
  std::uint64_t skip_of(const LoneLineFeed& fact, long marker) const;

  const DataFolder& folder_;
  std::string name_;
  int lake_;
  bool read_ = false;  // facts_ holds the file's lines
  std::vector<LoneLineFeed> facts_;
  std::size_t fact_next_ = 0;
  std::size_t lone_next_ = 0;                              // the next line of `lone` to judge
  std::vector<std::pair<long, std::uint64_t>> skips_;     // of the block being judged
  std::vector<long> held_markers_;                        // every lake: hidden markers not judged yet
  long last_failed_marker_ = 0;                           // every lake: of the last listed block that failed
  bool settled_ = false;
  bool lakes_without_block_ = false;
};

}  // namespace lakereport
