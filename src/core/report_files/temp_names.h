// The names of temporary files beside reports and pictures, and the removal
// of those that killed runs left behind. A name tells which process made it
// (machine, boot, process namespace, process id and start time), so that a
// later run can tell whether that process still lives.
#pragma once

#include <string>

namespace lakereport {

/// A new name for a temporary file in `folder` ("" or a path ending in
/// '/'): ".lakereport-<machine>-<boot>-<namespace>-<pid>-<start>-<random>.tmp".
/// A part that cannot be found out (no /proc) is "x", and such a name is
/// never taken for a leftover.
std::string temp_file_name(const std::string& folder);

/// Removes from `folder` (a path of a folder) the temporary files named by
/// temp_file_name of processes that are no longer alive: those of an earlier
/// boot of this machine, and those of this boot and process namespace whose
/// process has ended (no process with that id, or one that started at
/// another time). A file whose process may be alive, or whose name says too
/// little, is kept. Failures are passed over.
void remove_stale_temp_files(const std::string& folder);

}  // namespace lakereport
