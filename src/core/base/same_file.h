// Which file a name leads to, so that two names of one file are known as
// the same before either is written: a link, another spelling, a bind
// mount, a name that does not exist yet.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace lakereport {

/// What a name leads to. An existing file is its device and inode, a device
/// file (a terminal, /dev/null) the device it stands for by any node of it,
/// /dev/tty the process's controlling terminal; a name that does not exist
/// yet is the folder it would be made in that exists (device and inode),
/// with the rest of the name below it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string below;  // empty for an existing file
  bool operator==(const FileIdentity&) const = default;
};

/// The identity of the file that `path` leads to, symbolic links followed
/// (also a link to a file not made yet); nothing when it cannot be told
/// (a loop of links, a folder on the way that may not be searched).
std::optional<FileIdentity> identity_of(const std::string& path);

/// The identity of an existing file from its status.
FileIdentity identity_of(const struct stat& st);

/// Where the symbolic link `name` leads (a relative link taken from the
/// link's folder), in `next`; `next` is empty where `name` is no link or
/// does not exist: the result code.
int link_target(const std::string& name, std::string& next);

/// Follows symbolic links in the last component of `path` until a name that
/// is no link, or does not exist yet, and puts it in `out`: the result code.
int follow_links(const std::string& path, std::string& out);

}  // namespace lakereport
