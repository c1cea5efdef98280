// The process's own open descriptors as report targets: a name that leads
// to the same open file as one of them (standard output redirected with
// ">>", however the name is spelled) is written through that descriptor.
#pragma once

#include <sys/stat.h>

#include <string>

namespace lakereport {

/// The lowest descriptor of the process that is open for writing and is the
/// same open file (device and inode) as `file`; -1 when there is none.
int own_descriptor_for(const struct stat& file);

/// The descriptor that `path` spells by name -- "/dev/stdout", "/dev/stderr",
/// "/dev/fd/N" or "/proc/self/fd/N", also with doubled slashes and "."
/// in between -- or -1 when it spells none.
int descriptor_spelled(const std::string& path);

/// Notes that descriptor `fd` (0, 1 or 2) was closed when the program
/// started and is held open only so that no file takes its number.
void note_closed_at_start(int fd);

/// The closed descriptor that `path`, or a symbolic link on its way (a link
/// to "/dev/stdout" or "/proc/self/fd/9"), spells by name: one of 0, 1 and 2
/// that was closed at start, or a higher one that is not open; -1 when
/// there is none.
int closed_descriptor_named(const std::string& path);

/// How a descriptor that is not open is described: "standard output is
/// closed", "descriptor 5 is not open".
std::string closed_descriptor_text(int fd);

}  // namespace lakereport
