// Result codes of file steps, where in which file a step failed, the errors
// that checked steps raise, and the texts shown for them.
#pragma once

#include <stdexcept>
#include <string>

namespace lakereport {

/// Result codes of file steps. The named codes below 100 are failures of the
/// operating system that the table knows, 100 to 106 the text files' own;
/// any other failure of the system is kSystemError + its errno, so that an
/// errno can never be mistaken for a named code (EIO is 5, like access denied).
enum ResultCode : int {
  kOk = 0,
  kFileNotFound = 2,
  kInvalidFilename = 3,
  kTooManyOpenFiles = 4,
  kFileAccessDenied = 5,
  kReadBeyondEndOfFile = 100,
  kDiskFull = 101,
  kInvalidNumericInput = 106,
  kSystemError = 10000,
};

/// The error text of a result code: "File not found", ..., and "I/O error N"
/// for a code the table does not name (N is the errno of kSystemError + N).
std::string error_text(int code);

/// Maps an errno value to the result code shown to the user.
int result_from_errno(int err);

/// The text of a write that failed with errno `err`: that of its result
/// code, or, for a pipe or socket whose reader has ended (EPIPE), "the
/// program reading it has stopped".
std::string write_error_text(int err);

/// Where in which file something went wrong; `line` is 1-based, 0 when unknown.
struct FilePlace {
  std::string file;
  long line = 0;
};

/// An error raised by a checked step or a range check. It ends the handler
/// that raised it and is shown by the error report.
class RaisedError : public std::runtime_error {
 public:
  RaisedError(const std::string& message, FilePlace place)
      : std::runtime_error(message), place_(std::move(place)) {}
  const FilePlace& place() const { return place_; }

 private:
  FilePlace place_;
};

/// A failed checked file step, with its result code.
class IoError : public RaisedError {
 public:
  IoError(int code, FilePlace place) : RaisedError(error_text(code), std::move(place)), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace lakereport
