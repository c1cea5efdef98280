// lakereport-batch --check --format json: the findings as JSON Lines.
#pragma once

#include <cstdio>

#include "core/base/byte_source.h"

namespace lakereport {

/// Checks the files of `folder` as run_check does, and writes to `out` one
/// JSON object a line for each finding, {"file", "line", "severity"
/// ("error" or "warning"), "message"}, the file named by its path and the
/// texts as the window shows them (UTF-8), then one summary object
/// {"errors", "warnings", "lakes"}. Returns the exit status as run_check.
int run_check_json(const DataFolder& folder, int lake, std::FILE* out);

}  // namespace lakereport
