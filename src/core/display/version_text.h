// The programs' --version text.
#pragma once

#include <string>
#include <string_view>

namespace lakereport {

/// The --version text of `program` in the GNU form: the name and version on
/// the first line, then the copyright, the licence and the warranty lines,
/// each ending in a line feed.
std::string version_text(std::string_view program);

}  // namespace lakereport
