/*
 * Collects findings, each a line, a severity and a text, in a compact byte form and hands them to
 * a sink in the order of their lines. New findings go into the run held in memory, which folds
 * regular patterns into repeats or packed row codes. When that run reaches its limit of items or
 * bytes, it is sorted and moved to a temporary file, or kept in memory if that fails. flush()
 * merges the findings added first, the spilled runs and the held run, then empties them all. A
 * run's bytes build on the findings in front, through line distances and text slots, so they are
 * read from their start, and a counted repeat must be written out before anything else is
 * appended.
 */
#include "core/check/check_findings.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/check/findings_reader.h"

namespace lakereport {

namespace {

using held_findings::unzigzag;
using held_findings::take_slot;
using held_findings::packed_code;
using held_findings::push_last_of_codes;
using held_findings::last_text_key;
using held_findings::kWarningBit;
using held_findings::kDistanceShift;
using held_findings::kFarDistance;


// Seven bits go into each byte, the lowest first, and the top bit says that more follow: 300
// becomes 0xAC 0x02.
void put_varint(std::string& bytes, std::uint64_t value) {
  while (value >= 0x80) {
    bytes += static_cast<char>(value | 0x80);
    value >>= 7;
  }
  bytes += static_cast<char>(value);
}

// Folds the sign into the lowest bit, so that short distances stay small numbers in both
// directions: 0, -1, 1, -2 become 0, 1, 2, 3.
std::uint64_t zigzag(long value) {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

// Whether `a` and `b` hold the same bytes, compared 8 at a time.
bool same_text(const std::string& a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  // Texts under 8 bytes cannot take the word at the end below, which would begin in front of them.
  // Empty ones skip memcmp, since a string_view of no bytes may hold a null pointer.
  if (n < 8) return n == 0 || std::memcmp(a.data(), b.data(), n) == 0;
  auto word = [](const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  // Stops short of the last 8 bytes, which the return compares as one word that may overlap the
  // one before: with 12 bytes, the words at 0 and at 4.
  for (std::size_t i = 0; i + 8 < n; i += 8)
    if (word(a.data() + i) != word(b.data() + i)) return false;
  return word(a.data() + n - 8) == word(b.data() + n - 8);
}

// How many bits of `w` are set.
long bits_set(std::uint64_t w) {
  // Sums side by side in ever wider fields: pairs of bits, then fours, then bytes. The
  // multiplication adds all bytes into the top one, where the largest sum, 64, fits.
  w -= (w >> 1) & 0x5555555555555555U;
  w = (w & 0x3333333333333333U) + ((w >> 2) & 0x3333333333333333U);
  w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0FU;
  return static_cast<long>((w * 0x0101010101010101U) >> 56);
}

}  // namespace

// kTexts, one past the last slot, means that no slot holds the text; the writers then put the text
// itself behind the head.
unsigned FileFindings::Run::slot_of(std::string_view text) const {
  // Mostly the text of one of the last two findings.
  for (unsigned i = 0; i < seen_.count; ++i)
    if (same_text(texts_[seen_.slot[i]], text)) return seen_.slot[i];
  for (unsigned s = 0; s < kTexts; ++s)
    if (same_text(texts_[s], text)) return s;
  return kTexts;
}

// One byte holds the slot, a flag bit and a short distance. kFarDistance in the distance's place
// says that the whole distance follows as a varint, so a distance of just that value is written
// the long way too. `items` counts heads, not findings: a repeat of a thousand is one item.
void FileFindings::Run::write_head(unsigned slot, unsigned bit, long distance) {
  const std::uint64_t z = zigzag(distance);
  const unsigned near = z < kFarDistance ? static_cast<unsigned>(z) : kFarDistance;
  bytes += static_cast<char>(slot | bit | near << kDistanceShift);
  if (near == kFarDistance) put_varint(bytes, z);
  ++items;
}

void FileFindings::Run::add(long line, Severity severity, std::string_view text) {
  const unsigned slot = slot_of(text);
  // A finding like the one a period in front, as far from it as the
  // findings of the repeat counted are, goes on with it; otherwise the
  // repeat is written, and a finding like one of the last two begins one.
  auto like = [&](unsigned i) { return seen_.slot[i] == slot && seen_.severity[i] == severity; };
  const bool goes_on = repeats_ > 0 && like(period_ - 1) && line - seen_.line[period_ - 1] == distance_;
  if (!goes_on) {
    // Must come before period_ and distance_ change and before the new finding enters seen_,
    // because finish() writes the old repeat from them.
    finish();
    period_ = 0;
    for (unsigned p = 1; p <= seen_.count && period_ == 0; ++p)
      if (like(p - 1)) period_ = p;
  }
  const long in_front = seen_.count > 0 ? seen_.line[0] : 0;
  if (period_ != 0) {
    if (!goes_on) distance_ = line - seen_.line[period_ - 1];
    ++repeats_;
  } else {
    write_head(slot, severity == Severity::kWarning ? kWarningBit : 0U, line - in_front);
  }
  unsigned taken = slot;
  // A text without a slot cannot have matched a seen finding, so its head has just been written
  // and its bytes belong directly behind it.
  if (slot == kTexts) {
    put_varint(bytes, text.size());
    bytes.append(text);
    taken = take_slot(next_slot_, seen_, kTexts);
    texts_[taken].assign(text);
  }
  if (line < in_front) sorted = false;
  seen_.push(line, taken, severity);
  lowest = count == 0 ? line : std::min(lowest, line);
  highest = count == 0 ? line : std::max(highest, line);
  ++count;
}

void FileFindings::Run::repeat_rows(long rows, long step, unsigned period) {
  if (rows <= 0) return;
  finish();
  period_ = period;
  distance_ = step;
  repeats_ = static_cast<std::size_t>(rows) * period;
  const long last = seen_.line[0] + rows * step;
  // A negative step runs towards lower lines, which is why the last row is held against both
  // `lowest` and `highest`.
  if (step < 0) sorted = false;
  lowest = std::min(lowest, last);
  highest = std::max(highest, last);
  count += repeats_;
  // The last two findings: those of the last row, or the last row's one
  // and that of the row in front.
  seen_.line[1] = period == 2 ? last : last - step;
  if (period == 1) {
    seen_.slot[1] = seen_.slot[0];
    seen_.severity[1] = seen_.severity[0];
  }
  seen_.line[0] = last;
}

void FileFindings::Run::add_row_codes(long line, long rows, Severity severity, const std::string_view* texts,
                                      const std::uint8_t* codes) {
  // Rows without findings are cut from both ends, so the first and the last row left each have
  // one, and their lines serve as the run's bounds below.
  for (; rows > 0 && codes[0] == 0; --rows, ++line) ++codes;
  while (rows > 0 && codes[rows - 1] == 0) --rows;
  // A few rows cost less as findings of their own.
  if (rows < kFewRowCodes) {
    for (long r = 0; r < rows; ++r)
      for (unsigned bit = 0; bit < 2; ++bit)
        if (((codes[r] >> bit) & 1U) != 0) add(line + r, severity, texts[bit]);
    return;
  }
  finish();
  const long in_front = seen_.count > 0 ? seen_.line[0] : 0;
  // Shares its head with a repeat. The zero byte stands where a repeat has its count, which
  // finish() writes only when it is above 1, so the two cannot be confused.
  write_head(kTexts + 1, 0, line - in_front);
  bytes += '\0';
  unsigned slots[2] = {}, written[2] = {};
  // The second text is looked up only after the first has its slot: storing the first may have
  // replaced the second's text, and two equal texts then share one slot.
  for (unsigned i = 0; i < 2; ++i) {
    written[i] = slots[i] = slot_of(texts[i]);
    if (slots[i] == kTexts) {
      slots[i] = take_slot(next_slot_, seen_, kTexts, i == 1 ? slots[0] : ~0U);
      texts_[slots[i]].assign(texts[i]);
    }
  }
  // Three bits for each text's slot, or kTexts when its bytes follow, and 0x40 for a warning. Both
  // texts share one severity.
  bytes += static_cast<char>(written[0] | written[1] << 3 | (severity == Severity::kWarning ? 0x40U : 0U));
  for (unsigned i = 0; i < 2; ++i)
    if (written[i] == kTexts) {
      put_varint(bytes, texts[i].size());
      bytes.append(texts[i]);
    }
  const auto n = static_cast<std::size_t>(rows);
  put_varint(bytes, n);
  const std::size_t at = bytes.size();
  // Four rows to a byte, rounded up: 5 rows take 2 bytes. The first row lies in the lowest two
  // bits, so the codes 1, 3, 0, 2 pack to 0x8D, whose four set bits are four findings.
  bytes.resize(at + (n + 3) / 4);
  std::size_t findings = 0;
  auto code = [&](std::size_t r) { return static_cast<unsigned>(codes[r]) & 3U; };
  for (std::size_t r = 0; r < n; r += 4) {
    unsigned packed = 0;
    if (r + 4 <= n)
      packed = code(r) | code(r + 1) << 2 | code(r + 2) << 4 | code(r + 3) << 6;
    else
      for (std::size_t k = r; k < n; ++k) packed |= code(k) << (2 * (k - r));
    bytes[at + r / 4] = static_cast<char>(packed);
    findings += static_cast<std::size_t>(bits_set(packed));
  }
  push_last_of_codes(seen_, line, n, [&](std::size_t r) { return codes[r] & 3U; }, slots, severity);
  // in_front was read before seen_ moved on to these rows, so this compares with the finding ahead
  // of them.
  if (line < in_front) sorted = false;
  lowest = count == 0 ? line : std::min(lowest, line);
  highest = count == 0 ? line + rows - 1 : std::max(highest, line + rows - 1);
  count += findings;
}

// Writes the repeat counted so far and does nothing when there is none, so it may be called at any
// time. The flag bit that marks a warning in a finding's head marks a period of 2 here.
void FileFindings::Run::finish() {
  if (repeats_ == 1) {
    // One finding alone is written as itself.
    write_head(seen_.slot[0], seen_.severity[0] == Severity::kWarning ? kWarningBit : 0U,
               seen_.line[0] - seen_.line[1]);
  } else if (repeats_ > 1) {
    write_head(kTexts + 1, period_ == 2 ? kWarningBit : 0U, distance_);
    put_varint(bytes, repeats_);
  }
  repeats_ = 0;
}

// Resets the text slots and the last findings along with the bytes: the next run is read by a
// Reader of its own and must not refer to texts of this one.
void FileFindings::Run::clear() { *this = Run{}; }

// Closes the open repeat even when the order is already right, since callers take `bytes` as
// complete afterwards. Otherwise the findings are decoded, sorted and added to a new run, which
// finds its repeats afresh. The stable sort keeps findings of one line in the order they were
// added.
void FileFindings::Run::sort() {
  finish();
  if (sorted) return;
  std::vector<Entry> entries;
  entries.reserve(count);
  Reader reader(bytes);
  for (Entry entry{}; reader.next(entry);) entries.push_back(entry);
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.line < b.line; });
  Run in_order;
  for (const Entry& entry : entries) in_order.add(entry.line, entry.severity, entry.text);
  in_order.finish();
  *this = std::move(in_order);
}

FileFindings::~FileFindings() {
  if (spill_file_ != nullptr) std::fclose(spill_file_);
}

// errors_ grows as findings are added, while summary_ grows only as flush() passes them on;
// discard() resets neither.
void FileFindings::add(long line, Severity severity, std::string_view text) {
  if (severity == Severity::kError) ++errors_;
  held_.add(line, severity, text);
  if (held_.items >= most_held_ || held_.bytes.size() >= kMostHeldBytes) spill();
}

// `n` is 1 or 2, the most findings a repeat can span. The first row is added finding by finding,
// and the others are counted as repeats of it without a loop over the rows.
void FileFindings::add_rows(long line, long rows, long step, Severity severity, const std::string_view* texts,
                            std::size_t n) {
  if (rows <= 0 || n == 0) return;
  if (severity == Severity::kError) errors_ += rows * static_cast<long>(n);
  for (std::size_t i = 0; i < n; ++i) held_.add(line, severity, texts[i]);
  held_.repeat_rows(rows - 1, step, static_cast<unsigned>(n));
  if (held_.items >= most_held_ || held_.bytes.size() >= kMostHeldBytes) spill();
}

void FileFindings::add_row_codes(long line, long rows, Severity severity, const std::string_view* texts,
                                 const std::uint8_t* codes) {
  // A row may hold no, one or two findings, so the number of errors is taken from how far the
  // run's count grew.
  const std::size_t before = held_.count;
  held_.add_row_codes(line, rows, severity, texts, codes);
  if (severity == Severity::kError) errors_ += static_cast<long>(held_.count - before);
  if (held_.items >= most_held_ || held_.bytes.size() >= kMostHeldBytes) spill();
}

// These stay in a run of their own that is not spilled, and flush() puts them ahead of other
// findings on the same line.
void FileFindings::add_first(long line, Severity severity, std::string_view text) {
  if (severity == Severity::kError) ++errors_;
  first_.add(line, severity, text);
}

void FileFindings::pass_on(const Entry& entry, std::uint64_t text_key) {
  ++(entry.severity == Severity::kError ? summary_.errors : summary_.warnings);
  sink_.report({file_, entry.line, entry.severity, entry.text, text_key});
}

bool FileFindings::pass_on_repeat(Reader& reader) {
  Entry seeds[2];
  std::uint64_t keys[2] = {};
  unsigned period = 1;
  long step = 0;
  const std::size_t count = reader.take_repeat(seeds, keys, period, step);
  if (count == 0) return false;
  Finding last[2];
  for (unsigned i = 0; i < period; ++i) {
    last[i] = {file_, seeds[i].line, seeds[i].severity, seeds[i].text, keys[i]};
    // The findings are dealt out in turn, so the first seed takes the odd one: 5 findings of
    // period 2 are 3 and 2.
    const auto n = static_cast<long>(count / period + (i < count % period ? 1 : 0));
    (seeds[i].severity == Severity::kError ? summary_.errors : summary_.warnings) += n;
  }
  sink_.report_repeats(last, period, step, count);
  return true;
}

bool FileFindings::pass_on_row_codes(Reader& reader) {
  Entry texts[2];
  std::uint64_t keys[2] = {};
  const unsigned char* codes = nullptr;
  const std::size_t rows = reader.take_row_codes(texts, keys, codes);
  if (rows == 0) return false;
  // The findings of each text: the low and the high bits of the codes set,
  // 32 rows at a time, then the rows of the last byte.
  long found[2] = {};
  auto count = [&](std::uint64_t word) {
    found[0] += bits_set(word & 0x5555555555555555U);
    found[1] += bits_set(word & 0xAAAAAAAAAAAAAAAAU);
  };
  const std::size_t whole = rows / 4;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, codes + i, std::min<std::size_t>(8, whole - i));
    count(word);
  }
  // The mask keeps only the bits of rows that exist. With 70 rows, 17 whole bytes are counted
  // above, and 2 rows, or 4 bits, remain here.
  if (rows % 4 != 0) count(codes[whole] & ((1U << (2 * (rows % 4))) - 1));
  Finding both[2];
  for (unsigned i = 0; i < 2; ++i) {
    both[i] = {file_, texts[i].line, texts[i].severity, texts[i].text, keys[i]};
    (texts[i].severity == Severity::kError ? summary_.errors : summary_.warnings) += found[i];
  }
  sink_.report_row_codes(texts[0].line, rows, both, codes);
  return true;
}

