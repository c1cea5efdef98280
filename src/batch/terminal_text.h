// What lakereport-batch writes to standard error: paths and lake names come
// from the user and the files, and a control character among them (a
// terminal escape sequence in a folder's name, say) must not reach the
// terminal as one.
#pragma once

#include <string>
#include <string_view>

namespace lakereport {

/// `text` with every control character written as \xHH: the bytes 0 to 31
/// and 127, and the C1 controls U+0080 to U+009F, as their UTF-8 bytes or
/// as single bytes outside a UTF-8 sequence. Everything else is unchanged.
std::string terminal_safe(std::string_view text);

/// Writes `line`, made terminal-safe, and a line feed to standard error.
void print_error_line(std::string_view line);

/// Gives each of the standard descriptors 0, 1 and 2 that is closed
/// /dev/null, so that no file the program opens takes its number (and its
/// messages or reports). Returns whether standard output was open.
bool open_standard_descriptors();

}  // namespace lakereport
