// The findings of one checked file, held until they can be passed on in
// the order of their lines: a block's rows are checked before it is known
// whether the block ends without an end row, which is reported at its
// marker's line, in front of them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/check/check.h"

namespace lakereport {

class FileFindings {
 public:
  FileFindings(std::string_view file, FindingSink& sink, CheckSummary& summary)
      : file_(file), sink_(sink), summary_(summary) {}
  ~FileFindings();
  FileFindings(const FileFindings&) = delete;
  FileFindings& operator=(const FileFindings&) = delete;

  void add(long line, Severity severity, std::string_view text);
  void error(long line, std::string_view text) { add(line, Severity::kError, text); }
  void warning(long line, std::string_view text) { add(line, Severity::kWarning, text); }
  /// Adds a finding that goes in front of every one held.
  void add_first(long line, Severity severity, std::string_view text);

  /// How many errors have been added.
  long errors() const { return errors_; }

  /// How many findings are held, at least.
  std::size_t held() const { return first_.items.size() + held_.items.size() + (spilled_ != nullptr ? kMostHeld : 0); }
  /// Drops every finding held, passing on nothing.
  void discard();

  /// Passes on and counts what is held, in the order of the lines (those of
  /// the same line in the order they came; those added first in front).
  void flush();

 private:
  struct Item {
    long line;
    std::uint32_t begin;  // of the text in `texts`
    std::uint32_t size : 31;
    std::uint32_t warning : 1;
    Severity severity() const { return warning ? Severity::kWarning : Severity::kError; }
  };
  // Findings in memory; a text that repeats the one before is kept once.
  struct Held {
    std::vector<Item> items;
    std::string texts;
    std::string_view text(const Item& item) const { return std::string_view(texts).substr(item.begin, item.size); }
    void add(long line, Severity severity, std::string_view text);
    void sort();
    void clear();
  };
  void pass_on(long line, Severity severity, std::string_view text);
  void spill();  // moves the findings held in memory to the spill file

  std::string_view file_;
  FindingSink& sink_;
  CheckSummary& summary_;
  Held first_;
  Held held_;
  // Beyond this many findings held in memory, they wait in a temporary file.
  static constexpr std::size_t kMostHeld = std::size_t{1} << 16;
  long errors_ = 0;
  std::FILE* spilled_ = nullptr;
  long spilled_end_ = 0;       // the bytes of the spill file that hold whole findings
  bool spill_failed_ = false;  // no temporary file, or one that could not be written
};

}  // namespace lakereport
