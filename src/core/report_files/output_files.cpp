#include "core/report_files/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "core/base/byte_source.h"
#include "core/base/file_errors.h"
#include "core/base/file_locks.h"
#include "core/base/own_descriptors.h"
#include "core/base/same_file.h"
#include "core/report_files/report_replace.h"

namespace lakereport {

namespace {

// A target already known: its identity, name and what it is.
struct Known {
  FileIdentity identity;
  std::string path;
  std::string role;
};

// Refuses `path`, leading to `identity`, when it is one of `inputs` or one
// of `earlier`.
void refuse_known(const std::string& path, const std::optional<FileIdentity>& identity,
                  const std::vector<std::string>& inputs, const std::vector<Known>& earlier) {
  if (!identity) return;
  for (const std::string& input : inputs) {
    struct stat st {};
    if (::stat(input.c_str(), &st) == 0 && identity_of(st) == *identity)
      fail_to_open(path, kFileAccessDenied, "it is the input file \"" + input + "\"");
  }
  for (const Known& other : earlier)
    if (other.identity == *identity)
      fail_to_open(path, kFileAccessDenied, "it is also the " + other.role + " \"" + other.path + "\"");
}

// Writes to a device, pipe or terminal, or through a descriptor the program
// was given: 0, or -errno of the failure. A signal that ends the process
// stops a write that waits. A regular file (standard output redirected to
// one) that the bytes would take past the file size limit is not written.
int write_stream(int fd, std::string_view bytes) {
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) {
    const int flags = ::fcntl(fd, F_GETFL);
    const off_t at = flags >= 0 && (flags & O_APPEND) != 0 ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && beyond_file_size_limit(at + static_cast<off_t>(bytes.size()))) return -EFBIG;
  }
  return write_all(fd, bytes, !regular);
}