void FileFindings::spill() {
  // Sorting comes first because it also writes the open repeat; the size and bounds below must
  // describe the final bytes.
  held_.sort();
  Spilled run{spill_end_, held_.bytes.size(), held_.lowest, held_.highest, {}};
  // When the file cannot be made or written, the run stays in memory.
  if (!spill_failed_ && spill_file_ == nullptr) spill_file_ = std::tmpfile();
  // One failure is remembered, and no later run is written to the file. The bytes are given up
  // only after the write and the flush succeed, so the run that failed is still whole, and the
  // runs written earlier are still read from the file.
  spill_failed_ = spill_failed_ || spill_file_ == nullptr ||
                  std::fwrite(held_.bytes.data(), 1, run.size, spill_file_) != run.size ||
                  std::fflush(spill_file_) != 0;
  if (spill_failed_)
    run.bytes = std::move(held_.bytes);
  else
    spill_end_ += static_cast<long>(run.size);
  spilled_.push_back(std::move(run));
  spilled_count_ += held_.count;
  held_.clear();
}

void FileFindings::discard() {
  first_.clear();
  held_.clear();
  spilled_.clear();
  spilled_count_ = 0;
  // Closing a file from tmpfile() also deletes it. The offset returns to 0 because the next spill
  // makes a new file.
  if (spill_file_ != nullptr) std::fclose(spill_file_);
  spill_file_ = nullptr;
  spill_end_ = 0;
}

