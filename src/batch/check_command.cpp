#include "batch/check_command.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "core/check.h"

namespace lakereport {

namespace {

// Writes each finding as one line, through a buffer of its own.
class PrintingSink : public FindingSink {
 public:
  PrintingSink(const DataFolder& folder, std::FILE* out)
      : lakes_path_(folder.path_of("lakes.lst")), database_path_(folder.path_of("lake.dat")), out_(out) {
    buffer_.resize(kFlushAt);
  }
  ~PrintingSink() override { flush(); }

  void report(const Finding& finding) override {
    const std::string& path = finding.file == "lakes.lst" ? lakes_path_ : database_path_;
    const std::string_view severity = finding.severity == Severity::kError ? ": error: " : ": warning: ";
    char* p = room(path.size() + 24 + severity.size() + finding.text.size());
    p = std::copy(path.begin(), path.end(), p);
    if (finding.line > 0) {
      *p++ = ':';
      p = std::to_chars(p, p + 20, finding.line).ptr;
    }
    p = std::copy(severity.begin(), severity.end(), p);
    p = std::copy(finding.text.begin(), finding.text.end(), p);
    *p++ = '\n';
    used_ = static_cast<std::size_t>(p - buffer_.data());
    if (used_ >= kFlushAt) flush();
  }
  void line(const std::string& text) {
    char* p = room(text.size() + 1);
    p = std::copy(text.begin(), text.end(), p);
    *p++ = '\n';
    used_ = static_cast<std::size_t>(p - buffer_.data());
  }
  void flush() {
    std::fwrite(buffer_.data(), 1, used_, out_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kFlushAt = std::size_t{1} << 16;
  std::string lakes_path_;
  std::string database_path_;
  // Where the next `n` bytes go: the buffer grows when a line is longer
  // than its room.
  char* room(std::size_t n) {
    if (buffer_.size() - used_ < n) buffer_.resize(used_ + n + kFlushAt);
    return buffer_.data() + used_;
  }

  std::FILE* out_;
  std::string buffer_;
  std::size_t used_ = 0;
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
  std::fflush(out);
  return summary.errors > 0 ? 1 : 0;
}

}  // namespace lakereport
