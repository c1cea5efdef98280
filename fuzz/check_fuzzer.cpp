// Fuzz target: checking against the create command. The first byte is the
// size of the short reads the files arrive in (0: whole), the second (% 7)
// one of the first six lakes or, with 0, every lake at once, and (/ 7) the
// kind of lanes (none, SSE2, AVX2: fuzz_support.h); the rest is "lake.dat",
// beside a list of 100 names.
//
// Checking one lake alone must find an error exactly
// when its create command ends with a message or an error, lines that end
// in LF alone included. When the command raises an error at a row, the
// first error found in the block (a line ending in LF alone aside) is on
// that line and ends with that text; when a Ctrl-Z ends the block before
// its end row, the check names the line of the command's message.
// Checking every lake at once must give each file's findings in the order of
// their lines and count them in the summary.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/check/check.h"
#include "core/system/lakereport.h"
#include "fuzz_support.h"

namespace lakereport::fuzzing {
namespace {

constexpr const char* kLineFeedAlone = "a line ends in LF alone";
constexpr int kLakesChecked = 6;

struct Kept {
  std::string file;
  long line;
  Severity severity;
  std::string text;
};

class Recorder : public FindingSink {
 public:
  std::vector<Kept> findings;
  void report(const Finding& f) override {
    findings.push_back({std::string(f.file), f.line, f.severity, std::string(f.text)});
  }
};

// Whether a line numbered above `after` and up to `upto` of `dat` begins
// with a block marker: lines end at a CR (with an LF right behind it), and
// a Ctrl-Z ends the file.
bool marker_between(const std::string& dat, long after, long upto) {
  long line = 1;
  for (std::size_t at = 0; at < dat.size() && line <= upto;) {
    if (line > after && dat.compare(at, 4, "****") == 0) return true;
    const std::size_t cr = dat.find_first_of(std::string("\r\x1a", 2), at);
    if (cr == std::string::npos || dat[cr] == '\x1a') break;
    at = cr + 1;
    if (at < dat.size() && dat[at] == '\n') ++at;
    ++line;
  }
  return false;
}

void check_lake(const std::shared_ptr<MemoryFolder>& folder, int lake) {
  Recorder recorder;
  const CheckSummary summary = check_lake_files(*folder, lake, recorder);
  long errors = 0;
  const Kept* first_row_error = nullptr;
  long next_marker = 0;  // where the block ran into the next marker
  long ctrl_z = 0;       // where a Ctrl-Z ended the block
  for (const Kept& k : recorder.findings) {
    if (k.severity != Severity::kError) continue;
    ++errors;
    if (k.file != "lake.dat" || k.text.starts_with(kLineFeedAlone)) continue;
    if (k.text.ends_with("a Ctrl-Z ends the file first")) ctrl_z = k.line;
    if (const auto at = k.text.find("the block marker on line "); at != std::string::npos)
      next_marker = std::stol(k.text.substr(at + 25));
    if (k.text.find("the block marker comes first") != std::string::npos) next_marker = k.line;
    if (first_row_error == nullptr && k.text.find("ends without an end row") == std::string::npos) first_row_error = &k;
  }
  FUZZ_CHECK(summary.errors >= errors);

  WorkingData data;
  Environment environment;
  environment.folder = folder;
  FakeWindow window;
  window.item_index = lake - 1;
  bool read = false;
  run_guarded(window, [&] { read = ReadLakeBlock(data, environment, window); });
  FUZZ_CHECK((errors == 0) == read);
  if (ctrl_z != 0 && window.error_reports.empty())
    FUZZ_CHECK(window.message_places.size() == 1 && window.message_places[0].line == ctrl_z);
  if (!window.error_reports.empty()) {
    const std::string& raised = window.error_reports[0];
    const std::string text = raised.substr(0, raised.size() - 1);  // without the full stop
    // A row that runs into the next marker ends the block there, while the
    // command reads on to the row's last number: a real too big behind the
    // marker is raised first.
    // An end row whose level does not read runs into the marker as well,
    // though the check names only the level's token.
    const long raised_line = window.error_places[0].line;
    const bool overflow_behind =
        text == "Floating point overflow" &&
        ((next_marker != 0 && raised_line >= next_marker) ||
         (first_row_error != nullptr &&
          marker_between(folder->files["lake.dat"], first_row_error->line, raised_line)));
    if (!overflow_behind && first_row_error != nullptr) {
      FUZZ_CHECK(first_row_error->line == raised_line);
      FUZZ_CHECK(first_row_error->text.ends_with(text));
    } else if (!overflow_behind) {
      // The row ran into the next marker, whose "****" does not convert.
      FUZZ_CHECK(next_marker == raised_line);
      FUZZ_CHECK(text == "Invalid numeric input");
    }
  }
}

void check_all(const std::shared_ptr<MemoryFolder>& folder) {
  Recorder recorder;
  const CheckSummary summary = check_lake_files(*folder, 0, recorder);
  long errors = 0, warnings = 0;
  for (std::size_t i = 0; i < recorder.findings.size(); ++i) {
    const Kept& k = recorder.findings[i];
    ++(k.severity == Severity::kError ? errors : warnings);
    if (i > 0 && recorder.findings[i - 1].file == k.file) FUZZ_CHECK(recorder.findings[i - 1].line <= k.line);
    if (i > 0 && recorder.findings[i - 1].file != k.file) FUZZ_CHECK(k.file == "lake.dat");
  }
  FUZZ_CHECK(errors == summary.errors && warnings == summary.warnings);
  FUZZ_CHECK(summary.lakes == kMaxLakes);
}

}  // namespace
}  // namespace lakereport::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lakereport;
  using namespace lakereport::fuzzing;
  const std::size_t chunk = take_le(data, size, 1);
  const auto second = static_cast<unsigned>(take_le(data, size, 1));
  const int lake = static_cast<int>(second % (kLakesChecked + 1));
  use_row_lanes_of(second / (kLakesChecked + 1));
  auto folder = std::make_shared<MemoryFolder>();
  std::string names;
  for (int i = 1; i <= kMaxLakes; ++i) names += "Lake " + std::to_string(i) + "\r\n";
  folder->files["lakes.lst"] = names;
  folder->files["lake.dat"] = std::string(reinterpret_cast<const char*>(data), size);
  folder->piece = chunk;
  if (lake == 0) {
    check_all(folder);
  } else {
    check_lake(folder, lake);
  }
  return 0;
}
