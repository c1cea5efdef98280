// The search for the next block marker line (TextReader::skip_to_marker).
#include <cstring>

#include "core/base/text_bytes.h"
#include "core/text/textfile.h"

namespace lakereport {

bool TextReader::skip_to_marker() {
  // The position is always at the start of a line here. Markers begin with
  // '*', so the search jumps from one '*' to the next and looks only there
  // whether a line starts with "****".
  for (;;) {
    if (!has_byte()) return false;
    const char* const line = buffer_.position();
    const char* const end = buffer_.end();
    const char* scan = line;
    bool restart = false;
    while (const void* hit = std::memchr(scan, '*', static_cast<std::size_t>(end - scan))) {
      const char* const q = static_cast<const char*>(hit);
      // A LF at the position is an ordinary byte of the line that starts there.
      if (!starts_line(line, q)) {
        scan = q + 1;
        continue;
      }
      buffer_.move_to(q);
      const bool marker = fill(4) && std::memcmp(buffer_.position(), "****", 4) == 0;
      skip_line();
      if (marker) return true;
      restart = true;  // a line that starts with fewer than four asterisks
      break;
    }
    if (restart) continue;
    // No line in the buffer starts with "****": go on from the last line start.
    const void* cr = memrchr(line, kCR, static_cast<std::size_t>(end - line));
    if (!cr) {
      skip_line();  // holds no '*', so it is no marker
      continue;
    }
    buffer_.move_to(static_cast<const char*>(cr));
    consume_line_end();
  }
}

}  // namespace lakereport
