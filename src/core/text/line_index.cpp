#include "core/text/line_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/base/text_bytes.h"
#include "core/rows/lanes.h"

namespace lakereport {

// The CRs and LFs of the 64 bytes from a multiple of 64 on, one bit a
// byte, and the line of the first.
struct LineIndex::Group {
  std::uint64_t cr = 0;
  std::uint64_t lf = 0;
  long line = 0;
};

LineIndex::LineIndex() = default;
LineIndex::~LineIndex() = default;
LineIndex::LineIndex(LineIndex&&) noexcept = default;
LineIndex& LineIndex::operator=(LineIndex&&) noexcept = default;

void LineIndex::start_scanning() {
  groups_.reset(new Group[kGroups]);
  scanned_ = 0;
  line_ = 1;
  last_cr_ = false;
  ended_ = false;
  bare_.clear();
}

void LineIndex::take(const char* p, std::size_t n, std::uint64_t offset) {
  if (!groups_ || ended_ || n == 0) return;
  const std::uint64_t end = offset + n;
  if (offset > scanned_) {
    ended_ = true;  // the reading jumped: what lies between is not known
  } else if (end > scanned_) {
    scan(p + (scanned_ - offset), static_cast<std::size_t>(end - scanned_));
  }
}

void LineIndex::bare_line_feed(long line) {
  if (bare_.empty() || bare_.back() != line) bare_.push_back(line);
}

bool LineIndex::scan_byte(char c) {
  // A Ctrl-Z ends the file, as for the reader.
  if (c == kCtrlZ) {
    ended_ = true;
    return false;
  }
  const unsigned bit = scanned_ % 64;
  Group& group = groups_[(scanned_ / 64) % kGroups];
  if (bit == 0) group = Group{0, 0, line_};
  if (c == kCR) {
    group.cr |= std::uint64_t{1} << bit;
    ++line_;
  } else if (c == kLF) {
    group.lf |= std::uint64_t{1} << bit;
    if (!last_cr_) bare_line_feed(line_);
  }
  last_cr_ = c == kCR;
  ++scanned_;
  return true;
}

std::size_t LineIndex::scan_groups(const char* p, std::size_t groups) {
  constexpr std::size_t kAtOnce = 64;
  LineMasks ends[kAtOnce];
  std::size_t done = 0;
  while (done < groups) {
    const std::size_t want = std::min(groups - done, kAtOnce);
    const std::size_t n = line_ends_of(p, want, ends);
    // Kept in registers meanwhile: the groups stored might be taken for them.
    std::size_t at = (scanned_ / 64) % kGroups;
    long line = line_;
    bool last_cr = last_cr_;
    for (std::size_t i = 0; i < n; ++i, at = (at + 1) % kGroups) {
      const LineMasks& e = ends[i];
      groups_[at] = Group{e.cr, e.lf, line};
      for (std::uint64_t bare = lone_line_feeds_of(e, last_cr); bare != 0; bare &= bare - 1) {
        const std::uint64_t below = (bare & (0 - bare)) - 1;
        bare_line_feed(line + std::popcount(e.cr & below));
      }
      line += e.crs;
    }
    line_ = line;
    last_cr_ = last_cr;
    scanned_ += 64 * n;
    p += 64 * n;
    done += n;
    if (n < want) break;  // a Ctrl-Z in the next
  }
  return done;
}

void LineIndex::scan(const char* p, std::size_t n) {
  const char* const end = p + n;
  while (p != end && scanned_ % 64 != 0)
    if (!scan_byte(*p++)) return;
  p += 64 * scan_groups(p, static_cast<std::size_t>(end - p) / 64);
  while (p != end)
    if (!scan_byte(*p++)) return;
}

const LineIndex::Group* LineIndex::group_of(std::uint64_t offset) const {
  if (!groups_ || offset >= scanned_ || scanned_ / 64 - offset / 64 >= kGroups) return nullptr;
  return &groups_[(offset / 64) % kGroups];
}

long LineIndex::line_at(std::uint64_t offset) const {
  if (groups_ && offset == scanned_) return line_;
  const Group* group = group_of(offset);
  if (group == nullptr) return 0;
  const std::uint64_t below = (std::uint64_t{1} << (offset % 64)) - 1;
  return group->line + std::popcount(group->cr & below);
}

bool LineIndex::is_byte(std::uint64_t offset, char c) const {
  const Group* group = group_of(offset);
  return group != nullptr && (((c == kCR ? group->cr : group->lf) >> (offset % 64)) & 1U) != 0;
}

bool LineIndex::starts_line(std::uint64_t offset) const {
  if (offset == 0) return true;
  return is_byte(offset - 1, kCR) || (offset >= 2 && is_byte(offset - 1, kLF) && is_byte(offset - 2, kCR));
}

long LineIndex::line_ending_at(std::uint64_t offset) const {
  const long line = line_at(offset);
  return line != 0 && offset > 0 && starts_line(offset) ? line - 1 : line;
}

long LineIndex::count_line_at(std::uint64_t offset, const FileBytes& file) {
  if (const long line = line_at(offset); line != 0) return line;
  long crs = 0;
  if (offset >= counted_offset_) {
    if (!count_carriage_returns(counted_offset_, offset, file, crs)) return 0;
    counted_line_ += crs;
  } else if (counted_offset_ - offset <= offset) {
    if (!count_carriage_returns(offset, counted_offset_, file, crs)) return 0;
    counted_line_ -= crs;
  } else {
    if (!count_carriage_returns(0, offset, file, crs)) return 0;
    counted_line_ = 1 + crs;
  }
  counted_offset_ = offset;
  return counted_line_;
}

bool LineIndex::count_carriage_returns(std::uint64_t from, std::uint64_t to, const FileBytes& file, long& crs) {
  // Bytes read again at a time.
  constexpr std::size_t kScratchSize = std::size_t{1} << 16;
  auto count = [&](const char* p, std::size_t n) { crs += static_cast<long>(std::count(p, p + n, kCR)); };
  // The bytes still buffered are counted there, others read again.
  const std::uint64_t buffered_from = file.buffered_from;
  const std::uint64_t buffered_to = buffered_from + file.buffered.size();
  const std::uint64_t read_to = to <= buffered_from || to > buffered_to ? to : std::max(from, buffered_from);
  if (from < read_to) {
    if (file.source == nullptr) return false;
    if (!scratch_) scratch_.reset(new char[kScratchSize]);
    while (from < read_to) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kScratchSize, read_to - from));
      const long got = file.source->read_at(scratch_.get(), want, from);
      if (got <= 0) return false;
      count(scratch_.get(), static_cast<std::size_t>(got));
      from += static_cast<std::uint64_t>(got);
    }
  }
  if (from < to) count(file.buffered.data() + (from - buffered_from), static_cast<std::size_t>(to - from));
  return true;
}

}  // namespace lakereport