// Whether the file open as `fd` is the root of a mount of its own (a
// bind-mounted file), which no rename may replace.
bool mount_root(int fd) {
#if defined(STATX_ATTR_MOUNT_ROOT)
  struct statx stx {};
  if (::statx(fd, "", AT_EMPTY_PATH, 0, &stx) == 0 && (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
    return (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
  (void)fd;
#endif
  return false;
}

// Whether a rename over the existing file `name` (status `st`, open as
// `fd`) is refused for sure: a bind-mounted file, or someone else's in a
// sticky folder of someone else (for a user other than root).
bool rename_refused(int fd, const std::string& name, const struct stat& st) {
  const auto slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  struct stat dir {};
  const uid_t user = ::geteuid();
  if (user != 0 && ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 && st.st_uid != user &&
      dir.st_uid != user)
    return true;
  return mount_root(fd);
}

}  // namespace

struct OutputFiles::Output {
  enum class Kind {
    kDescriptor,  // one of the program's descriptors, `own`
    kStream,      // a device, pipe or terminal, open as `target`
    kReplace,     // a regular file, new or existing, replaced by `staged`
    kInPlace,     // an existing regular file, open as `target`, written over
  };
  std::string path;
  std::string role;
  std::optional<FileIdentity> identity;
  Kind kind = Kind::kStream;
  int own = -1;
  Descriptor target;  // open and locked where the file exists
  bool existing = false;
  struct stat st {};  // of the existing file
  std::string name;   // the name the file really has, to rename onto
  StagedFile staged;
};

void refuse_shared_outputs(const std::vector<PlannedOutput>& outputs, const std::vector<std::string>& inputs) {
  std::vector<Known> earlier;
  for (const PlannedOutput& output : outputs) {
    const std::optional<FileIdentity> identity = identity_of(output.path);
    refuse_known(output.path, identity, inputs, earlier);
    if (identity) earlier.push_back({*identity, output.path, output.role});
  }
}

OutputFiles::OutputFiles(std::vector<std::string> inputs) : inputs_(std::move(inputs)) {}

OutputFiles::~OutputFiles() = default;

void OutputFiles::add(const std::string& path, const std::string& role, int fd) {
  auto output = std::make_unique<Output>();
  output->path = path;
  output->role = role;
  std::vector<Known> earlier;
  for (const auto& other : outputs_) {
    if (other->identity) earlier.push_back({*other->identity, other->path, other->role});
    // Its temporary file is open as one of the program's descriptors, which
    // a name such as "/proc/self/fd/4" leads to.
    if (struct stat temp {}; other->staged.created() && ::fstat(other->staged.descriptor(), &temp) == 0)
      earlier.push_back({identity_of(temp), other->path, other->role});
  }
  const auto refuse_shared = [&](const std::optional<FileIdentity>& identity) {
    output->identity = identity;
    refuse_known(path, identity, inputs_, earlier);
  };

  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail_to_open(path, kFileNotFound, closed_descriptor_text(fd));
    refuse_shared(identity_of(st));
    output->kind = Output::Kind::kDescriptor;
    output->own = fd;
    outputs_.push_back(std::move(output));
    return;
  }

  if (path.empty() || path.find('\0') != std::string::npos) fail_to_open(path, kInvalidFilename);
  // A standard descriptor that was closed is held by a stand-in: a name that
  // leads to it must not write into the stand-in. A name that leads to any
  // other descriptor that is not open says so, too.
  if (const int closed = closed_descriptor_named(path); closed >= 0)
    fail_to_open(path, kFileNotFound, closed_descriptor_text(closed));
  // A descriptor the program was given (standard output, say) is written as
  // it was set up: a report sent to a file with ">>" is appended to it, not
  // put in the file's place.
  if (struct stat st {}; ::stat(path.c_str(), &st) == 0) {
    refuse_shared(identity_of(st));
    if (const int own = own_descriptor_for(st); own >= 0) {
      output->kind = Output::Kind::kDescriptor;
      output->own = own;
      outputs_.push_back(std::move(output));
      return;
    }
  } else {
    refuse_shared(identity_of(path));
  }

  // Opening without truncating proves that an existing file may be written
  // and changes nothing in it. O_NONBLOCK: a pipe that nobody reads fails at
  // once (ENXIO) instead of keeping the command waiting for a reader.
  Output& out = *output;
  out.target.reset(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (out.target.get() < 0) {
    if (errno != ENOENT) fail_to_open(path, result_from_errno(errno));
    // A new file, possibly the missing target of a symbolic link.
    if (const int code = follow_links(path, out.name); code != kOk) fail_to_open(path, code);
    if (const int err = out.staged.create(out.name); err != 0) fail_to_open(path, result_from_errno(-err));
    out.kind = Output::Kind::kReplace;
    outputs_.push_back(std::move(output));
    return;
  }

  // The file opened is the one checked: a name changed meanwhile is checked again.
  if (::fstat(out.target.get(), &out.st) != 0) fail_to_open(path, result_from_errno(errno));
  if (!out.identity || !(identity_of(out.st) == *out.identity)) refuse_shared(identity_of(out.st));
  out.existing = true;

  if (!S_ISREG(out.st.st_mode)) {
    // A device, pipe or terminal takes the bytes as they come, waiting for
    // room as an ordinary write does.
    const int flags = ::fcntl(out.target.get(), F_GETFL);
    if (flags < 0 || ::fcntl(out.target.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
      fail_to_open(path, result_from_errno(errno));
    out.kind = Output::Kind::kStream;
    outputs_.push_back(std::move(output));
    return;
  }

  // Others may read the file while it is written, but not write it; a file
  // that another process holds locked is not ours to replace.
  if (const int code = lock_for_writing(out.target.get()); code != kOk) fail_to_open(path, code);

  // The name the file really has (links followed), to rename onto.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) fail_to_open(path, result_from_errno(errno));
  out.name = resolved;
  std::free(resolved);
  struct stat named {};
  if (::stat(out.name.c_str(), &named) != 0 || !(identity_of(named) == identity_of(out.st)))
    fail_to_open(path, kFileAccessDenied);  // the name no longer leads to the file opened

  // Where the folder does not allow the replacement, the file that may be
  // written is written in place, as a careful editor would.
  out.kind = Output::Kind::kInPlace;
  if (!rename_refused(out.target.get(), out.name, out.st)) {
    if (const int err = out.staged.create(out.name); err == 0)
      out.kind = Output::Kind::kReplace;
    else if (!folder_refuses(err))
      fail_to_open(path, result_from_errno(-err));
  }
  outputs_.push_back(std::move(output));
}

void OutputFiles::write(const std::vector<std::string_view>& bytes) {
  using Kind = Output::Kind;
  const auto discard_all = [&] {
    for (const auto& output : outputs_) output->staged.discard();
  };
  const auto fail = [&](const Output& output, int err) {
    discard_all();
    fail_to_write(output.path, err);
  };

  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    Output& output = *outputs_[i];
    if (output.kind == Kind::kReplace) {
      if (const int err = output.staged.fill(bytes[i], output.existing ? &output.st : nullptr); err != 0)
        fail(output, err);
    } else if (output.kind == Kind::kInPlace) {
      if (const int err = reserve_room(output.target.get(), output.st, static_cast<off_t>(bytes[i].size())); err != 0)
        fail(output, err);
    }
  }
  if (InterruptGuard::interrupted() && !outputs_.empty()) fail(*outputs_.front(), -EINTR);

  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    Output& output = *outputs_[i];
    if (output.kind == Kind::kDescriptor || output.kind == Kind::kStream) {
      const int fd = output.kind == Kind::kDescriptor ? output.own : output.target.get();
      int err = write_stream(fd, bytes[i]);
      if (err == 0 && output.kind == Kind::kStream) err = output.target.close();
      if (err != 0) fail(output, err);
    }
  }
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    Output& output = *outputs_[i];
    if (output.kind == Kind::kInPlace) write_in_place(output.path, output.target, output.st, bytes[i]);
  }
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    Output& output = *outputs_[i];
    if (output.kind != Kind::kReplace) continue;
    const int err = output.staged.commit();
    if (err == 0) continue;
    // A name that may not be renamed over after all (a mount seen only now).
    if (output.existing && folder_refuses(err)) {
      output.staged.discard();
      write_in_place(output.path, output.target, output.st, bytes[i]);
      continue;
    }
    fail(output, err);
  }
  for (const auto& output : outputs_)
    if (output->kind == Kind::kReplace) sync_folder_of(output->name);
  // The locks go with the targets once the new content is in place.
}

}  // namespace lakereport
