#include "core/check/check_findings.h"

#include <algorithm>
#include <cstdint>

namespace lakereport {

namespace {

constexpr unsigned kWarningBit = 8;
constexpr unsigned kDistanceShift = 4;
constexpr unsigned kFarDistance = 15;  // the distance follows the head byte

void put_varint(std::string& bytes, std::uint64_t value) {
  while (value >= 0x80) {
    bytes += static_cast<char>(value | 0x80);
    value >>= 7;
  }
  bytes += static_cast<char>(value);
}

}  // namespace

class FileFindings::Reader {
 public:
  explicit Reader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  // The next finding into `entry`; false at the end of the run (or at
  // bytes that end short of a whole finding). Its text lies in the run's bytes.
  bool next(Entry& entry) {
    if (p_ == end_) return false;
    const auto head = static_cast<unsigned char>(*p_++);
    std::uint64_t distance = head >> kDistanceShift;
    if (distance == kFarDistance && !varint(distance)) return false;
    line_ += static_cast<long>(distance >> 1) ^ -static_cast<long>(distance & 1);
    unsigned slot = head & 7U;
    if (slot == kTexts) {
      std::uint64_t size = 0;
      if (!varint(size) || size > static_cast<std::uint64_t>(end_ - p_)) return false;
      slot = next_slot_;
      next_slot_ = (next_slot_ + 1) % kTexts;
      texts_[slot] = std::string_view(p_, size);
      p_ += size;
    }
    repeated_ = slot == last_slot_ && (head & 7U) != kTexts;
    last_slot_ = slot;
    entry = {line_, (head & kWarningBit) != 0 ? Severity::kWarning : Severity::kError, texts_[slot]};
    return true;
  }
  // Whether the finding read last has the text of the one in front.
  bool repeated() const { return repeated_; }

 private:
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
  long line_ = 0;
  std::array<std::string_view, kTexts> texts_{};
  unsigned next_slot_ = 0;
  unsigned last_slot_ = kTexts;  // of the finding in front; none yet
  bool repeated_ = false;
};

void FileFindings::Run::add(long line, Severity severity, std::string_view text) {
  unsigned slot = kTexts;
  if (texts_[last_slot_] == text) {
    slot = last_slot_;
  } else {
    for (unsigned s = 0; s < kTexts; ++s)
      if (texts_[s] == text) slot = s;
  }
  const long distance = line - last_line_;
  if (distance < 0) sorted = false;
  const auto zigzag = (static_cast<std::uint64_t>(distance) << 1) ^ static_cast<std::uint64_t>(distance >> 63);
  const unsigned near = zigzag < kFarDistance ? static_cast<unsigned>(zigzag) : kFarDistance;
  bytes += static_cast<char>(slot | (severity == Severity::kWarning ? kWarningBit : 0U) | near << kDistanceShift);
  if (near == kFarDistance) put_varint(bytes, zigzag);
  if (slot == kTexts) {
    put_varint(bytes, text.size());
    bytes.append(text);
    slot = next_slot_;
    next_slot_ = (next_slot_ + 1) % kTexts;
    texts_[slot] = text;
  }
  last_slot_ = slot;
  lowest = count == 0 ? line : std::min(lowest, line);
  highest = count == 0 ? line : std::max(highest, line);
  last_line_ = line;
  ++count;
}

void FileFindings::Run::clear() { *this = Run{}; }

void FileFindings::Run::sort() {
  if (sorted) return;
  std::vector<Entry> entries;
  entries.reserve(count);
  Reader reader(bytes);
  for (Entry entry{}; reader.next(entry);) entries.push_back(entry);
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.line < b.line; });
  Run in_order;
  for (const Entry& entry : entries) in_order.add(entry.line, entry.severity, entry.text);
  *this = std::move(in_order);
}

FileFindings::~FileFindings() {
  if (spill_file_ != nullptr) std::fclose(spill_file_);
}

void FileFindings::add(long line, Severity severity, std::string_view text) {
  if (severity == Severity::kError) ++errors_;
  held_.add(line, severity, text);
  if (held_.count >= most_held_ || held_.bytes.size() >= kMostHeldBytes) spill();
}

void FileFindings::add_first(long line, Severity severity, std::string_view text) {
  if (severity == Severity::kError) ++errors_;
  first_.add(line, severity, text);
}

void FileFindings::pass_on(const Entry& entry, bool repeats) {
  ++(entry.severity == Severity::kError ? summary_.errors : summary_.warnings);
  sink_.report({file_, entry.line, entry.severity, entry.text, repeats});
}

void FileFindings::spill() {
  held_.sort();
  Spilled run{spill_end_, held_.bytes.size(), held_.lowest, held_.highest, {}};
  // When the file cannot be made or written, the run stays in memory.
  if (!spill_failed_ && spill_file_ == nullptr) spill_file_ = std::tmpfile();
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
  struct Source {
    std::vector<const Spilled*> spilled;  // the runs still to read, from the back
    std::string buffer;                   // a run read from the file
    Reader reader{{}};
    Entry entry{};
    bool have = false;
  };
  std::vector<Source> sources;  // not moved once made: readers point into their buffers
  auto read_spilled = [&](Source& source) {
    while (!source.spilled.empty()) {
      const Spilled& run = *source.spilled.back();
      source.spilled.pop_back();
      std::string_view bytes = run.bytes;
      if (bytes.empty()) {
        source.buffer.resize(run.size);
        if (std::fseek(spill_file_, run.offset, SEEK_SET) != 0 ||
            std::fread(source.buffer.data(), 1, run.size, spill_file_) != run.size)
          continue;
        bytes = source.buffer;
      }
      source.reader = Reader(bytes);
      if (source.reader.next(source.entry)) return true;
    }
    return false;
  };
  auto advance = [&](Source& source) {
    source.have = source.reader.next(source.entry) || read_spilled(source);
  };
  sources.reserve(spilled_.size() + 2);
  sources.emplace_back().reader = Reader(first_.bytes);
  for (std::size_t i = 0; i < spilled_.size(); ++i) {
    if (i == 0 || spilled_[i].lowest < spilled_[i - 1].highest) sources.emplace_back();
    sources.back().spilled.insert(sources.back().spilled.begin(), &spilled_[i]);
  }
  sources.emplace_back().reader = Reader(held_.bytes);
  std::vector<Source*> live;
  for (Source& source : sources) {
    advance(source);
    if (source.have) live.push_back(&source);
  }
  // A finding repeats the text of the one passed on in front when both
  // come from the same run and its reader says so.
  const Source* last = nullptr;
  while (live.size() > 1) {
    std::size_t least = 0;
    for (std::size_t i = 1; i < live.size(); ++i)
      if (live[i]->entry.line < live[least]->entry.line) least = i;
    Source& source = *live[least];
    pass_on(source.entry, last == &source && source.reader.repeated());
    last = &source;
    advance(source);
    if (!source.have) live.erase(live.begin() + static_cast<std::ptrdiff_t>(least));
  }
  if (!live.empty()) {
    Source& only = *live.front();
    bool repeats = last == &only && only.reader.repeated();
    for (;;) {
      pass_on(only.entry, repeats);
      if (only.reader.next(only.entry)) {
        repeats = only.reader.repeated();
      } else if (read_spilled(only)) {
        repeats = false;
      } else {
        break;
      }
    }
  }
  discard();
}

}  // namespace lakereport
