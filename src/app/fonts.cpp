#include "app/fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace lakereport::gui {

namespace {

const QStringList& form_font_substitutes() {
  static const QStringList substitutes{QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                                       QStringLiteral("DejaVu Sans")};
  return substitutes;
}

// The class whose font the platform gives as its message-box font.
constexpr const char* kMessageBoxLabel = "QMessageBoxLabel";

}  // namespace

QFont proportional_face(const QFont& font) {
  if (!QFontInfo(font).fixedPitch()) return font;
  for (const QString& family : form_font_substitutes()) {
    if (!QFontDatabase::hasFamily(family)) continue;
    QFont proportional = font;
    proportional.setFamilies({family});
    return proportional;
  }
  return font;
}

void set_up_application_fonts() {
  QFont::insertSubstitutions(kFormFontFamily, form_font_substitutes());

  const QFont message = QApplication::font(kMessageBoxLabel);
  const bool own_message_font = message != QApplication::font();
  const QFont general = proportional_face(QApplication::font());
  if (general != QApplication::font()) QApplication::setFont(general);
  // Without a message font of its own the platform shows boxes in the
  // application font, fixed above.
  if (own_message_font) {
    const QFont proportional = proportional_face(message);
    if (proportional != message) QApplication::setFont(proportional, kMessageBoxLabel);
  }
}

QFont form_font(int pixels, bool bold, bool italic) {
  QFont font(kFormFontFamily);
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

}  // namespace lakereport::gui
