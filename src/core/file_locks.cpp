#include "core/file_locks.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "core/textfile.h"

namespace lakereport {

int lock_for_reading(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES)) return kFileAccessDenied;
  // A file system without locks of a kind (ENOLCK, EINVAL) is read anyway.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return kFileAccessDenied;
  return kOk;
}

}  // namespace lakereport
