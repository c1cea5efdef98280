#include "core/report_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/file_locks.h"
#include "core/own_descriptors.h"
#include "core/report_interrupts.h"
#include "core/report_replace.h"
#include "core/textfile.h"

namespace lakereport {

namespace {

constexpr int kMaxLinkHops = 40;

// Follows symbolic links in the last component of `path` until a name that
// is no link, or does not exist yet. Returns the result code.
int follow_links(const std::string& path, std::string& out) {
  std::string name = path;
  std::string target(PATH_MAX, '\0');
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
      if (errno != ENOENT) return result_from_errno(errno);
      out = name;
      return kOk;
    }
    if (!S_ISLNK(st.st_mode)) {
      out = name;
      return kOk;
    }
    const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
    if (n < 0) return result_from_errno(errno);
    if (static_cast<std::size_t>(n) >= target.size()) return result_from_errno(ENAMETOOLONG);
    const std::string link(target.data(), static_cast<std::size_t>(n));
    const auto slash = name.rfind('/');
    name = link.starts_with('/') || slash == std::string::npos ? link : name.substr(0, slash + 1) + link;
  }
  return result_from_errno(ELOOP);
}

// Refuses a target that is the same file as one of the input files.
void refuse_inputs(const std::string& path, const struct stat& target, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    struct stat st {};
    if (::stat(input.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
      fail_to_open(path, kFileAccessDenied, "it is the input file \"" + input + "\"");
  }
}

// Writes to a device, pipe or terminal, or through a descriptor the program
// was given. A signal that ends the process stops a write that waits.
void write_stream(const std::string& path, int fd, std::string_view bytes) {
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (const int err = write_all(fd, bytes, !regular); err != 0) fail_to_write(path, err);
}

// Writes through a descriptor the program was given, `st` being its file.
void write_descriptor(int fd, const std::string& name, const struct stat& st, std::string_view bytes,
                      const std::vector<std::string>& inputs) {
  refuse_inputs(name, st, inputs);
  write_stream(name, fd, bytes);
}

void write_guarded(const std::string& path, std::string_view bytes, const std::vector<std::string>& inputs) {
  // A descriptor the program was given (standard output, say) is written as
  // it was set up: a report sent to a file with ">>" is appended to it, not
  // put in the file's place.
  if (struct stat st {}; ::stat(path.c_str(), &st) == 0) {
    if (const int fd = own_descriptor_for(st); fd >= 0) {
      write_descriptor(fd, path, st, bytes, inputs);
      return;
    }
  } else if (const int fd = descriptor_spelled(path); fd >= 0 && ::fcntl(fd, F_GETFD) < 0) {
    fail_to_open(path, kFileNotFound, closed_descriptor_text(fd));
  }

  // Opening without truncating proves that an existing file may be written
  // and changes nothing in it. O_NONBLOCK: a pipe that nobody reads fails at
  // once (ENXIO) instead of keeping the command waiting for a reader.
  Descriptor target(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (target.get() < 0) {
    if (errno != ENOENT) fail_to_open(path, result_from_errno(errno));
    // A new file, possibly the missing target of a symbolic link.
    std::string name;
    if (const int code = follow_links(path, name); code != kOk) fail_to_open(path, code);
    replace_through_temp_file(path, name, bytes, nullptr);
    return;
  }

  struct stat st {};
  if (::fstat(target.get(), &st) != 0) fail_to_open(path, result_from_errno(errno));
  refuse_inputs(path, st, inputs);

  if (!S_ISREG(st.st_mode)) {
    // A device, pipe or terminal takes the bytes as they come, waiting for
    // room as an ordinary write does.
    const int flags = ::fcntl(target.get(), F_GETFL);
    if (flags < 0 || ::fcntl(target.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
      fail_to_open(path, result_from_errno(errno));
    write_stream(path, target.get(), bytes);
    if (const int err = target.close(); err != 0) fail_to_write(path, err);
    return;
  }

  // Others may read the file while the report is written, but not write it;
  // a file that another process holds locked is not ours to replace.
  if (const int code = lock_for_writing(target.get()); code != kOk) fail_to_open(path, code);

  // The name the file really has (links followed), to rename onto.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) fail_to_open(path, result_from_errno(errno));
  const std::string name(resolved);
  std::free(resolved);
  struct stat named {};
  if (::stat(name.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino)
    fail_to_open(path, kFileAccessDenied);  // the name no longer leads to the file opened

  // Where the folder does not allow the replacement, the file that may be
  // written is written in place, as a careful editor would.
  if (!replace_through_temp_file(path, name, bytes, &st)) write_in_place(path, target, st, bytes);
  // The lock goes with `target` once the new content is in place.
}

}  // namespace

void write_report_file(const std::string& path, std::string_view bytes, const std::vector<std::string>& inputs) {
  if (path.empty() || path.find('\0') != std::string::npos) fail_to_open(path, kInvalidFilename);
  // Made first and ended last: a signal that ends the process is raised
  // again only when every file of the writing is closed or removed.
  InterruptGuard guard;
  write_guarded(path, bytes, inputs);
}

void write_report_to_descriptor(int fd, const std::string& name, std::string_view bytes,
                                const std::vector<std::string>& inputs) {
  InterruptGuard guard;
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail_to_open(name, kFileNotFound, closed_descriptor_text(fd));
  write_descriptor(fd, name, st, bytes, inputs);
}

}  // namespace lakereport
