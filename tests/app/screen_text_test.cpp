// Names and messages decoded for display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/form_fixture.h"
#include "app/screen_text.h"

namespace lakereport::gui {
namespace {

TEST(DisplayText, DecodesValidUtf8AndFallsBackToLatin1ByteByByte) {
  struct Case {
    const char* what;
    std::string bytes;
    QString shown;
  };
  // In the fallback each byte becomes the code point of the same value: C0 AF turns into U+00C0
  // U+00AF. The byte-order mark is built from a QChar because fromUtf8() would drop it, and the
  // NUL case gives its length because a plain literal would end at the NUL.
  const std::vector<Case> cases = {
      {"plain ASCII", "Lake Alder", QStringLiteral("Lake Alder")},
      {"UTF-8 e acute", "Caf\xC3\xA9", QString::fromUtf8("Caf\xC3\xA9")},
      {"Latin-1 e acute", "Caf\xE9", QString::fromUtf8("Caf\xC3\xA9")},
      {"cut-off UTF-8 sequence", "Lake \xC3", QString::fromUtf8("Lake \xC3\x83")},
      {"overlong slash", "a\xC0\xAF", QString::fromUtf8("a\xC3\x80\xC2\xAF")},
      {"encoded surrogate", "\xED\xA0\x80", QString::fromUtf8("\xC3\xAD\xC2\xA0\xC2\x80")},
      {"byte-order mark kept", "\xEF\xBB\xBFLake", QChar(0xFEFF) + QStringLiteral("Lake")},
      {"Cyrillic in UTF-8", "\xD0\x9E\xD0\xB7\xD0\xB5\xD1\x80\xD0\xBE", QString::fromUtf8("\xD0\x9E\xD0\xB7\xD0\xB5\xD1\x80\xD0\xBE")},
      {"Windows-1251 bytes", "\xCE\xE7\xE5\xF0\xEE", QString::fromLatin1("\xCE\xE7\xE5\xF0\xEE")},
      {"NUL inside", std::string("a\0b", 3), QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b")},
      {"empty", "", QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(display_text(c.bytes), c.shown) << c.what;
}

TEST(DisplayText, Latin1FallbackKeepsOneCharacterPerByte) {
  std::string every_high_byte;
  // The counter is an int because an unsigned char would wrap from 0xFF to 0 and never end the
  // loop. The string starts with 0x80, a continuation byte with no lead byte, so it cannot be
  // valid UTF-8.
  for (int b = 0x80; b <= 0xFF; ++b) every_high_byte += static_cast<char>(b);
  const QString shown = display_text(every_high_byte);
  ASSERT_EQ(shown.size(), 128);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(shown.at(i).unicode(), 0x80 + i);
}

}  // namespace
}  // namespace lakereport::gui
