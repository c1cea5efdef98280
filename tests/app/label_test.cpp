// TLabel: sized to its caption, shown as plain text.
#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/fonts.h"
#include "app/label.h"

namespace lakereport::gui {
namespace {

TEST(Label, SizesItselfToItsCaptionAndKeepsItsCorner) {
  QWidget parent;
  parent.resize(400, 100);
  TLabel label(&parent);
  label.setFont(form_font(16, true, true));
  label.move(56, 8);
  for (const QString& caption : {QStringLiteral("Label5"), QStringLiteral("Birchwater Reservoir"), QStringLiteral("W")}) {
    label.set_caption(caption);
    const QFontMetrics fm(label.font());
    const QRect ink = fm.boundingRect(caption);
    EXPECT_EQ(label.pos(), QPoint(56, 8));
    EXPECT_GE(label.width(), fm.horizontalAdvance(caption)) << caption.toStdString();
    EXPECT_GE(label.width(), ink.x() + ink.width()) << caption.toStdString();
    EXPECT_LE(label.width(), std::max(fm.horizontalAdvance(caption), ink.x() + ink.width())) << caption.toStdString();
    EXPECT_EQ(label.height(), fm.height());
  }
  // An empty caption keeps the room of one blank; a new font refits.
  label.set_caption(QString());
  EXPECT_EQ(label.width(), QFontMetrics(label.font()).horizontalAdvance(QLatin1Char(' ')));
  label.set_caption(QStringLiteral("Label5"));
  const int before = label.width();
  label.setFont(form_font(30, true, true));
  EXPECT_GT(label.width(), before);
}

TEST(Label, ShowsMarkupAsPlainCharacters) {
  TLabel label(nullptr);
  label.setFont(form_font(16, true, true));
  label.set_caption(QStringLiteral("<b>x</b>"));
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  EXPECT_EQ(label.text(), QStringLiteral("<b>x</b>"));
  // Painted as the eight characters, not as a bold "x": the ink spans far
  // more than one letter.
  const QImage image = label.grab().toImage();
  const QColor background = image.pixelColor(0, 0);
  int first = image.width(), last = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) != background) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  EXPECT_GT(last - first, 3 * QFontMetrics(label.font()).horizontalAdvance(QLatin1Char('x')));
}

}  // namespace
}  // namespace lakereport::gui
