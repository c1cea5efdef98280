#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "core/block/block_rows.h"
#include "core/system/lakereport.h"
#include "core/text/lone_line_feeds.h"

namespace lakereport {

namespace {

// True when the file's last line holds a LF alone with more than blanks
// behind it. A block that runs to the end of the file without an end row
// is then cut short by lines ending in LF alone, which this program reads
// as one line. A LF in an earlier line (free text between blocks, say) does
// not end the reading, and nothing behind a Ctrl-Z is read at all.
bool holds_bare_line_feeds(const DataFolder& folder, const std::string& name) {
  const std::vector<LoneLineFeed> lone = lone_line_feeds(folder, name);
  return !lone.empty() && lone.back().ends_file && lone.back().goes_on != LoneLineFeed::kNone;
}

std::string markers_text(int markers) {
  return std::to_string(markers) + (markers == 1 ? " block marker" : " block markers");
}

}  // namespace

bool ReadLakeBlock(WorkingData& data, const Environment& environment, Window& window) {
  data.SelectedLake = window.combo_item_index() + 1;
  data.RepeatNote = false;
  data.kept_block.reset();
  const int lake = data.SelectedLake < 1 ? 1 : data.SelectedLake;

  TextReader file;
  if (!file.open(*environment.folder, kDatabaseFile)) {
    file.take_result();
    window.show_message("\"lake.txt\" must be in the same directory", {kDatabaseFile, 0}, MessageKind::kStop);
    return false;
  }
  auto no_block = [&](int markers) {
    file.close();
    window.show_message("\"lake.dat\" has no block for lake " + std::to_string(lake) + ": it holds " +
                            markers_text(markers),
                        {kDatabaseFile, 0}, MessageKind::kStop);
    return false;
  };

  // The blocks before the selected one are only looked at for markers.
  int markers = 0;
  for (; markers < data.SelectedLake - 1; ++markers) {
    const bool found = file.skip_to_marker();
    if (file.take_result() != kOk) {
      const FilePlace place = file.failure_place();
      window.show_message("in the \"lake.txt\" not correct format or error", place, MessageKind::kStop);
      file.close();
      return false;
    }
    if (!found) return no_block(markers);
  }
  const bool found = file.skip_to_marker();
  file.check();
  if (!found) return no_block(markers);

  BlockRows rows;
  if (read_block_rows(file, lake, data.RowTable, environment.row_observer, rows) == BlockEnd::kEndOfFile) {
    const long line = file.line();
    file.close();
    std::string text = "the block of lake " + std::to_string(lake) +
                       " in \"lake.dat\" ends without an end row (a row whose level is negative)";
    if (holds_bare_line_feeds(*environment.folder, kDatabaseFile)) text += "; the lines of \"lake.dat\" must end with CR LF";
    window.show_message(text, {kDatabaseFile, line}, MessageKind::kStop);
    return false;
  }
  if (rows.held) {
    file.close();
  } else {
    // The survivors of the thinning are read again from the same open file.
    data.kept_block = std::make_shared<KeptBlock>(KeptBlock{std::move(file), std::move(rows.marks)});
  }
  data.RowCount = static_cast<std::int32_t>(rows.count);
  window.set_caption(Caption::Label6, std::to_string(data.RowCount));
  return true;
}

void Button1Click(WorkingData& data, const Environment& environment, Window& window) {
  // A long block keeps the database open, under its shared lock, until the
  // command ends, whichever way it ends.
  struct Release {
    WorkingData& data;
    ~Release() { data.kept_block.reset(); }
  } release{data};
  try {
    if (!ReadLakeBlock(data, environment, window)) return;
    FitRowsToTwenty(data, environment, window);
    WriteReport(data, environment, window);
    if (data.kept_block) data.kept_block->file.close();
  } catch (const std::bad_alloc&) {
    const int lake = data.SelectedLake < 1 ? 1 : data.SelectedLake;
    std::string text = "Out of memory for lake " + std::to_string(lake);
    if (lake <= kMaxLakes && !data.LakeNames[static_cast<std::size_t>(lake)].empty())
      text += " (\"" + data.LakeNames[static_cast<std::size_t>(lake)] + "\")";
    throw RaisedError(text, {});
  }
}

}  // namespace lakereport
