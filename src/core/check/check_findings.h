// The findings of one checked file, held until they can be passed on in
// the order of their lines: a block's rows are checked before it is known
// whether the block ends without an end row, which is reported at its
// marker's line, in front of them.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/check/check.h"

namespace lakereport {

class FileFindings {
 public:
  /// Beyond `most_held` findings (or 1 MiB of them) in memory, they wait
  /// in a temporary file.
  FileFindings(std::string_view file, FindingSink& sink, CheckSummary& summary, std::size_t most_held = kMostHeld)
      : file_(file), sink_(sink), summary_(summary), most_held_(most_held) {}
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

  /// How many findings are held.
  std::size_t held() const { return first_.count + held_.count + spilled_count_; }
  /// Drops every finding held, passing on nothing.
  void discard();

  /// Passes on and counts what is held, in the order of the lines (those of
  /// the same line in the order they came; those added first in front).
  void flush();

 private:
  // A finding held as it was added.
  struct Entry {
    long line;
    Severity severity;
    std::string_view text;
  };
  // The last few distinct texts of a run, each named by its slot.
  static constexpr unsigned kTexts = 7;

  // Findings in the order they were added, a few bytes each: a head byte
  // (the text's slot, or kTexts for a new text; the severity; the line's
  // distance from the finding in front when it is 0 to 14), then that
  // distance when it is not (a zigzag varint), then a new text (its size
  // as a varint, and its bytes), which takes the next slot in turn. Most
  // findings of a block are one head byte: the next line, a text met lately.
  struct Run {
    std::string bytes;
    std::size_t count = 0;
    long lowest = 0;     // the lowest line
    long highest = 0;    // the highest line
    bool sorted = true;  // no line lower than the one in front

    void add(long line, Severity severity, std::string_view text);
    void clear();
    // The same findings in the order of their lines (a stable sort).
    void sort();

   private:
    long last_line_ = 0;
    std::array<std::string, kTexts> texts_{};
    unsigned next_slot_ = 0;  // the slot a new text takes
    unsigned last_slot_ = 0;  // the slot used last
  };
  class Reader;  // reads a run back, finding by finding

  // A run of findings in the temporary file, or kept in memory (`bytes`)
  // when the file could not be written.
  struct Spilled {
    long offset = 0;
    std::size_t size = 0;
    long lowest = 0;
    long highest = 0;
    std::string bytes;
  };
  void pass_on(const Entry& entry, bool repeats);
  void spill();  // moves the findings held in memory to the spill file

  static constexpr std::size_t kMostHeld = std::size_t{1} << 18;
  // Beyond this many bytes held, the findings are spilled too.
  static constexpr std::size_t kMostHeldBytes = std::size_t{1} << 20;

  std::string_view file_;
  FindingSink& sink_;
  CheckSummary& summary_;
  std::size_t most_held_;
  Run first_;
  Run held_;
  long errors_ = 0;
  std::FILE* spill_file_ = nullptr;
  long spill_end_ = 0;         // the bytes written to the spill file
  bool spill_failed_ = false;  // no temporary file, or one that could not be written
  std::vector<Spilled> spilled_;
  std::size_t spilled_count_ = 0;  // the findings in spilled_
};

}  // namespace lakereport
