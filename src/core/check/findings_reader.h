// How the bytes in which a run of findings is held are read back: the
// head byte's fields, the slots of the texts, and the reader that walks a
// run finding by finding or by whole items. Only the findings' own source
// includes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/check/check_findings.h"

namespace lakereport {

namespace held_findings {

inline constexpr unsigned kWarningBit = 8;
inline constexpr unsigned kDistanceShift = 4;
inline constexpr unsigned kFarDistance = 15;  // the distance follows the head byte

inline long unzigzag(std::uint64_t value) { return static_cast<long>(value >> 1) ^ -static_cast<long>(value & 1); }

// The slot that a new text takes: the next in turn that neither of the
// last two findings `seen` names, which a repeat may still copy, nor
// `also` (the other text of rows of codes).
template <typename LastTwo>
unsigned take_slot(unsigned& next, const LastTwo& seen, unsigned slots, unsigned also = ~0U) {
  unsigned slot = next;
  while ((seen.count > 0 && slot == seen.slot[0]) || (seen.count > 1 && slot == seen.slot[1]) || slot == also)
    slot = (slot + 1) % slots;
  next = (slot + 1) % slots;
  return slot;
}

// Keys that name the texts of the findings read back: one for each new
// text read, in every run of every file.
inline std::atomic<std::uint64_t> last_text_key{0};

// The code of row `row` of rows of codes packed 4 a byte.
inline unsigned packed_code(const unsigned char* codes, std::size_t row) {
  return (codes[row / 4] >> (2 * (row % 4))) & 3U;
}

// Pushes onto `seen` the last two findings of rows of codes, the first on
// line `line` (or the last one, when they hold one alone): row r's codes
// `code(r)`, its texts in slots `slots`.
template <typename LastTwo, typename Code>
void push_last_of_codes(LastTwo& seen, long line, std::size_t rows, const Code& code, const unsigned* slots,
                        Severity severity) {
  long lines[2] = {};
  unsigned taken[2] = {};
  int found = 0;
  for (std::size_t r = rows; r-- > 0 && found < 2;)
    for (int bit = 1; bit >= 0 && found < 2; --bit)
      if (((code(r) >> bit) & 1U) != 0) {
        lines[found] = line + static_cast<long>(r);
        taken[found++] = slots[bit];
      }
  while (found-- > 0) seen.push(lines[found], taken[found], severity);
}

}  // namespace held_findings

class FileFindings::Reader {
 public:
  explicit Reader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  // The next finding into `entry`; false at the end of the run (or at
  // bytes that end short of a whole finding). Its text lies in the run's bytes.
  bool next(Entry& entry) {
    while (!take_next(entry))
      if (!read_item()) return false;
    seen_.push(entry.line, slot_, entry.severity);
    return true;
  }
  // The key of the text of the finding read last.
  std::uint64_t key() const { return keys_[seen_.slot[0]]; }

  // The repeat that the findings behind the one read last make, if any:
  // into `seeds` (and their keys into `keys`) the findings it repeats, in
  // their order, and its period and step; it is read past. Its count, 0
  // when the next item is not a repeat.
  std::size_t take_repeat(Entry* seeds, std::uint64_t* keys, unsigned& period, long& step) {
    if (!load() || kind_ != Kind::kRepeat) return 0;
    period = period_;
    step = distance_;
    unsigned slots[2] = {};
    for (unsigned i = 0; i < period; ++i) {
      const unsigned at = period - 1 - i;  // the last finding is seen_'s first
      slots[i] = seen_.slot[at];
      seeds[i] = {seen_.line[at], seen_.severity[at], texts_[slots[i]]};
      keys[i] = keys_[slots[i]];
    }
    const auto count = static_cast<long>(repeats_);
    repeats_ = 0;
    // The last two findings are the repeat's last two, or its last and the
    // last seed: finding k is like seed k % period, k / period + 1 steps on.
    for (long k = count - 2; k < count; ++k) {
      const long i = k < 0 ? k + period : k % period;
      const long line = seeds[i].line + (k < 0 ? 0 : (k / period + 1) * step);
      seen_.push(line, slots[i], seeds[i].severity);
    }
    return static_cast<std::size_t>(count);
  }

  // The rows of codes that the findings behind the one read last are, if
  // they all are: into `texts` (and their keys into `keys`) the two texts
  // with their severity and the first row's line, and their codes; they
  // are read past. The number of rows, 0 when the next item is not rows of
  // codes.
  std::size_t take_row_codes(Entry* texts, std::uint64_t* keys, const unsigned char*& codes) {
    if (!load() || kind_ != Kind::kRowCodes || row_ != 0 || bit_ != 0) return 0;
    for (unsigned i = 0; i < 2; ++i) {
      texts[i] = {distance_, severity_, texts_[code_slots_[i]]};
      keys[i] = keys_[code_slots_[i]];
    }
    codes = codes_;
    const std::size_t rows = rows_;
    auto code = [&](std::size_t r) { return held_findings::packed_code(codes_, r); };
    held_findings::push_last_of_codes(seen_, distance_, rows, code, code_slots_, severity_);
    row_ = rows_;
    return rows;
  }

 private:
  enum class Kind { kNone, kFinding, kRepeat, kRowCodes };

  // Reads the next item unless the one read last has findings left.
  bool load() {
    const bool left = (kind_ == Kind::kFinding) || (kind_ == Kind::kRepeat && repeats_ > 0) ||
                      (kind_ == Kind::kRowCodes && row_ < rows_);
    if (left) return true;
    if (p_ == end_) return false;
    if (read_item()) return true;
    p_ = end_;
    return false;
  }