void FileFindings::flush() {
  // Runs in the order of their lines, merged: those added first, those
  // spilled, and those held. The spilled runs that follow each other in
  // the order of their lines are read as one. On the same line the runs
  // come in that order.
  first_.sort();
  held_.sort();
  // The findings held are read as the last spilled run.
  if (!spilled_.empty() && held_.count > 0) {
    // As the last spilled run, the held one can join the source of the run before it, which may
    // leave a single source whose repeats go on whole. The size is read before the bytes are moved
    // out, as braces evaluate from left to right.
    spilled_.push_back({0, held_.bytes.size(), held_.lowest, held_.highest, std::move(held_.bytes)});
    spilled_count_ += held_.count;
    held_.clear();
  }
  struct Source {
    std::vector<const Spilled*> spilled;  // the runs still to read, from the back
    std::string buffer;                   // a run read from the file
    Reader reader{{}};
    Entry entry{};
    bool have = false;
  };
  std::vector<Source> sources;  // not moved once made: readers point into their buffers
  // Makes the reader of `source` read its next spilled run: false when
  // none is left.
  auto open_spilled = [&](Source& source) {
    while (!source.spilled.empty()) {
      const Spilled& run = *source.spilled.back();
      source.spilled.pop_back();
      std::string_view bytes = run.bytes;
      // A run without bytes of its own lies in the file. The buffer is reused for each such run,
      // so the entry of the run before must have been passed on by now.
      if (bytes.empty()) {
        source.buffer.resize(run.size);
        if (std::fseek(spill_file_, run.offset, SEEK_SET) != 0 ||
            std::fread(source.buffer.data(), 1, run.size, spill_file_) != run.size)
          continue;
        bytes = source.buffer;
      }
      source.reader = Reader(bytes);
      return true;
    }
    return false;
  };
  auto read = [&](Source& source) {
    while (!source.reader.next(source.entry))
      if (!open_spilled(source)) return false;
    return true;
  };
  auto advance = [&](Source& source) { source.have = read(source); };
  // Room for the largest number of sources, one for each spilled run and two more. Growing later
  // would move the buffers and break the pointers in `live`.
  sources.reserve(spilled_.size() + 2);
  sources.emplace_back().reader = Reader(first_.bytes);
  for (std::size_t i = 0; i < spilled_.size(); ++i) {
    if (i == 0 || spilled_[i].lowest < spilled_[i - 1].highest) sources.emplace_back();
    // Put in at the front, since runs are taken from the back and the earliest must come first.
    sources.back().spilled.insert(sources.back().spilled.begin(), &spilled_[i]);
  }
  sources.emplace_back().reader = Reader(held_.bytes);
  std::vector<Source*> live;
  for (Source& source : sources) {
    advance(source);
    if (source.have) live.push_back(&source);
  }
  while (live.size() > 1) {
    // Only a strictly lower line replaces the choice, so on equal lines the earlier source wins;
    // `live` keeps the order of the sources, also when one is erased.
    std::size_t least = 0;
    for (std::size_t i = 1; i < live.size(); ++i)
      if (live[i]->entry.line < live[least]->entry.line) least = i;
    Source& source = *live[least];
    pass_on(source.entry, source.reader.key());
    advance(source);
    if (!source.have) live.erase(live.begin() + static_cast<std::ptrdiff_t>(least));
  }
  // One source left: its repeats and rows of codes go on whole.
  if (!live.empty()) {
    Source& only = *live.front();
    // This entry was already read during the merge, so it goes out before the reader moves on.
    pass_on(only.entry, only.reader.key());
    for (;;) {
      if (pass_on_repeat(only.reader) || pass_on_row_codes(only.reader)) continue;
      if (only.reader.next(only.entry))
        pass_on(only.entry, only.reader.key());
      else if (!open_spilled(only))
        break;
    }
  }
  discard();
}

void FindingSink::report_repeats(const Finding* last, unsigned period, long step, std::size_t count) {
  Finding in_front[2] = {last[0], period > 1 ? last[1] : last[0]};
  for (std::size_t k = 0; k < count; ++k) {
    Finding& finding = in_front[k % period];
    finding.line += step;
    report(finding);
  }
}

// Reports row by row, and the first text ahead of the second within a row, the order in which
// add_row_codes() adds a few rows singly.
void FindingSink::report_row_codes(long line, std::size_t rows, const Finding* texts, const std::uint8_t* codes) {
  for (std::size_t r = 0; r < rows; ++r)
    for (unsigned bit = 0; bit < 2; ++bit)
      if (((packed_code(codes, r) >> bit) & 1U) != 0) {
        Finding finding = texts[bit];
        finding.line = line + static_cast<long>(r);
        report(finding);
      }
}

}  // namespace lakereport
