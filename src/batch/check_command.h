// lakereport-batch --check: every finding of the checker as one line on
// standard output, a summary last, and the exit status.
#pragma once

#include <cstdio>

#include "core/textfile.h"

namespace lakereport {

/// Checks the files of `folder` (every lake, or only `lake` when it is not
/// 0), writes "PATH:LINE: error: TEXT" or "PATH:LINE: warning: TEXT" for each
/// finding and the summary line to `out`. Returns the exit status: 0 when
/// there is no error, 1 when there is one or more, or when the findings
/// could not be written (said on standard error).
int run_check(const DataFolder& folder, int lake, std::FILE* out);

}  // namespace lakereport
