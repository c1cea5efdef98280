// Fuzz target: the lake list loader. The input is "lakes.lst". FormCreate
// must fill the list and LakeNames exactly as a plain reading of the lines
// gives them, whether the file arrives whole or in short reads, and every
// selection must then name the right lake.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/system/lakereport.h"
#include "fuzz_support.h"

namespace lakereport::fuzzing {
namespace {

struct Expected {
  std::vector<std::string> names;
  bool more_than_100 = false;
};

// The lines of the file, written out plainly: everything from a Ctrl-Z on is
// gone, only a CR ends a line and takes a LF directly behind it along, a name
// keeps its first 90 bytes, and a line is read even when it is empty and the
// last one, as long as some byte is left before it.
Expected expected_names(std::string bytes) {
  if (const auto z = bytes.find('\x1a'); z != std::string::npos) bytes.resize(z);
  Expected e;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t cr = bytes.find('\r', pos);
    const std::size_t stop = cr == std::string::npos ? bytes.size() : cr;
    e.names.push_back(bytes.substr(pos, std::min(stop - pos, kMaxNameLength)));
    pos = stop;
    if (cr != std::string::npos) {
      ++pos;
      if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    if (pos >= bytes.size()) break;
    if (e.names.size() == static_cast<std::size_t>(kMaxLakes)) {
      e.more_than_100 = true;
      break;
    }
  }
  return e;
}

struct Loaded {
  WorkingData data;
  Environment environment;
  FakeWindow window;
};

void load(Loaded& run, const std::string& bytes, std::size_t chunk) {
  auto folder = std::make_shared<MemoryFolder>();
  folder->files["lakes.lst"] = bytes;
  folder->piece = chunk;
  run.environment.folder = folder;
  run_guarded(run.window, [&] { FormCreate(run.data, run.environment, run.window); });
}

}  // namespace
}  // namespace lakereport::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lakereport;
  using namespace lakereport::fuzzing;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Expected want = expected_names(bytes);

  Loaded whole;
  load(whole, bytes, 0);
  FUZZ_CHECK(whole.window.error_reports.empty());
  FUZZ_CHECK(whole.window.items == want.names);
  for (std::size_t n = 1; n <= static_cast<std::size_t>(kMaxLakes); ++n)
    FUZZ_CHECK(whole.data.LakeNames[n] == (n <= want.names.size() ? want.names[n - 1] : std::string()));
  FUZZ_CHECK(whole.data.LakeNames[0].empty());
  if (want.more_than_100) {
    FUZZ_CHECK(whole.window.messages == std::vector<std::string>{kMoreThan100Lakes});
    // The message names the line that was not read.
    FUZZ_CHECK(whole.window.message_places[0].line == kMaxLakes + 1);
  } else {
    FUZZ_CHECK(whole.window.messages.empty());
  }

  // Short reads change nothing, the lines of messages included.
  Loaded chunked;
  load(chunked, bytes, 1 + size % 13);
  FUZZ_CHECK(chunked.window.items == whole.window.items);
  FUZZ_CHECK(chunked.window.messages == whole.window.messages);
  FUZZ_CHECK(same_places(chunked.window.message_places, whole.window.message_places));
  FUZZ_CHECK(chunked.data.LakeNames == whole.data.LakeNames);

  // Every selection, none and one past the list included, names its lake.
  const int items = static_cast<int>(whole.window.items.size());
  for (int index = -1; index <= items; ++index) {
    whole.window.item_index = index;
    run_guarded(whole.window, [&] { ComboBox1Change(whole.data, whole.window); });
    const std::string& name =
        index >= 0 && index < items ? want.names[static_cast<std::size_t>(index)] : whole.data.LakeNames[0];
    FUZZ_CHECK(whole.data.SelectedLake == index + 1);
    FUZZ_CHECK(whole.data.ReportLakeName == name);
    FUZZ_CHECK(whole.window.captions[Caption::Label5] == name);
    FUZZ_CHECK(whole.window.label5_visible);
  }
  FUZZ_CHECK(whole.window.error_reports.empty());
  return 0;
}
