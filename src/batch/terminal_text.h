// What lakereport-batch writes to standard error: paths and lake names come
// from the user and the files, and a control character among them (a
// terminal escape sequence in a folder's name, say) must not reach the
// terminal as one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lakereport {

/// `text` with every control character written as \xHH: the bytes 0 to 31
/// and 127, and the C1 controls U+0080 to U+009F, as their UTF-8 bytes or
/// as single bytes outside a UTF-8 sequence. Everything else is unchanged.
std::string terminal_safe(std::string_view text);

/// Writes `line`, made terminal-safe, and a line feed to standard error,
/// around the status line when one is set.
void print_error_line(std::string_view line);

/// How a line drawn at the foot of the terminal (the progress line) keeps
/// out of what else is written there: `around(write)` clears it, calls
/// `write`, and draws it again. None (the default) calls `write` alone.
using StatusLineGuard = std::function<void(const std::function<void()>& write)>;
void set_status_line_guard(StatusLineGuard around);

/// Calls `write` around the status line, if one is set.
void write_around_status_line(const std::function<void()>& write);

/// Gives each of the standard descriptors 0, 1 and 2 that is closed a
/// stand-in (hold_closed_descriptor), so that no file the program opens
/// takes its number (and its messages or reports). Standard output and
/// standard error handed over in non-blocking mode are written so that a
/// write waits for the reader, as on any pipe, instead of failing whenever
/// the reader is behind: a pipe or a terminal gets an open description of
/// its own that blocks (whoever else holds it keeps its mode), a socket's
/// description blocks until the program ends and then gets its mode back.
/// Returns whether standard output was open.
bool open_standard_descriptors();

}  // namespace lakereport
