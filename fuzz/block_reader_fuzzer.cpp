// Fuzz target: the block reader. The first byte selects the item (-1 to 100),
// the second the size of the short reads "lake.dat" arrives in (0: whole),
// the third the vector lanes of the fast row path (% 3) and which of the
// comparisons below is made (/ 3 % 4); the rest is "lake.dat". ReadLakeBlock
// must end with a block, one message or one error report, and leave a
// well-formed table.
//
// Comparison 3: it must come to the same end however the bytes arrive, and
// whichever way a row is read: a row is read straight from the buffer only
// while at least 512 bytes are buffered, so the file is read a second time
// with blanks appended -- which change nothing, since a number, a line and
// the end of the file all end the same way before blanks as before the end
// -- and in short reads.
//
// Comparisons 0 to 2: all the rows of the input are read with the fast row
// path asked first, in batches of many rows (0) or of one (1), or with rows
// passed first (2), and must be what reading them step by step gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/block/block_rows.h"
#include "core/system/lakereport.h"
#include "fuzz_support.h"
#include "support/rows_read.h"

namespace lakereport::fuzzing {
namespace {

struct Outcome {
  WorkingData data;
  Environment environment;
  FakeWindow window;
  SeenRows seen;
  bool went_on = false;
};

void read_block(Outcome& run, const std::string& bytes, int index, std::size_t chunk) {
  auto folder = std::make_shared<MemoryFolder>();
  folder->files["lake.dat"] = bytes;
  folder->piece = chunk;
  run.environment.folder = folder;
  run.environment.row_observer = &run.seen;
  run.window.item_index = index;
  run_guarded(run.window, [&] { run.went_on = ReadLakeBlock(run.data, run.environment, run.window); });
}

bool starts_with_any(const std::string& text, std::initializer_list<std::string_view> starts) {
  for (const auto s : starts)
    if (text.starts_with(s)) return true;
  return false;
}

void check_outcome(const Outcome& run, int index, std::size_t size) {
  const auto& w = run.window;
  FUZZ_CHECK(run.data.SelectedLake == index + 1);
  FUZZ_CHECK(!run.data.RepeatNote);
  // One way out, and only one.
  FUZZ_CHECK(std::size_t{run.went_on} + w.messages.size() + w.error_reports.size() == 1);
  for (const auto& m : w.messages)
    FUZZ_CHECK(starts_with_any(m, {"\"lake.dat\" has no block for lake ", "the block of lake "}));
  for (const auto& e : w.error_reports) FUZZ_CHECK(e == "Invalid numeric input." || e == "Floating point overflow.");
  for (const auto& p : w.error_places) FUZZ_CHECK(p.file == "lake.dat" && p.line >= 1);
  if (!run.went_on) {
    FUZZ_CHECK(std::none_of(w.caption_log.begin(), w.caption_log.end(),
                            [](const auto& set) { return set.first == Caption::Label6; }));
    return;
  }
  const auto count = run.data.RowCount;
  FUZZ_CHECK(count >= 0);
  // Every row took at least one byte of its own.
  FUZZ_CHECK(static_cast<std::size_t>(count) < size);
  // Every data row went to the observer; the table holds them, and the end
  // row, only while the block is short.
  const auto& seen = run.seen.rows;
  FUZZ_CHECK(seen.size() == static_cast<std::size_t>(count));
  for (const Row& r : seen) FUZZ_CHECK(r.level >= 0 && well_formed(r.volume) && well_formed(r.area));
  const auto& rows = run.data.RowTable;
  if (static_cast<std::size_t>(count) >= kRowsHeld) {
    FUZZ_CHECK(rows.size() == 1);
  } else {
    FUZZ_CHECK(rows.size() == static_cast<std::size_t>(count) + 2);
    FUZZ_CHECK(std::equal(seen.begin(), seen.end(), rows.begin() + 1));
    FUZZ_CHECK(rows.back().level < 0 && well_formed(rows.back().volume) && well_formed(rows.back().area));
  }
  FUZZ_CHECK(w.captions.at(Caption::Label6) == std::to_string(count));
}

}  // namespace
}  // namespace lakereport::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lakereport;
  using namespace lakereport::fuzzing;
  const int index = take_item_index(data, size);
  const std::size_t chunk = take_le(data, size, 1);
  const unsigned way = take_le(data, size, 1);
  use_row_lanes_of(way);
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  Outcome whole;
  read_block(whole, bytes, index, 0);
  check_outcome(whole, index, bytes.size());

  const unsigned comparison = way / 3 % 4;
  if (comparison == 3) {
    Outcome padded;
    read_block(padded, bytes + std::string(600, ' '), index, chunk);
    check_outcome(padded, index, bytes.size() + 600);
    FUZZ_CHECK(padded.went_on == whole.went_on);
    FUZZ_CHECK(padded.window.messages == whole.window.messages);
    FUZZ_CHECK(same_places(padded.window.message_places, whole.window.message_places));
    FUZZ_CHECK(padded.window.error_reports == whole.window.error_reports);
    FUZZ_CHECK(same_places(padded.window.error_places, whole.window.error_places));
    if (whole.went_on) {
      FUZZ_CHECK(padded.data.RowCount == whole.data.RowCount);
      FUZZ_CHECK(padded.data.RowTable == whole.data.RowTable);
      FUZZ_CHECK(padded.seen.rows == whole.seen.rows);
    }
    return 0;
  }

  auto source = [&]() -> std::unique_ptr<ByteSource> {
    if (chunk == 0) return memory_source(bytes);
    return piecewise_source(bytes, chunk);
  };
  using testing::RowPath;
  const testing::RowsRead steps = testing::read_every_row(source(), RowPath::kSteps);
  if (comparison == 0) FUZZ_CHECK(testing::read_every_row(source(), RowPath::kUsual) == steps);
  if (comparison == 1) FUZZ_CHECK(testing::read_every_row(source(), RowPath::kUsual, 1) == steps);
  if (comparison == 2) FUZZ_CHECK(testing::read_every_row(source(), RowPath::kPassing) == steps);
  return 0;
}
