// Putting an output's bytes into a regular file: atomically, through a
// temporary file that gets the name only when it is complete, or, where the
// folder does not allow that, by writing the existing file in place.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "core/base/byte_source.h"

namespace lakereport {

/// What the tests may replace in the writing of report files.
struct ReportWriteSeams {
  /// Makes the bytes of an open file, or the names of an open folder, durable.
  int (*sync)(int fd);
  /// Whether the temporary file is first made without a name (O_TMPFILE),
  /// where the file system allows it; otherwise it has a name from the start.
  bool unnamed_temp_files;
  /// Gives a complete temporary file its final name, as rename(2) does.
  int (*rename)(const char* from, const char* to);
};
ReportWriteSeams& report_write_seams();

/// Writes all of `bytes` to `fd`: 0, or -errno of the failure. With
/// `stoppable`, a signal of InterruptGuard ends the writing with -EINTR.
int write_all(int fd, std::string_view bytes, bool stoppable);

/// Errors of the user's name `path`: the opening failed with result code
/// `code` (RaisedError "cannot write ..."), or a write step failed with
/// -errno `err` (IoError).
[[noreturn]] void fail_to_open(const std::string& path, int code, const std::string& reason = {});
[[noreturn]] void fail_to_write(const std::string& path, int err);

/// Where a file may not be made or a name not be renamed over, but an
/// existing file may still be written in place.
bool folder_refuses(int err);

/// The new content of the file `name`, in a temporary file of its folder
/// (without a name where the file system allows it, so that not even
/// SIGKILL leaves it behind), until it is given the name. Removed again
/// unless it has been given the name.
class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile() { discard(); }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  /// Creates the temporary file beside `name`: 0, or -errno of the failure.
  int create(const std::string& name);
  /// Gives it the permissions of `replaced`, the existing file under the
  /// name if any, and its owner and group where the process may set them,
  /// then writes `bytes` and makes them durable: 0, or -errno of the
  /// failure. A signal of InterruptGuard ends it with -EINTR.
  int fill(std::string_view bytes, const struct stat* replaced);
  /// Gives the complete file the name: 0, or -errno of the failure.
  int commit();
  /// Removes the temporary file, if it is still there.
  void discard();
  bool created() const { return fd_.get() >= 0; }
  /// The temporary file's descriptor while it is open, else -1.
  int descriptor() const { return fd_.get(); }

 private:
  std::string name_;
  std::string temp_name_;  // the temporary file's name while it has one
  Descriptor fd_;
};

/// Makes the names in the folder of `name` durable. A folder that cannot be
/// opened or synced (some file systems do not sync folders) is left as it is.
void sync_folder_of(const std::string& name);

/// Whether a file of `end` bytes would pass the file size limit (ulimit -f),
/// so that writing it would fail with EFBIG part of the way.
bool beyond_file_size_limit(off_t end);

/// Reserves room for `size` bytes in the regular file open as `fd` (whose
/// status is `st`), so that a full disk mostly fails, and a file beyond the
/// file size limit always fails (EFBIG), before a byte of it is changed: 0,
/// or -errno of a lack of room.
int reserve_room(int fd, const struct stat& st, off_t size);

/// Writes `bytes` over the regular file open for writing as `fd` (whose
/// status is `st`), cuts it to their length and syncs it. Room for them is
/// reserved first; once writing has begun it is finished, signals or not.
void write_in_place(const std::string& path, Descriptor& fd, const struct stat& st, std::string_view bytes);

}  // namespace lakereport
