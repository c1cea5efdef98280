// Writing a finished report to the file the user named, so that a failure
// never leaves a half-written report behind.
#pragma once

#include <string>
#include <string_view>

namespace lakereport {

/// Makes `bytes` the whole content of the file `path` (relative names are
/// taken from the current working directory, which is never changed).
///
/// A regular file, new or existing, is written through a temporary file in
/// its folder that is renamed over it only after the last byte has been
/// written and the file closed; until then the old content stays in place.
/// The new file gets the permissions any new file would get, or those of the
/// file it replaces. A symbolic link is followed: the file it points to is
/// written and the link stays. A name that is not a regular file (a device
/// such as /dev/null, a pipe, a terminal) is opened and written directly; a
/// pipe that nobody reads fails to open (I/O error 6) instead of waiting.
/// The name of one of the program's open descriptors ("/dev/stdout",
/// "/dev/fd/N") is written through that descriptor as it stands, so that
/// standard output redirected with ">>" is appended to.
///
/// An existing file is opened for writing first, which proves that it may be
/// written, and an exclusive advisory lock (open file description lock) is
/// held on it while the report is written: others may read it, not write it.
///
/// Opening fails -- a file that may not be written or that another process
/// holds locked, a folder that does not exist or may not be written, a
/// directory as the name -- : throws RaisedError with the message
/// `cannot write "<path>": <reason>` and the place `path`; nothing is
/// touched. The reason says what the user can change: "it is a folder",
/// `the folder "<folder>" does not exist`, `"<name>" is not a folder` (a file
/// where a folder on the way should be), or else error_text of the result
/// code, e.g. "File access denied".
/// Writing, closing or the rename fails (e.g. a full disk): throws IoError of
/// the result code ("Disk full") with the place `path`; the temporary file is
/// removed and an existing file keeps its old content.
void write_report_file(const std::string& path, std::string_view bytes);

}  // namespace lakereport
