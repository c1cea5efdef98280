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
  /// Beyond `most_held` items of findings (a repeat of many is one item),
  /// or 1 MiB of them, in memory, they wait in a temporary file.
  FileFindings(std::string_view file, FindingSink& sink, CheckSummary& summary, std::size_t most_held = kMostHeld)
      : file_(file), sink_(sink), summary_(summary), most_held_(most_held) {}
  ~FileFindings();
  FileFindings(const FileFindings&) = delete;
  FileFindings& operator=(const FileFindings&) = delete;

  void add(long line, Severity severity, std::string_view text);
  void error(long line, std::string_view text) { add(line, Severity::kError, text); }
  void warning(long line, std::string_view text) { add(line, Severity::kWarning, text); }
  /// The findings of rows of the same findings one after the other most.
  static constexpr std::size_t kMostAlike = 2;
  /// Adds the findings of `rows` rows, the first on line `line`, each
  /// `step` lines behind the one in front: `texts`, `n` of them (1 to
  /// kMostAlike), on each row's line.
  void add_rows(long line, long rows, long step, Severity severity, const std::string_view* texts, std::size_t n);
  /// Adds the findings of `rows` rows on lines one after the other, the
  /// first on line `line`: row i has `texts[0]` where bit 0 of `codes[i]`
  /// is set and `texts[1]` behind it where bit 1 is, none where `codes[i]`
  /// is 0.
  void add_row_codes(long line, long rows, Severity severity, const std::string_view* texts, const std::uint8_t* codes);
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
  static constexpr unsigned kTexts = 6;
  // The last two findings of a run as it knows them (the last in front):
  // their lines, their texts' slots and severities. (Held field by field,
  // each read as it was written.)
  struct LastTwo {
    long line[2] = {0, 0};
    unsigned slot[2] = {0, 0};
    Severity severity[2] = {Severity::kError, Severity::kError};
    unsigned count = 0;

    void push(long l, unsigned s, Severity v) {
      line[1] = line[0];
      slot[1] = slot[0];
      severity[1] = severity[0];
      line[0] = l;
      slot[0] = s;
      severity[0] = v;
      count = count < 2 ? count + 1 : 2;
    }
  };

  // Findings in the order they were added, a few bytes each. An item is a
  // head byte -- a slot (0 to kTexts - 1, kTexts for a new text, kTexts + 1
  // for a repeat), a bit, and a distance of lines 0 to 14 (zigzag), or 15
  // when the distance follows as a zigzag varint -- then, for a new text,
  // its size as a varint and its bytes; it takes the next slot in turn that
  // neither of the last two findings names.
  // The bit is the severity (set: a warning) of a finding, which lies the
  // distance from the finding in front. A repeat's bit is its period less
  // one: a varint count follows, of findings that each have the text and
  // severity of the finding a period (1 or 2) in front of it and lie the
  // distance from that one. A repeat of count 0 is rows of codes instead: a
  // byte of the severity (bit 6) and the slots of the two texts (bits 0-2
  // and 3-5, kTexts for a new text, whose size and bytes follow in turn and
  // which takes a slot as above, never the other text's), the rows as a
  // varint, and their codes, 2 bits a row, 4 rows a byte (the first in the
  // low bits); the distance is that of the first row, which has a finding,
  // as the last does. Most findings of a block are one head byte -- the
  // next line, a text met lately -- a run of rows with the same warnings is
  // one repeat, and rows of one or both of the same two warnings in any
  // turn are rows of codes.
  struct Run {
    std::string bytes;
    std::size_t count = 0;  // the findings
    std::size_t items = 0;  // the items of `bytes`
    long lowest = 0;        // the lowest line
    long highest = 0;       // the highest line
    bool sorted = true;     // no line lower than the one in front

    void add(long line, Severity severity, std::string_view text);
    void add_row_codes(long line, long rows, Severity severity, const std::string_view* texts,
                       const std::uint8_t* codes);
    // Adds `rows` rows more of the findings of the last `period` added
    // (those of one line), each row `step` lines behind the one in front.
    void repeat_rows(long rows, long step, unsigned period);
    // Writes the repeat being counted: `bytes` then holds every finding.
    void finish();
    void clear();
    // The same findings in the order of their lines (a stable sort).
    void sort();

   private:
    unsigned slot_of(std::string_view text) const;
    void write_head(unsigned slot, unsigned bit, long distance);

    std::array<std::string, kTexts> texts_{};
    unsigned next_slot_ = 0;  // the slot a new text takes
    LastTwo seen_;
    // The repeat being counted: findings not yet in `bytes`.
    unsigned period_ = 0;
    long distance_ = 0;
    std::size_t repeats_ = 0;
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
  void pass_on(const Entry& entry, std::uint64_t text_key);
  // Passes on the repeat or the rows of codes that `reader` reads next, if
  // it does, in one call; whether it did.
  bool pass_on_repeat(Reader& reader);
  bool pass_on_row_codes(Reader& reader);
  void spill();  // moves the findings held in memory to the spill file

  static constexpr std::size_t kMostHeld = std::size_t{1} << 18;
  // Rows of codes fewer than this are held as findings of their own.
  static constexpr long kFewRowCodes = 8;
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
