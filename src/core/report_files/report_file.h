// Writing a finished report to the file the user named, so that a failure
// or a signal never leaves a half-written report or a temporary file behind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lakereport {

/// Makes `bytes` the whole content of the file `path` (relative names are
/// taken from the current working directory, which is never changed).
///
/// A name that leads to the same open file as one of the program's open
/// descriptors (standard output redirected with ">>", by whatever spelling:
/// "/dev/stdout", "//dev/./stdout", "/dev/fd/1", the file's own name) is
/// written through that descriptor as it stands.
///
/// A regular file, new or existing, is written through a temporary file in
/// its folder, without a name where the file system allows it, which gets
/// the name only after its last byte is durable; the folder is synced after.
/// The new file gets the permissions any new file would get, or those of the
/// file it replaces, and that file's owner and group where the process may
/// set them; other hard links to the replaced file keep its old content.
/// An existing file that may be written in a folder that does not allow the
/// replacement (a bind-mounted file, a folder of mode 555, a sticky folder)
/// is written in place instead. A symbolic link is followed: the file it
/// points to is written and the link stays. A name that is not a regular
/// file (a device such as /dev/null, a pipe, a terminal) is opened and
/// written directly; a pipe that nobody reads fails to open ("no program is
/// reading it") instead of waiting, and one whose reader goes away fails
/// ("the program reading it has stopped").
///
/// An existing file is opened for writing first, which proves that it may be
/// written, and an exclusive advisory lock (open file description lock) is
/// held on it while the report is written: others may read it, not write it.
///
/// SIGINT, SIGTERM, SIGHUP or another signal that would end the process
/// (see InterruptGuard) while the report is written: the temporary file
/// is removed (a report written in place is finished first), then the
/// process ends as the signal says. SIGPIPE and SIGXFSZ never end the
/// process here. Temporary files that killed runs left in the folder are
/// removed first (remove_stale_temp_files).
///
/// It is OutputFiles (output_files.h) with one file.
///
/// Refused, with nothing touched, by RaisedError `cannot write "<path>":
/// <reason>` and the place `path`: a target that is the same file as one of
/// `inputs` (the reason "it is the input file \"<input>\""), a descriptor
/// name of a descriptor that is not open ("standard output is closed"), and
/// an opening that fails -- a file that may not be written or that another
/// process holds locked, a folder that does not exist or may not be
/// written, a directory as the name. The reason then says what the user can
/// change: "it is a folder", `the folder "<folder>" does not exist`,
/// `"<name>" is not a folder` (a file where a folder on the way should be),
/// or else error_text of the result code, e.g. "File access denied".
/// Writing, closing or the rename fails (e.g. a full disk): throws IoError of
/// the result code ("Disk full") with the place `path`; the temporary file is
/// removed and an existing file keeps its old content.
void write_report_file(const std::string& path, std::string_view bytes, const std::vector<std::string>& inputs = {});

/// Writes `bytes` through the open descriptor `fd` that the program was
/// given (standard output, say) as it was set up, naming the target `name`
/// in errors: refused as above when it is the same file as one of `inputs`;
/// a failed write throws IoError of the result code with the place `name`.
/// Signals are handled as above.
void write_report_to_descriptor(int fd, const std::string& name, std::string_view bytes,
                                const std::vector<std::string>& inputs = {});

}  // namespace lakereport