  // The next finding of the item read last into `entry` and its slot into
  // slot_, if it has one left.
  bool take_next(Entry& entry) {
    switch (kind_) {
      case Kind::kFinding:
        kind_ = Kind::kNone;
        entry = {seen_.line[0] + distance_, severity_, texts_[slot_]};
        return true;
      case Kind::kRepeat:
        if (repeats_ == 0) return false;
        --repeats_;
        {
          const unsigned like = period_ - 1;
          slot_ = seen_.slot[like];
          entry = {seen_.line[like] + distance_, seen_.severity[like], texts_[slot_]};
        }
        return true;
      case Kind::kRowCodes:
        for (; row_ < rows_; ++row_, bit_ = 0) {
          const unsigned code = held_findings::packed_code(codes_, row_);
          for (; bit_ < 2; ++bit_)
            if (((code >> bit_) & 1U) != 0) {
              slot_ = code_slots_[bit_];
              entry = {distance_ + static_cast<long>(row_), severity_, texts_[slot_]};
              if (++bit_ == 2) {
                ++row_;
                bit_ = 0;
              }
              return true;
            }
        }
        return false;
      case Kind::kNone:
        break;
    }
    return false;
  }

  // Reads the next item: a finding (its distance, slot and severity), a
  // repeat (its distance and count) or rows of codes (their first line,
  // texts and codes).
  bool read_item() {
    kind_ = Kind::kNone;
    if (p_ == end_) return false;
    const auto head = static_cast<unsigned char>(*p_++);
    std::uint64_t distance = head >> held_findings::kDistanceShift;
    if (distance == held_findings::kFarDistance && !varint(distance)) return false;
    distance_ = held_findings::unzigzag(distance);
    slot_ = head & 7U;
    severity_ = (head & held_findings::kWarningBit) != 0 ? Severity::kWarning : Severity::kError;
    if (slot_ == kTexts + 1) {
      period_ = (head & held_findings::kWarningBit) != 0 ? 2 : 1;
      std::uint64_t count = 0;
      if (!varint(count)) return false;
      if (count == 0) return read_row_codes();
      if (seen_.count < period_) return false;
      repeats_ = count;
      kind_ = Kind::kRepeat;
      return true;
    }
    if (slot_ == kTexts && !read_text(slot_)) return false;
    kind_ = Kind::kFinding;
    return true;
  }

  // The rest of rows of codes, behind their count of 0.
  bool read_row_codes() {
    if (p_ == end_) return false;
    const auto slots = static_cast<unsigned char>(*p_++);
    if ((slots & 0x80U) != 0) return false;
    severity_ = (slots & 0x40U) != 0 ? Severity::kWarning : Severity::kError;
    const long first = seen_.line[0] + distance_;
    for (unsigned i = 0; i < 2; ++i) {
      code_slots_[i] = (slots >> (3 * i)) & 7U;
      const unsigned also = i == 1 ? code_slots_[0] : ~0U;
      if (code_slots_[i] > kTexts || (code_slots_[i] == kTexts && !read_text(code_slots_[i], also))) return false;
    }
    std::uint64_t rows = 0;
    if (!varint(rows) || rows == 0 || rows > 4 * static_cast<std::uint64_t>(end_ - p_)) return false;
    codes_ = reinterpret_cast<const unsigned char*>(p_);
    p_ += (rows + 3) / 4;
    rows_ = static_cast<std::size_t>(rows);
    row_ = 0;
    bit_ = 0;
    distance_ = first;  // rows of codes keep their first line here
    kind_ = Kind::kRowCodes;
    return true;
  }

  // A new text: its size and bytes, into the slot it takes (not `also`).
  bool read_text(unsigned& slot, unsigned also = ~0U) {
    std::uint64_t size = 0;
    if (!varint(size) || size > static_cast<std::uint64_t>(end_ - p_)) return false;
    slot = held_findings::take_slot(next_slot_, seen_, kTexts, also);
    texts_[slot] = std::string_view(p_, size);
    keys_[slot] = ++held_findings::last_text_key;
    p_ += size;
    return true;
  }

  bool varint(std::uint64_t& value) {
    value = 0;
    for (unsigned shift = 0; p_ != end_ && shift < 64; shift += 7) {
      const auto byte = static_cast<unsigned char>(*p_++);
      value |= std::uint64_t{byte & 0x7FU} << shift;
      if (byte < 0x80) return true;
    }
    return false;
  }

  const char* p_;
  const char* end_;
  std::array<std::string_view, kTexts> texts_{};
  std::array<std::uint64_t, kTexts> keys_{};
  unsigned next_slot_ = 0;
  LastTwo seen_;  // the last findings read
  // The item read last: a finding's distance, slot and severity, a
  // repeat's distance, period and the findings of it still to come, or
  // rows of codes: their first line (in distance_), texts' slots,
  // severity, codes and the row and bit read next.
  Kind kind_ = Kind::kNone;
  long distance_ = 0;
  unsigned slot_ = 0;
  Severity severity_ = Severity::kError;
  unsigned period_ = 1;
  std::uint64_t repeats_ = 0;
  unsigned code_slots_[2] = {};
  const unsigned char* codes_ = nullptr;
  std::size_t rows_ = 0;
  std::size_t row_ = 0;
  unsigned bit_ = 0;
};

}  // namespace lakereport
