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

}  // namespace lakereport
