// What lakereport-batch --all says when it ends: how many reports were
// written where, and which lakes failed.
#pragma once

#include <string>
#include <vector>

namespace lakereport {

/// A lake whose report was not written: its number and its name as read.
struct FailedLake {
  int lake = 0;
  std::string name;
};

/// `lake 3 "Broken"`: a lake by its number and its name as it is shown.
std::string lake_label(int lake, const std::string& name);

/// The summary of --all over `lakes` lakes into `folder`, with `failed`
/// among them, without the program's name: "3 reports written to reports",
/// "2 of 3 reports written to reports; failed: lake 3 "Broken"". With
/// `pictures`, the reports are said to have their pictures.
std::string all_summary(int lakes, const std::vector<FailedLake>& failed, const std::string& folder, bool pictures);

}  // namespace lakereport
