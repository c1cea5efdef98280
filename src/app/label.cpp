/*
 * Keeps a label exactly as large as its caption: setting the text or changing the font measures
 * the lines again and resizes the widget, leaving its position alone.
 */
#include "app/label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>

#include <algorithm>

namespace lakereport::gui {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(false);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::NoFocus);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setMargin(0);
  setIndent(0);
  setContentsMargins(0, 0, 0, 0);
  fit();
}

void TLabel::set_caption(const QString& caption) {
  setText(caption);
  fit();
}

QSize TLabel::caption_size() const {
  const QFontMetrics fm(font());
  const QString shown = text().isEmpty() ? QStringLiteral(" ") : text();
  int width = 0;
  const QStringList lines = shown.split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    // Slanted glyphs can reach past the advance: an advance of 40 with ink from 1 and 42 wide
    // gives 43.
    const QRect ink = fm.boundingRect(line);
    width = std::max({width, fm.horizontalAdvance(line), ink.x() + ink.width()});
  }
  // Leading counts only between lines: two lines of height 13 and leading 1 take 27.
  const int height = fm.height() * static_cast<int>(lines.size()) +
                     fm.leading() * static_cast<int>(lines.size() - 1);
  return {width, height};
}

void TLabel::fit() { resize(caption_size()); }

void TLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) fit();
}

}  // namespace lakereport::gui
