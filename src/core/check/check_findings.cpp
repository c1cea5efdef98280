#include "core/check/check_findings.h"

#include <algorithm>
#include <cstdint>

namespace lakereport {

namespace {

// A finding in the spill file: its line, severity and text size, then the text.
struct Record {
  long line;
  std::int32_t severity;
  std::uint32_t size;
};

}  // namespace

void FileFindings::Held::add(long line, Severity severity, std::string_view text) {
  // A finding's text is a line of a few hundred bytes at the most.
  Item item{line, static_cast<std::uint32_t>(texts.size()), static_cast<std::uint32_t>(text.size() & 0x7FFFFFFF),
            severity == Severity::kWarning};
  if (!items.empty() && this->text(items.back()) == text) {
    item.begin = items.back().begin;
  } else {
    texts.append(text);
  }
  items.push_back(item);
}

void FileFindings::Held::sort() {
  auto by_line = [](const Item& a, const Item& b) { return a.line < b.line; };
  if (!std::is_sorted(items.begin(), items.end(), by_line)) std::stable_sort(items.begin(), items.end(), by_line);
}

void FileFindings::Held::clear() {
  items.clear();
  texts.clear();
}

FileFindings::~FileFindings() {
  if (spilled_ != nullptr) std::fclose(spilled_);
}

void FileFindings::add(long line, Severity severity, std::string_view text) {
  if (severity == Severity::kError) ++errors_;
  held_.add(line, severity, text);
  if (held_.items.size() >= kMostHeld) spill();
}

void FileFindings::add_first(long line, Severity severity, std::string_view text) {
  if (severity == Severity::kError) ++errors_;
  first_.add(line, severity, text);
}

void FileFindings::pass_on(long line, Severity severity, std::string_view text) {
  ++(severity == Severity::kError ? summary_.errors : summary_.warnings);
  sink_.report({file_, line, severity, text});
}

void FileFindings::spill() {
  // When the file cannot be made or written, the findings stay in memory.
  if (spill_failed_) return;
  if (spilled_ == nullptr) spilled_ = std::tmpfile();
  if (spilled_ == nullptr) {
    spill_failed_ = true;
    return;
  }
  held_.sort();
  bool written = true;
  for (const Item& item : held_.items) {
    const Record record{item.line, static_cast<std::int32_t>(item.severity()), item.size};
    written = written && std::fwrite(&record, sizeof record, 1, spilled_) == 1 &&
              std::fwrite(held_.texts.data() + item.begin, 1, item.size, spilled_) == item.size;
  }
  if (!written || std::fflush(spilled_) != 0) {
    spill_failed_ = true;
    return;
  }
  spilled_end_ = std::ftell(spilled_);
  held_.clear();
}

void FileFindings::discard() {
  first_.clear();
  held_.clear();
  if (spilled_ != nullptr) std::fclose(spilled_);
  spilled_ = nullptr;
  spilled_end_ = 0;
}

void FileFindings::flush() {
  // Three runs in the order of their lines, merged: those added first,
  // those spilled, and those held (those added out of order among them
  // sorted in). On the same line they come in that order.
  first_.sort();
  held_.sort();
  auto first = first_.items.begin();
  auto held = held_.items.begin();
  Record record{};
  std::string text;
  bool have_record = false;
  auto read_record = [&] {
    have_record = spilled_ != nullptr && std::ftell(spilled_) < spilled_end_ &&
                  std::fread(&record, sizeof record, 1, spilled_) == 1;
    if (have_record) {
      text.resize(record.size);
      have_record = std::fread(text.data(), 1, text.size(), spilled_) == text.size();
    }
  };
  if (spilled_ != nullptr) std::rewind(spilled_);
  read_record();
  for (;;) {
    const bool have_first = first != first_.items.end();
    const bool have_held = held != held_.items.end();
    if (!have_first && !have_record && !have_held) break;
    const long first_line = have_first ? first->line : 0;
    if (have_first && (!have_record || first_line <= record.line) && (!have_held || first_line <= held->line)) {
      pass_on(first->line, first->severity(), first_.text(*first));
      ++first;
    } else if (have_record && (!have_held || record.line <= held->line)) {
      pass_on(record.line, static_cast<Severity>(record.severity), text);
      read_record();
    } else {
      pass_on(held->line, held->severity(), held_.text(*held));
      ++held;
    }
  }
  discard();
}

}  // namespace lakereport
