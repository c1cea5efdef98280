// The bytes that mean something of their own in the text files "lakes.lst"
// and "lake.dat": only a CR ends a line, and a LF directly behind it belongs
// to that line end (a LF anywhere else is an ordinary byte); a Ctrl-Z ends
// the file; the bytes 0 to 32 are the blanks between numbers.
#pragma once

namespace lakereport {

inline constexpr char kCR = '\r';
inline constexpr char kLF = '\n';
inline constexpr char kCtrlZ = 26;

/// A blank: a byte from 0 to 32, line ends included.
constexpr bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

/// A decimal digit.
constexpr bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

/// Where the next line begins behind the CR at `cr`: behind the CR, and
/// behind a LF that directly follows it. `end` is where the bytes at hand end.
constexpr const char* after_line_end(const char* cr, const char* end) {
  const char* next = cr + 1;
  return next != end && *next == kLF ? next + 1 : next;
}

/// True when the byte at `p` begins a line, `begin` being the start of a
/// line in front of it: at `begin`, behind a CR, or behind a LF that itself
/// directly follows a CR.
constexpr bool starts_line(const char* begin, const char* p) {
  return p == begin || p[-1] == kCR || (p[-1] == kLF && p - 1 > begin && p[-2] == kCR);
}

}  // namespace lakereport
