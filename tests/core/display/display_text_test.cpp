// Names as shown: UTF-8 when the bytes are valid UTF-8, Latin-1 otherwise.
#include "core/display/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lakereport {
namespace {

TEST(DisplayUtf8, KeepsValidUtf8AndTakesOtherBytesAsLatin1) {
  struct Case {
    const char* what;
    // A std::string because one case holds a NUL: built from the literal alone, without its length
    // of 3, it would end after the "a".
    std::string bytes;
    std::string shown;
  };
  // In the cases that are not valid UTF-8, each byte from 0x80 up becomes two and ASCII stays as
  // it is: 0xE9 gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
  const std::vector<Case> cases = {
      {"plain ASCII", "Lake Alder", "Lake Alder"},
      {"UTF-8 e acute", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"Latin-1 e acute", "Caf\xE9", "Caf\xC3\xA9"},
      {"cut-off sequence", "Lake \xC3", "Lake \xC3\x83"},
      {"cut-off 4-byte sequence", "\xF0\x9F\x98", "\xC3\xB0\xC2\x9F\xC2\x98"},
      {"stray continuation byte", "a\x80", "a\xC2\x80"},
      {"overlong slash", "a\xC0\xAF", "a\xC3\x80\xC2\xAF"},
      {"overlong 3-byte form", "\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},
      {"encoded surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
      {"last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"byte-order mark kept", "\xEF\xBB\xBFLake", "\xEF\xBB\xBFLake"},
      {"Windows-1251 bytes", "\xCE\xE7\xE5\xF0\xEE", "\xC3\x8E\xC3\xA7\xC3\xA5\xC3\xB0\xC3\xAE"},
      {"NUL inside", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(display_utf8(c.bytes), c.shown);
    // Equal strings stand for valid input: taking bytes as Latin-1 lengthens the text whenever one
    // of them is above 0x7F, and invalid UTF-8 has at least one.
    EXPECT_EQ(is_utf8(c.bytes), c.bytes == c.shown);
  }
}

}  // namespace
}  // namespace lakereport
