#include "core/base/file_locks.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "core/base/file_errors.h"

namespace lakereport {

namespace {

// A record lock of `type` on the whole open file, held by the open file
// description. False only when another program holds a lock that excludes it.
bool record_lock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 || (errno != EAGAIN && errno != EACCES);
}

}  // namespace

int lock_for_reading(int fd) {
  if (!record_lock(fd, F_RDLCK)) return kFileAccessDenied;
  // A file system without locks of a kind (ENOLCK, EINVAL) is read anyway.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return kFileAccessDenied;
  return kOk;
}

int lock_for_writing(int fd) { return record_lock(fd, F_WRLCK) ? kOk : kFileAccessDenied; }

}  // namespace lakereport
