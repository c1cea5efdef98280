/*
 * Gives the checker a sink that writes each finding as a JSON object when it is reported; the
 * summary follows through the same write(). A failed write doesn't stop the check: its errno waits
 * in the sink for check_status.
 */
#include "batch/check_json.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <string>

#include "batch/check_command.h"
#include "core/check/check.h"
#include "core/system/lakereport.h"
#include "core/display/display_text.h"

namespace lakereport {

namespace {

class JsonLinesSink : public FindingSink {
 public:
  JsonLinesSink(const DataFolder& folder, std::FILE* out)
      : lakes_path_(display_utf8(folder.path_of(kLakesFile))),
        database_path_(display_utf8(folder.path_of(kDatabaseFile))),
        out_(out) {}

  void report(const Finding& finding) override {
    // The ordered type keeps the keys as listed; plain json would sort "message" before
    // "severity".
    const nlohmann::ordered_json object = {
        {"file", finding.file == kLakesFile ? lakes_path_ : database_path_},
        {"line", finding.line},
        {"severity", finding.severity == Severity::kError ? "error" : "warning"},
        {"message", display_utf8(finding.text)},
    };
    write(object);
  }
  void write(const nlohmann::ordered_json& object) {
    // Without an indent, dump() escapes line breaks inside strings, so an object stays on one
    // line; it throws on invalid UTF-8.
    const std::string line = object.dump() + "\n";
    if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() && error_ == 0) error_ = errno;
  }
  /// The errno of the first write that failed, 0 when none did.
  int error() const { return error_; }

 private:
  std::string lakes_path_;
  std::string database_path_;
  std::FILE* out_;
  int error_ = 0;
};

}  // namespace

int run_check_json(const DataFolder& folder, int lake, std::FILE* out) {
  JsonLinesSink sink(folder, out);
  const CheckSummary summary = check_lake_files(folder, lake, sink);
  // Written before error() is read, so that its own failure counts too.
  sink.write({{"errors", summary.errors}, {"warnings", summary.warnings}, {"lakes", summary.lakes}});
  return check_status(summary, sink.error(), out);
}

}  // namespace lakereport
