// The advisory locks the program takes on the files it opens. Both kinds
// that Linux programs use are taken: record locks (fcntl, held here as open
// file description locks) and flock(2) locks, which the kernel keeps apart,
// so that a writer using either kind is seen.
#pragma once

namespace lakereport {

/// Takes shared locks of both kinds on the open file `fd`: others may read
/// it, not write it. Returns the result code: kFileAccessDenied when another
/// program holds an exclusive lock of either kind, otherwise kOk (also where
/// the file system keeps no locks). Never waits.
int lock_for_reading(int fd);

/// Takes an exclusive record lock (an open file description lock) on the
/// open file `fd`, as the report writer holds while it writes a file.
/// Returns kFileAccessDenied when another program holds a record lock on
/// it, otherwise kOk (also where the file system keeps no locks). Never
/// waits; the lock goes when the last descriptor of the open file closes.
int lock_for_writing(int fd);

}  // namespace lakereport
