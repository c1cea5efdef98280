#include "batch/check_command.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "batch/terminal_text.h"
#include "core/base/file_errors.h"
#include "core/check/check.h"
#include "core/system/lakereport.h"

namespace lakereport {

namespace {

// Whether `text` holds a byte that terminal_safe would write otherwise:
// one outside the printable ASCII. Eight bytes at a time: a word holds a
// byte below 32 when subtracting 32 from each borrows into a clear top
// bit, a byte 127 when its xor with 127 holds a zero byte.
bool needs_escapes(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, text.data() + i, 8);
    const std::uint64_t x = w ^ (kOnes * 127);
    if (((w & kTops) | ((w - kOnes * 32) & ~w & kTops) | ((x - kOnes) & ~x & kTops)) != 0) return true;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c >= 127) return true;
  }
  return false;
}

// Writes each finding as one line, through a buffer of its own. Paths and
// tokens come from the user and the files: their control characters are
// written as escapes, as on standard error.
class PrintingSink final : public FindingSink {
 public:
  PrintingSink(const DataFolder& folder, std::FILE* out)
      : lakes_path_(terminal_safe(folder.path_of(kLakesFile))),
        database_path_(terminal_safe(folder.path_of(kDatabaseFile))),
        out_(out) {
    buffer_.resize(kFlushAt);
  }
  ~PrintingSink() override { flush(); }

