/*
 * Words the closing line of a run over all lakes, and the label that names one lake in it.
 */
#include "batch/run_summary.h"

#include "core/display/display_text.h"

namespace lakereport {

std::string lake_label(int lake, const std::string& name) {
  return "lake " + std::to_string(lake) + " \"" + display_utf8(name) + "\"";
}

std::string all_summary(int lakes, const std::vector<FailedLake>& failed, const std::string& folder, bool pictures) {
  const int written = lakes - static_cast<int>(failed.size());
  std::string text = failed.empty() ? std::to_string(lakes) : std::to_string(written) + " of " + std::to_string(lakes);
  // The plural follows the lakes asked for, not those written: a single lake that failed gives "0
  // of 1 report".
  text += lakes == 1 ? " report" : " reports";
  if (pictures) text += lakes == 1 ? " and its picture" : " and their pictures";
  text += " written to " + folder;
  for (std::size_t i = 0; i < failed.size(); ++i) text += (i == 0 ? "; failed: " : ", ") + lake_label(failed[i].lake, failed[i].name);
  return text;
}

}  // namespace lakereport
