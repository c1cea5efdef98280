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
  // Takes the `n` (up to 64) bytes at `offset` whose line ends are `m`.
  void take(const LineMasks& m, unsigned n, std::uint64_t offset) {
    const std::uint64_t in = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    const std::uint64_t cr = m.cr & in;
    for (std::uint64_t lone = lone_line_feeds_of({cr, m.lf & in, 0}, after_cr_); lone != 0; lone &= lone - 1) {
      const std::uint64_t crs_before = cr & ((lone & (0 - lone)) - 1);
      const long line = line_ + std::popcount(crs_before);
      const std::uint64_t start =
          crs_before != 0 ? offset + 64 - static_cast<unsigned>(std::countl_zero(crs_before)) : start_;
      if (lines.empty() || lines.back().line != line) lines.push_back({line, start});
    }
    line_ += std::popcount(cr);
    if (cr != 0) start_ = offset + 64 - static_cast<unsigned>(std::countl_zero(cr));
    after_cr_ = ((cr >> (n - 1)) & 1U) != 0;
  }
  std::vector<LoneLine> lines;

 private:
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
  std::string block(kBlock + 64, '\0');  // the line ends of 64 bytes are read from any byte read
  LoneLines lines;
  constexpr std::size_t kAtOnce = 64;
  LineMasks masks[kAtOnce];
  for (std::uint64_t offset = 0;;) {
    const long got = source->read_at(block.data(), kBlock, offset);
    if (got < 0) return {};
    const char* const p = block.data();
    const auto n = static_cast<std::size_t>(got);
    std::size_t done = 0;
    bool ended = n == 0;
    while (done < n && !ended) {
      const std::size_t groups = std::min((n - done) / 64, kAtOnce);
      const std::size_t found = line_ends_of(p + done, groups, masks);
      for (std::size_t g = 0; g < found; ++g) lines.take(masks[g], 64, offset + done + 64 * g);
      done += 64 * found;
      if (found == groups && groups != 0) continue;
      // The bytes behind the last 64, or 64 that hold a Ctrl-Z: up to it.
      const std::size_t rest = std::min<std::size_t>(n - done, 64);
      const void* const ctrl_z = std::memchr(p + done, kCtrlZ, rest);
      const std::size_t upto = ctrl_z ? static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - (p + done)) : rest;
      if (upto != 0) lines.take(NoLanes::line_masks_of(p + done), static_cast<unsigned>(upto), offset + done);
      done += upto;
      ended = ctrl_z != nullptr;
    }
    offset += done;
    if (ended) break;
  }
  std::vector<LoneLineFeed> out;
  for (const LoneLine& lone : lines.lines)
    if (!read_line(*source, lone, block, out)) return {};
  source->close();
  return out;
}

}  // namespace lakereport
