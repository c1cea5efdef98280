/*
 * Turns errno values into the program's result codes, and those codes into text for the user.
 * Several errno values share one code, and one without a code of its own travels as kSystemError
 * plus its number, which is taken off again when the text is made.
 */
#include "core/base/file_errors.h"

#include <cerrno>

namespace lakereport {

std::string error_text(int code) {
  switch (code) {
    case kFileNotFound: return "File not found";
    case kInvalidFilename: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kFileAccessDenied: return "File access denied";
    case kReadBeyondEndOfFile: return "Read beyond end of file";
    case kDiskFull: return "Disk full";
    case kInvalidNumericInput: return "Invalid numeric input";
    // EIO (5) arrives as 10005 and reads "I/O error 5"; an unnamed code below kSystemError is
    // shown unchanged.
    default: return "I/O error " + std::to_string(code >= kSystemError ? code - kSystemError : code);
  }
}

std::string write_error_text(int err) {
  return err == EPIPE ? "the program reading it has stopped" : error_text(result_from_errno(err));
}

int result_from_errno(int err) {
  switch (err) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return kInvalidFilename;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EAGAIN: return kFileAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kDiskFull;
    default: return kSystemError + err;
  }
}

}  // namespace lakereport
