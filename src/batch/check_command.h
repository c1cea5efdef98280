// lakereport-batch --check: every finding of the checker as one line on
// standard output, a summary last, and the exit status.
#pragma once

#include <cstdio>

#include "core/text/textfile.h"

namespace lakereport {

/// Checks the files of `folder` (every lake, or only `lake` when it is not
/// 0), writes "PATH:LINE: error: TEXT" or "PATH:LINE: warning: TEXT" for each
/// finding and the summary line to `out`. Returns the exit status: 0 when
/// there is no error, 1 when there is one or more, or when the findings
/// could not be written (said on standard error).
int run_check(const DataFolder& folder, int lake, std::FILE* out);

struct CheckSummary;  // core/check/check.h

/// The exit status of a check that found `summary` and wrote its findings to
/// `out`: flushes `out`; when that or a write before it failed (`error`, the
/// errno of the first failed write, or 0), says so on standard error and
/// gives 1; otherwise 1 when there is an error, 0 when there is none.
int check_status(const CheckSummary& summary, int error, std::FILE* out);

}  // namespace lakereport
