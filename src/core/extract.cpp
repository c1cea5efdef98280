#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "bulk_rows.h"
#include "lakereport.h"

namespace lakereport {

namespace {

const std::string kDatabaseFile = "lake.dat";
constexpr char kCtrlZ = 26;  // the end of a text file

// The table's capacity is planned after this many rows, up to this many rows
// (64 MB; a bigger block grows by doubling from there).
constexpr std::size_t kRowsBeforePlanning = 4096;
constexpr std::size_t kMostRowsPlanned = std::size_t{1} << 22;

// True when the file's last line holds a LF that does not directly follow a
// CR with more than blanks behind it. A block that runs to the end of the
// file without an end row was then cut short by lines ending in LF alone,
// which this program reads as one line. A LF in an earlier line (free text
// between blocks, say) did not end the reading, and nothing behind a Ctrl-Z
// is read at all.
bool holds_bare_line_feeds(const DataFolder& folder, const std::string& name) {
  std::unique_ptr<ByteSource> source;
  if (folder.open(name, source) != kOk) return false;
  std::string block(std::size_t{1} << 16, '\0');
  char previous = '\0';
  bool bare_line_feed = false;  // in the current line
  bool swallowed = false;       // and more than blanks behind it
  for (;;) {
    const long got = source->read(block.data(), block.size());
    if (got <= 0) return swallowed;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); previous = block[i++]) {
      const char c = block[i];
      if (c == kCtrlZ) return swallowed;
      if (c == '\r') {
        bare_line_feed = swallowed = false;
      } else if (c == '\n') {
        bare_line_feed = bare_line_feed || previous != '\r';
      } else if (static_cast<unsigned char>(c) > 32) {
        swallowed = swallowed || bare_line_feed;
      }
    }
  }
}

std::string markers_text(int markers) {
  return std::to_string(markers) + (markers == 1 ? " block marker" : " block markers");
}

}  // namespace

bool ReadLakeBlock(WorkingData& data, Window& window) {
  data.SelectedLake = window.combo_item_index() + 1;
  data.RepeatNote = false;
  const int lake = data.SelectedLake < 1 ? 1 : data.SelectedLake;

  TextReader file;
  if (!file.open(*data.folder, kDatabaseFile)) {
    file.take_result();
    window.show_message("\"lake.txt\" must be in the same directory", {kDatabaseFile, 0});
    return false;
  }
  auto no_block = [&](int markers) {
    file.close();
    window.show_message("\"lake.dat\" has no block for lake " + std::to_string(lake) + ": it holds " +
                            markers_text(markers),
                        {kDatabaseFile, 0});
    return false;
  };

  // The blocks before the selected one are only looked at for markers.
  int markers = 0;
  for (; markers < data.SelectedLake - 1; ++markers) {
    const bool found = file.skip_to_marker();
    if (file.take_result() != kOk) {
      const FilePlace place = file.failure_place();
      window.show_message("in the \"lake.txt\" not correct format or error", place);
      file.close();
      return false;
    }
    if (!found) return no_block(markers);
  }
  const bool found = file.skip_to_marker();
  file.check();
  if (!found) return no_block(markers);

  std::vector<Row>& rows = data.RowTable;
  rows.assign(1, Row{});  // slot 0 is unused
  // Once the first rows tell how long a row is, the table is given the
  // capacity the rest of the file would fill, so that a big block is not
  // copied (and its memory touched afresh) at every doubling. Capacity that
  // the block does not fill (when more blocks follow) is never touched.
  const std::uint64_t left_at_start = file.bytes_left();
  auto plan_capacity = [&] {
    const std::uint64_t left = file.bytes_left();
    if (left_at_start <= left || left == 0) return;
    const auto rows_read = static_cast<double>(rows.size() - 1);
    const double more = static_cast<double>(left) * rows_read / static_cast<double>(left_at_start - left);
    const double wanted = static_cast<double>(rows.size()) + more * 1.0625 + 64;
    const auto planned = static_cast<std::size_t>(std::min(wanted, static_cast<double>(kMostRowsPlanned)));
    if (planned > rows.capacity()) rows.reserve(planned);
  };
  // The table's size is checked in front of every row read.
  constexpr auto kMostRows = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  BulkRowReader bulk(file);
  for (;;) {
    // A long block is read many rows at once; a row that the bulk reading
    // leaves (the end row among them) is read below.
    if (rows.size() >= kRowsBeforePlanning) bulk.read(rows, kMostRows);
    const bool end = file.skip_blanks();
    file.check();
    if (end) {
      const long line = file.line();
      file.close();
      std::string text = "the block of lake " + std::to_string(lake) +
                         " in \"lake.dat\" ends without an end row (a row whose level is negative)";
      if (holds_bare_line_feeds(*data.folder, kDatabaseFile))
        text += "; the lines of \"lake.dat\" must end with CR LF";
      window.show_message(text, {kDatabaseFile, line});
      return false;
    }
    if (rows.size() >= kMostRows)
      throw RaisedError("the block of lake " + std::to_string(lake) + " in \"lake.dat\" has too many rows",
                        {kDatabaseFile, file.line()});
    // The row is read into its slot; a row that fails is left there unused.
    Row& row = rows.emplace_back();
    file.read_row(row.level, row.volume, row.area);
    file.check();
    if (row.level < 0) break;
    if (rows.size() == kRowsBeforePlanning) plan_capacity();
  }
  file.close();
  data.RowCount = static_cast<std::int32_t>(rows.size() - 2);
  if (data.row_observer != nullptr) data.row_observer->observe(rows.data() + 1, rows.size() - 2);
  window.set_caption(Caption::Label6, std::to_string(data.RowCount));
  return true;
}

void Button1Click(WorkingData& data, Window& window) {
  try {
    if (!ReadLakeBlock(data, window)) return;
    FitRowsToTwenty(data, window);
    WriteReport(data, window);
  } catch (const std::bad_alloc&) {
    const int lake = data.SelectedLake < 1 ? 1 : data.SelectedLake;
    std::string text = "Out of memory for lake " + std::to_string(lake);
    if (lake <= kMaxLakes && !data.LakeNames[static_cast<std::size_t>(lake)].empty())
      text += " (\"" + data.LakeNames[static_cast<std::size_t>(lake)] + "\")";
    throw RaisedError(text, {});
  }
}

}  // namespace lakereport
