// Lines of a text file that hold a LF not directly behind a CR: a LF alone.
// Only a CR ends a line, so what follows a LF alone is taken for the rest of
// its line; the checker judges such lines, and the create command's message
// names them where a block ran to the end of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/byte_source.h"

namespace lakereport {

/// A line that holds a LF not directly behind a CR, with what the bytes
/// behind its LFs alone could hide.
struct LoneLineFeed {
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};
  long line = 0;
  /// The offset of the last LF alone on the line that has a byte above 32
  /// behind it before the line's CR; kNone when none has.
  std::uint64_t goes_on = kNone;
  /// The offset behind the line's third token (a run of bytes above 32);
  /// kNone for a line of fewer.
  std::uint64_t third_token_end = kNone;
  /// "****" directly behind a LF alone: a block marker that is not one.
  bool hides_marker = false;
  /// The file's last line: no CR ends it (the file, or a Ctrl-Z, does).
  bool ends_file = false;

  /// Whether text behind a LF alone is skipped by a reading that skips the
  /// rest of the line from `offset` on (kNone: a reading that skips
  /// nothing that counts).
  bool hides_text_from(std::uint64_t offset) const { return goes_on != kNone && offset != kNone && goes_on >= offset; }
};

/// The lines of the file `name` of `folder` that hold a LF alone, rising,
/// up to its end or a Ctrl-Z: found 64 bytes at a time by their line ends
/// (the vector layer, lanes.h), then each such line read again for its
/// facts. Empty when the file cannot be opened or read: the reading of the
/// file reports that.
std::vector<LoneLineFeed> lone_line_feeds(const DataFolder& folder, const std::string& name);

}  // namespace lakereport
