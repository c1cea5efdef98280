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

/// Holds descriptor `fd` (0, 1 or 2), closed when the program started, open
/// with a stand-in so that no file takes its number, and notes it as
/// closed. The stand-in is a file of its own that takes no bytes (an empty
/// sealed memory file; /dev/null where there is none), so that a name that
/// leads to it by any way ("/proc/thread-self/fd/1", a link to "/proc/self"
/// and "fd/1" below it) is known for the closed descriptor.
void hold_closed_descriptor(int fd);

/// Holds each of the standard descriptors 0, 1 and 2 that is closed
/// (hold_closed_descriptor); called first thing, before anything is opened,
/// so that no file, connection or pipe of the program takes their numbers
/// and what is written to them.
void hold_closed_standard_descriptors();

/// The closed descriptor that `path` leads to: one of 0, 1 and 2 that was
/// closed at start, spelled by name or through a symbolic link on its way
/// (a link to "/dev/stdout"), or reached by any other name of its stand-in;
/// or a higher one that is not open, spelled by name ("/proc/self/fd/9").
/// -1 when there is none.
int closed_descriptor_named(const std::string& path);

/// How a descriptor that is not open is described: "standard output is
/// closed", "descriptor 5 is not open".
std::string closed_descriptor_text(int fd);

}  // namespace lakereport
