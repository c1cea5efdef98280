// Names and messages are bytes; this is how they are shown.
#pragma once

#include <string>
#include <string_view>

namespace lakereport {

/// True when `bytes` are well-formed UTF-8: every sequence complete, in its
/// shortest form, no encoded surrogate (U+D800 to U+DFFF) and nothing above
/// U+10FFFF.
bool is_utf8(std::string_view bytes);

/// The bytes of a name or message as text for display, in UTF-8: the bytes
/// themselves when they are valid UTF-8 (a leading byte-order mark stays a
/// character), otherwise one character per byte (Latin-1). The bytes
/// themselves stay untouched wherever the program keeps them.
std::string display_utf8(std::string_view bytes);

}  // namespace lakereport
