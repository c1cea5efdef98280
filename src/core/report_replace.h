// Putting a report's bytes into a regular file: atomically, through a
// temporary file that gets the name only when it is complete, or, where the
// folder does not allow that, by writing the existing file in place.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "core/byte_source.h"

namespace lakereport {

/// What the tests may replace in the writing of report files.
struct ReportWriteSeams {
  /// Makes the bytes of an open file, or the names of an open folder, durable.
  int (*sync)(int fd);
  /// Whether the temporary file is first made without a name (O_TMPFILE),
  /// where the file system allows it; otherwise it has a name from the start.
  bool unnamed_temp_files;
};
ReportWriteSeams& report_write_seams();

/// Writes all of `bytes` to `fd`: 0, or the errno of the failure. With
/// `stoppable`, a signal of InterruptGuard ends the writing with EINTR.
int write_all(int fd, std::string_view bytes, bool stoppable);

/// Errors of the user's name `path`: the opening failed with result code
/// `code` (RaisedError "cannot write ..."), or a write step failed with
/// errno `err` (IoError).
[[noreturn]] void fail_to_open(const std::string& path, int code, const std::string& reason = {});
[[noreturn]] void fail_to_write(const std::string& path, int err);

/// Makes `bytes` the content of the file `name` through a temporary file in
/// its folder, which gets the name only after its last byte is durable; the
/// folder is then synced. `replaced` is the existing file under that name,
/// if any: its permissions carry over, and its owner and group where the
/// process may set them. Returns false, with nothing changed, when an
/// existing file cannot be replaced so but may be written in place: the
/// folder lets no file be made (mode 555) or the name not be renamed over
/// (a bind-mounted file, a sticky folder). A signal of InterruptGuard before
/// the name is given ends it with nothing changed. `path` is the user's name
/// for errors.
bool replace_through_temp_file(const std::string& path, const std::string& name, std::string_view bytes,
                               const struct stat* replaced);

/// Writes `bytes` over the regular file open for writing as `fd` (whose
/// status is `st`), cuts it to their length and syncs it. Room for them is
/// reserved first, so a full disk mostly fails before a byte is changed;
/// once writing has begun it is finished, signals or not.
void write_in_place(const std::string& path, Descriptor& fd, const struct stat& st, std::string_view bytes);

}  // namespace lakereport
