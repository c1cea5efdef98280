// --lake NAME: the lake of lakes.lst that a name given on the command line
// means.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lakereport {

/// What a name picks: the lake's number (from 1), or 0 and the lakes it
/// could have meant.
struct LakeChoice {
  int lake = 0;
  /// Why none was picked: "no lake is named ..." or "... names 3 lakes".
  std::string problem;
  /// The numbers of the lakes to offer instead (all of them when no name is near).
  std::vector<int> candidates;
};

/// The lake of `names` (line 1 first, as read from lakes.lst) that `given`
/// names. A name is compared as its bytes and as it is shown (display_utf8),
/// ASCII letters in either case. The one lake whose name is `given` is
/// picked; where none is, the one whose name holds `given`. Several such
/// lakes make the choice ambiguous; none gives the names near `given`
/// (one of whose words, or whose start, is a few edits from it), or else all.
LakeChoice choose_lake(const std::vector<std::string>& names, std::string_view given);

/// The number of the lake `given` names, as choose_lake picks it, or 0 when
/// none is picked, after saying why on standard error: "LIST: PROBLEM" with
/// LIST the path of lakes.lst, then each candidate as "  N  NAME".
int pick_lake(const std::vector<std::string>& names, std::string_view given, const std::string& list_path);

}  // namespace lakereport
