#include "check_command.h"

#include <charconv>
#include <string>

#include "check.h"

namespace lakereport {

namespace {

// Writes each finding as one line, through a buffer of its own.
class PrintingSink : public FindingSink {
 public:
  PrintingSink(const DataFolder& folder, std::FILE* out)
      : lakes_path_(folder.path_of("lakes.lst")), database_path_(folder.path_of("lake.dat")), out_(out) {
    buffer_.reserve(kFlushAt + 4096);
  }
  ~PrintingSink() override { flush(); }

  void report(const Finding& finding) override {
    buffer_ += finding.file == "lakes.lst" ? lakes_path_ : database_path_;
    if (finding.line > 0) {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, finding.line).ptr;
      buffer_ += ':';
      buffer_.append(digits, end);
    }
    buffer_ += finding.severity == Severity::kError ? ": error: " : ": warning: ";
    buffer_ += finding.text;
    buffer_ += '\n';
    if (buffer_.size() >= kFlushAt) flush();
  }
  void line(const std::string& text) {
    buffer_ += text;
    buffer_ += '\n';
  }
  void flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kFlushAt = std::size_t{1} << 16;
  std::string lakes_path_;
  std::string database_path_;
  std::FILE* out_;
  std::string buffer_;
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