  void report(const Finding& finding) override {
    const Tail& tail = tail_of(finding);
    const Padded& path = finding.file == kLakesFile ? lakes_path_ : database_path_;
    char* p = room(path.size + 24 + tail.written.size);
    p = put(p, path);
    if (finding.line > 0) {
      *p++ = ':';
      count_to(finding.line);
      for (std::size_t i = 0; i < line_size_; i += 8) std::memcpy(p + i, &line_words_[i / 8], 8);
      p += line_size_;
    }
    p = put(p, tail.written);
    used_ = static_cast<std::size_t>(p - buffer_.data());
    if (used_ >= kFlushAt) flush();
  }
  // Rows of findings on one line each, the line counted on from row to
  // row: written from one copy of a row's lines in which only the line
  // number changes.
  void report_repeats(const Finding* last, unsigned period, long step, std::size_t count) override {
    if (period == 2 && count > 0 && last[1].line == last[0].line + step) {
      // A repeat that begins inside a row: the row is completed first.
      Finding first = last[0];
      first.line += step;
      report(first);
      const Finding row[2] = {last[1], first};
      report_repeats(row, 2, step, count - 1);
      return;
    }
    // A few rows cost less written finding by finding.
    bool rows = last[0].line > 0 && step > 0 && step < 10 && count >= kFewRows * period;
    for (unsigned i = 1; i < period; ++i) rows = rows && last[i].line == last[0].line && last[i].file == last[0].file;
    if (!rows) {
      FindingSink::report_repeats(last, period, step, count);
      return;
    }
    const long line = write_rows(last, period, step, count / period);
    for (std::size_t i = 0; i < count % period; ++i) {
      Finding finding = last[i];
      finding.line = line + step;
      report(finding);
    }
  }
  // Rows of one or both of two findings, line after line: written from a
  // copy of each of the three kinds of row in which only the line number
  // changes.
  void report_row_codes(long line, std::size_t rows, const Finding* texts, const std::uint8_t* codes) override {
    if (line <= 0 || texts[0].file != texts[1].file) {
      FindingSink::report_row_codes(line, rows, texts, codes);
      return;
    }
    const Padded& path = texts[0].file == kLakesFile ? lakes_path_ : database_path_;
    for (unsigned bit = 0; bit < 2; ++bit) {  // copied: the second tail_of may take the first's place
      const Padded& tail = tail_of(texts[bit]).written;
      code_tails_[bit].assign(tail.bytes, 0, tail.size);
    }
    auto code = [&](std::size_t r) { return (codes[r / 4] >> (2 * (r % 4))) & 3U; };
    for (std::size_t r = 0; r < rows;) {
      const long first = line + static_cast<long>(r);
      char digits[24];
      const auto size = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, first).ptr - digits);
      if (size > 8) {  // beyond the counter's 8 digits: finding by finding
        for (; r < rows; ++r)
          for (unsigned bit = 0; bit < 2; ++bit)
            if (((code(r) >> bit) & 1U) != 0) {
              Finding finding = texts[bit];
              finding.line = line + static_cast<long>(r);
              report(finding);
            }
        break;
      }
      const std::size_t here = std::min(rows - r, rows_of_digits(first, size, 1));
      // Row kinds 1, 2 and 3 (and 0, no line) as written, `wide` bytes
      // apart, each copied whole in pieces of kWide; the places of their
      // line numbers (one twice for a row of one line) with the 8 bytes
      // from each on, the number's bytes cleared.
      std::size_t length[4] = {}, at[4][2] = {};
      std::uint64_t behind[4][2] = {};
      for (unsigned kind = 1; kind < 4; ++kind) {
        std::string& row = kinds_[kind];
        row.clear();
        unsigned n = 0;
        for (unsigned bit = 0; bit < 2; ++bit) {
          if (((kind >> bit) & 1U) == 0) continue;
          row.append(path.bytes, 0, path.size);
          row += ':';
          at[kind][n++] = row.size();
          row.append(digits, size);
          row += code_tails_[bit];
        }
        if (n == 1) at[kind][1] = at[kind][0];
        length[kind] = row.size();
      }
      const std::size_t wide = (length[3] + kWide - 1) / kWide * kWide;
      std::string& copies = row_;
      copies.assign(4 * wide, '\0');
      for (unsigned kind = 1; kind < 4; ++kind) {
        copies.replace(kind * wide, length[kind], kinds_[kind]);
        for (unsigned i = 0; i < 2; ++i) {
          std::memcpy(&behind[kind][i], copies.data() + kind * wide + at[kind][i], 8);
          behind[kind][i] &= ~digit_bytes(size);
        }
      }
      DecimalCounter counter(digits, size);
      for (std::size_t left = here; left > 0;) {
        char* p = room(wide);
        const std::size_t fit = std::min(left, (buffer_.size() - used_ - kChunk) / wide);
        for (std::size_t k = 0; k < fit; ++k, ++r) {
          const unsigned kind = code(r);
          const char* from = copies.data() + kind * wide;
          for (std::size_t i = 0; i < wide; i += kWide) std::memcpy(p + i, from + i, kWide);
          const std::uint64_t number = counter.bytes();
          for (unsigned i = 0; i < 2; ++i) {
            const std::uint64_t word = number | behind[kind][i];
            std::memcpy(p + at[kind][i], &word, 8);
          }
          p += length[kind];
          counter.add(1);
        }
        used_ = static_cast<std::size_t>(p - buffer_.data());
        left -= fit;
        if (used_ >= kFlushAt) flush();
      }
    }
    last_line_ = line + static_cast<long>(rows) - 1;
    line_size_ = 0;  // report() writes its line number anew
  }
  void line(const std::string& text) {
    char* p = room(text.size() + 1);
    p = std::copy(text.begin(), text.end(), p);
    *p++ = '\n';
    used_ = static_cast<std::size_t>(p - buffer_.data());
  }
  void flush() {
    if (std::fwrite(buffer_.data(), 1, used_, out_) != used_ && error_ == 0) error_ = errno;
    used_ = 0;
  }
  /// The errno of the first write that failed, 0 when none did.
  int error() const { return error_; }

 private:
  static constexpr std::size_t kFlushAt = std::size_t{1} << 16;
  // The pieces of a line are copied kChunk bytes at a time: each is kept
  // with that many bytes to spare behind it, and so is the room asked for.
  static constexpr std::size_t kChunk = 16;
  struct Padded {
    std::string bytes;
    std::size_t size = 0;
    Padded() = default;
    explicit Padded(const std::string& text) : bytes(text + std::string(kChunk, '\0')), size(text.size()) {}
  };
  static char* put(char* p, const Padded& piece) { return put(p, piece.bytes.data(), piece.size); }
  static char* put(char* p, const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; i += kChunk) std::memcpy(p + i, bytes + i, kChunk);
    return p + size;
  }
  Padded lakes_path_;
  Padded database_path_;
  // Where the next `n` bytes go: the buffer grows when a line is longer
  // than its room.
  char* room(std::size_t n) {
    if (buffer_.size() - used_ < n + kChunk) buffer_.resize(used_ + n + kChunk + kFlushAt);
    return buffer_.data() + used_;
  }

  std::FILE* out_;
  std::string buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
  // What follows the line number, for the last few texts met: most
  // findings repeat one of them.
  struct Tail {
    Severity severity = Severity::kError;
    std::uint64_t key = 0;  // the findings' text key, 0 for none
    std::string text;
    Padded written{std::string(": error: \n")};  // of an empty text
  };
  // Makes line_words_ the digits of `line`: mostly the line of the one
  // before or a few lines behind it, whose last digit is counted on. (The
  // digits are held in words, each read as it was written.)
  void count_to(long line) {
    const long ahead = line - last_line_;
    last_line_ = line;
    if (ahead == 0 && line_size_ != 0) return;
    if (ahead > 0 && ahead < 10 && line_size_ != 0) {
      const std::size_t at = line_size_ - 1;
      const unsigned shift = 8 * (at % 8);
      const auto last = static_cast<long>((line_words_[at / 8] >> shift) & 0xFF) - '0';
      if (last + ahead <= 9) {
        line_words_[at / 8] += static_cast<std::uint64_t>(ahead) << shift;
        return;
      }
    }
    char digits[sizeof line_words_] = {};
    line_size_ = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, line).ptr - digits);
    std::memcpy(line_words_, digits, sizeof digits);
  }
  long last_line_ = 0;
  std::uint64_t line_words_[3] = {};  // the digits of the last line, in the order of memory
  std::size_t line_size_ = 0;         // 0 until a line is written

  // Writes `rows` rows of the findings `seeds`, `period` of them, which lie
  // on one line: each row `step` lines (1 to 9) behind the one in front,
  // the first behind the seeds. The line of the last row.
  long write_rows(const Finding* seeds, unsigned period, long step, std::size_t rows) {
    long line = seeds[0].line;
    while (rows > 0) {
      const long first = line + step;
      char digits[24];
      const auto size = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, first).ptr - digits);
      if (size > 8) {  // beyond the counter's 8 digits: line by line
        for (; rows > 0; --rows) {
          line += step;
          for (unsigned i = 0; i < period; ++i) {
            Finding finding = seeds[i];
            finding.line = line;
            report(finding);
          }
        }
        break;
      }
      const std::size_t here = std::min(rows, rows_of_digits(first, size, step));
      // One row as written, with the 8 bytes from each line number on
      // (the number's bytes cleared).
      std::string& row = row_;
      row.clear();
      std::size_t at[2] = {};
      std::uint64_t behind[2] = {};
      for (unsigned i = 0; i < period; ++i) {
        const Padded& path = seeds[i].file == kLakesFile ? lakes_path_ : database_path_;
        row.append(path.bytes, 0, path.size);
        row += ':';
        at[i] = row.size();
        row.append(digits, size);
        const Padded& tail = tail_of(seeds[i]).written;
        row.append(tail.bytes, 0, tail.size);
      }
      const std::size_t length = row.size();
      row.append(kChunk, '\0');
      for (unsigned i = 0; i < period; ++i) {
        std::memcpy(&behind[i], row.data() + at[i], 8);
        behind[i] &= ~digit_bytes(size);
      }
      DecimalCounter counter(digits, size);
      for (std::size_t left = here; left > 0;) {
        char* p = room(length);
        const std::size_t fit = std::min(left, (buffer_.size() - used_ - kChunk) / length);
        for (std::size_t r = 0; r < fit; ++r, p += length) {
          put(p, row.data(), length);
          const std::uint64_t number = counter.bytes();
          for (unsigned i = 0; i < period; ++i) {
            const std::uint64_t word = number | behind[i];
            std::memcpy(p + at[i], &word, 8);
          }
          counter.add(static_cast<unsigned>(step));
        }
        used_ = static_cast<std::size_t>(p - buffer_.data());
        left -= fit;
        if (used_ >= kFlushAt) flush();
      }
      line = first + static_cast<long>(here - 1) * step;
      rows -= here;
    }
    last_line_ = line;
    line_size_ = 0;  // report() writes its line number anew
    return line;
  }
  // How many rows, the first on line `first` of `size` digits and each
  // `step` lines behind the one in front, have lines of as many digits.
  static std::size_t rows_of_digits(long first, std::size_t size, long step) {
    long limit = 1;
    for (std::size_t i = 0; i < size; ++i) limit *= 10;
    return static_cast<std::size_t>((limit - 1 - first) / step + 1);
  }
  static constexpr std::size_t kFewRows = 4;
  std::string row_;  // the row's lines that write_rows copies, or the kinds of row of report_row_codes
  std::string code_tails_[2];  // the tails of report_row_codes' two findings
  std::string kinds_[4];       // and its kinds of row, 1 to 3
  static constexpr std::size_t kWide = 32;
  // The low `size` bytes of a word set.
  static std::uint64_t digit_bytes(std::size_t size) { return size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1; }
  // A number of 1 to 8 decimal digits in a word, counted on without a
  // carry out of its first digit: byte j holds digit j from the last one
  // up, plus 246, so that a digit that passes 9 wraps around and carries
  // into the next byte as the addition goes.
  class DecimalCounter {
   public:
    DecimalCounter(const char* digits, std::size_t size) : size_(size), mask_(digit_bytes(size)) {
      for (std::size_t j = 0; j < size; ++j)
        value_ |= std::uint64_t{static_cast<unsigned char>(digits[size - 1 - j]) + kBias - '0'} << (8 * j);
    }
    // Adds `n` (0 to 9).
    void add(unsigned n) {
      value_ += n;
      // A byte that wrapped is below 128 now: it gets its 246 back.
      value_ += ((~value_ & kTops & mask_) >> 7) * kBias;
    }
    // The digits in the order of memory, in the low `size` bytes.
    std::uint64_t bytes() const {
      const std::uint64_t ascii = value_ - ((kOnes * (kBias - '0')) & mask_);
      return __builtin_bswap64(ascii) >> (64 - 8 * size_);
    }

   private:
    static constexpr std::uint64_t kBias = 246;
    static constexpr std::uint64_t kOnes = 0x0101010101010101;
    static constexpr std::uint64_t kTops = 0x8080808080808080;
    std::size_t size_;
    std::uint64_t mask_;
    std::uint64_t value_ = 0;
  };

  static constexpr std::size_t kTails = 4;
  std::array<Tail, kTails> tails_{};
  std::size_t last_tail_ = 0;
  std::size_t next_tail_ = 0;  // the one a new text takes

  const Tail& tail_of(const Finding& finding) {
    const std::uint64_t key = finding.text_key;
    auto is = [&](const Tail& t) {
      return t.severity == finding.severity && ((key != 0 && t.key == key) || t.text == finding.text);
    };
    if (is(tails_[last_tail_])) return tails_[last_tail_];
    for (std::size_t i = 0; i < kTails; ++i) {
      if (is(tails_[i])) {
        tails_[i].key = key != 0 ? key : tails_[i].key;
        return tails_[last_tail_ = i];
      }
    }
    Tail& tail = tails_[last_tail_ = next_tail_];
    next_tail_ = (next_tail_ + 1) % kTails;
    tail.severity = finding.severity;
    tail.key = key;
    tail.text.assign(finding.text);
    tail.written = Padded((finding.severity == Severity::kError ? ": error: " : ": warning: ") +
                          (needs_escapes(finding.text) ? terminal_safe(finding.text) : std::string(finding.text)) + "\n");
    return tail;
  }
};

std::string counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "2 errors, 5 warnings in 6 lakes", "1 warning in 1 lake", "no problems in 6 lakes".
std::string summary_line(const CheckSummary& s) {
  std::string text;
  if (s.errors > 0) text = counted(s.errors, "error", "errors");
  if (s.warnings > 0) text += (text.empty() ? "" : ", ") + counted(s.warnings, "warning", "warnings");
  if (text.empty()) text = "no problems";
  return text + " in " + counted(s.lakes, "lake", "lakes");
}

}  // namespace

int run_check(const DataFolder& folder, int lake, std::FILE* out) {
  PrintingSink sink(folder, out);
  const CheckSummary summary = check_lake_files(folder, lake, sink);
  sink.line(summary_line(summary));
  sink.flush();
  return check_status(summary, sink.error(), out);
}

int check_status(const CheckSummary& summary, int error, std::FILE* out) {
  if (std::fflush(out) != 0 && error == 0) error = errno;
  if (error != 0) {
    print_error_line(std::string("lakereport-batch: cannot write the findings: ") + write_error_text(error));
    return 1;
  }
  return summary.errors > 0 ? 1 : 0;
}

}  // namespace lakereport
