/*
 * Loads the lake names into slots and combo box items in step, item i beside slot i + 1, so that a
 * later selection finds its name by adding one to the index.
 */
#include "core/system/lakereport.h"

namespace lakereport {

void FormCreate(WorkingData& data, const Environment& environment, Window& window) {
  TextReader file;
  if (!file.open(*environment.folder, kLakesFile)) {
    file.take_result();
    window.show_message("\"lakes.lst\" must placed in the same folder", {kLakesFile, 0}, MessageKind::kStop);
    return;
  }
  int count = 0;
  for (;;) {
    std::string name = file.read_line(kMaxNameLength);
    if (file.take_result() != kOk) {
      // Names read before the failing line stay in LakeNames and in the list.
      const FilePlace place = file.failure_place();
      window.show_message("\"lakes.lst\" something wrong in this file or it in usage", place, MessageKind::kStop);
      file.close();
      return;
    }
    ++count;
    data.LakeNames[static_cast<std::size_t>(count)] = name;
    window.append_combo_item(name);
    const bool end = file.at_end();
    file.check();
    if (end) break;
    // Tested only after the end of the file, so exactly 100 lines give no notice.
    if (count == kMaxLakes) {
      // LakeNames has no slot beyond 100: the rest of the file is not read.
      window.show_message(kMoreThan100Lakes, {kLakesFile, file.line()}, MessageKind::kNotice);
      break;
    }
  }
  file.close();
}

void ComboBox1Change(WorkingData& data, Window& window) {
  data.SelectedLake = window.combo_item_index() + 1;
  window.set_caption(Caption::Panel6, "");
  window.show_label5();
  // An index of -1 gives 0, the empty slot; a number above 100 falls back to that slot's name,
  // while SelectedLake keeps the number.
  const bool in_table = data.SelectedLake >= 0 && data.SelectedLake <= kMaxLakes;
  const std::string& name = in_table ? data.LakeNames[static_cast<std::size_t>(data.SelectedLake)] : data.LakeNames[0];
  window.set_caption(Caption::Label5, name);
  data.ReportLakeName = name;
}

}  // namespace lakereport
