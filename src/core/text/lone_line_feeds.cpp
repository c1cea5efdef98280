#include "core/text/lone_line_feeds.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "core/base/file_errors.h"
#include "core/base/text_bytes.h"
#include "core/rows/lanes.h"

namespace lakereport {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 16;

// The facts of one line, gathered byte by byte from its first byte.
class LineScan {
 public:
  explicit LineScan(bool after_cr) : after_cr_(after_cr) {}
  // False at the CR that ends the line.
  bool byte(char c, std::uint64_t offset) {
    if (c == kCR) return false;
    const bool lone = c == kLF && !after_cr_;
    after_cr_ = false;
    if (is_blank(c)) {
      end_token(offset);
      stars_ = lone ? 0 : -1;
      if (lone) last_lone_ = offset;
      return true;
    }
    if (last_lone_ != LoneLineFeed::kNone) fact_.goes_on = last_lone_;
    if (stars_ >= 0) stars_ = c == '*' ? stars_ + 1 : -1;
    if (stars_ == 4) fact_.hides_marker = true;
    if (!in_token_) ++tokens_;
    in_token_ = true;
    return true;
  }
  // The line's facts; it ends at `offset` (its CR, the end of the file or
  // a Ctrl-Z).
  LoneLineFeed fact(long line, std::uint64_t offset, bool ends_file) {
    end_token(offset);
    fact_.line = line;
    fact_.ends_file = ends_file;
    return fact_;
  }

 private:
  void end_token(std::uint64_t offset) {
    if (in_token_ && tokens_ == 3) fact_.third_token_end = offset;
    in_token_ = false;
  }

  LoneLineFeed fact_;
  std::uint64_t last_lone_ = LoneLineFeed::kNone;  // the last LF alone so far
  int tokens_ = 0;
  bool in_token_ = false;
  int stars_ = -1;  // asterisks directly behind the last LF alone; -1 when another byte came
  bool after_cr_;
};

// A line that holds a LF alone, and where it begins.
struct LoneLine {
  long line;
  std::uint64_t start;
};

// Finds the lines that hold a LF alone from the line ends of the bytes, 64
// at a time.
class LoneLines {
 public:
  // Takes the `n` (1 to 64) bytes at `offset` whose line ends are `m`.
  void take(const LineMasks& m, std::size_t n, std::uint64_t offset) {
    for (std::uint64_t lone = lone_line_feeds_of(m, after_cr_); lone != 0; lone &= lone - 1) {
      const std::uint64_t crs_before = m.cr & ((lone & (0 - lone)) - 1);
      const long line = line_ + std::popcount(crs_before);
      if (lines.empty() || lines.back().line != line)
        lines.push_back({line, crs_before != 0 ? behind(crs_before, offset) : start_});
    }
    line_ += m.crs;
    if (m.cr != 0) start_ = behind(m.cr, offset);
    after_cr_ = ((m.cr >> (n - 1)) & 1U) != 0;
  }
  std::vector<LoneLine> lines;

 private:
  // Behind the last of the CRs `cr` of the 64 bytes at `offset`.
  static std::uint64_t behind(std::uint64_t cr, std::uint64_t offset) {
    return offset + 64 - static_cast<unsigned>(std::countl_zero(cr));
  }
  long line_ = 1;            // of the next byte
  std::uint64_t start_ = 0;  // where its line begins
  bool after_cr_ = false;    // the byte in front of it is a CR
};

// Reads the line `lone` again for its facts, into `out`; false on a read
// failure.
bool read_line(ByteSource& source, const LoneLine& lone, std::string& block, std::vector<LoneLineFeed>& out) {
  LineScan scan(lone.line > 1);
  for (std::uint64_t offset = lone.start;;) {
    const long got = source.read_at(block.data(), kBlock, offset);
    if (got < 0) return false;
    const char* const bytes = block.data();
    const auto n = static_cast<std::size_t>(got);
    const auto end = static_cast<std::size_t>(std::find(bytes, bytes + n, kCtrlZ) - bytes);
    for (std::size_t i = 0; i < end; ++i) {
      if (!scan.byte(bytes[i], offset + i)) {
        out.push_back(scan.fact(lone.line, offset + i, false));
        return true;
      }
    }
    offset += end;
    if (n == 0 || end < n) {  // the end of the file, or a Ctrl-Z
      out.push_back(scan.fact(lone.line, offset, true));
      return true;
    }
  }
}

}  // namespace

std::vector<LoneLineFeed> lone_line_feeds(const DataFolder& folder, const std::string& name) {
  std::unique_ptr<ByteSource> source;
  if (folder.open(name, source) != kOk) return {};
  std::string block(kBlock + 64, '\0');
  std::vector<LineMasks> masks(kBlock / 64 + 1);
  LoneLines lines;
  for (std::uint64_t offset = 0;;) {
    const long got = source->read_at(block.data(), kBlock, offset);
    if (got < 0) return {};
    char* const p = block.data();
    const void* const ctrl_z = std::memchr(p, kCtrlZ, static_cast<std::size_t>(got));
    const auto n = static_cast<std::size_t>((ctrl_z ? static_cast<const char*>(ctrl_z) : p + got) - p);
    std::fill_n(p + n, 64, 'x');  // no line end behind the bytes taken
    const std::size_t groups = line_ends_of(p, (n + 63) / 64, masks.data());
    for (std::size_t g = 0; g < groups; ++g)
      lines.take(masks[g], std::min<std::size_t>(n - 64 * g, 64), offset + 64 * g);
    offset += n;
    if (got == 0 || ctrl_z) break;
  }
  std::vector<LoneLineFeed> out;
  for (const LoneLine& lone : lines.lines)
    if (!read_line(*source, lone, block, out)) return {};
  source->close();
  return out;
}

}  // namespace lakereport
