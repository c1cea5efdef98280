#include "controls.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStringDecoder>

#include <algorithm>

namespace lakereport::gui {

namespace colors {
QColor BtnFace() { return QApplication::palette().color(QPalette::Button); }
QColor BtnText() { return QApplication::palette().color(QPalette::ButtonText); }
QColor WindowText() { return QApplication::palette().color(QPalette::WindowText); }
QColor BtnHighlight() { return QApplication::palette().color(QPalette::Light); }
QColor BtnShadow() { return QApplication::palette().color(QPalette::Dark); }
QColor WindowFrame() { return QApplication::palette().color(QPalette::Shadow); }
QColor InactiveCaptionText() { return {212, 208, 200}; }
}  // namespace colors

QString display_text(const std::string& bytes) {
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  QString text = utf8.decode(view);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(view);
}

std::string path_bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// --- TPanel -----------------------------------------------------------------

TPanel::TPanel(QWidget* parent) : QWidget(parent), client_(new QWidget(this)), color_(colors::BtnFace()) {
  setFocusPolicy(Qt::NoFocus);
  set_color(color_);
  layout_client();
}

void TPanel::set_bounds(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
  layout_client();
}

void TPanel::set_caption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  update();
}

void TPanel::set_color(const QColor& color) {
  color_ = color;
  // Labels on the panel paint their background in the panel's colour.
  QPalette p = palette();
  p.setColor(QPalette::Window, color);
  setPalette(p);
  update();
}

void TPanel::set_bevel_outer(Bevel bevel) {
  bevel_outer_ = bevel;
  update();
}

void TPanel::set_bevel_width(int width) {
  bevel_width_ = std::max(width, 0);
  update();
}

void TPanel::set_border_width(int width) {
  border_width_ = std::max(width, 0);
  update();
}

void TPanel::set_single_border(bool on) {
  single_border_ = on;
  layout_client();
  update();
}

QRect TPanel::caption_rect() const {
  const int bevel = bevel_outer_ == Bevel::None ? 0 : bevel_width_;
  const int inset = border_line() + bevel + border_width_;
  return rect().adjusted(inset, inset, -inset, -inset);
}

void TPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layout_client();
}

void TPanel::layout_client() {
  const int b = border_line();
  client_->setGeometry(rect().adjusted(b, b, -b, -b));
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect r = rect();
  painter.fillRect(r, color_);
  if (single_border_) {
    painter.setPen(colors::WindowFrame());
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
  }
  if (bevel_outer_ != Bevel::None) {
    const bool raised = bevel_outer_ == Bevel::Raised;
    const QColor top_left = raised ? colors::BtnHighlight() : colors::BtnShadow();
    const QColor bottom_right = raised ? colors::BtnShadow() : colors::BtnHighlight();
    // Nested one-pixel frames: left and top edges in one colour, right and
    // bottom edges in the other, the corners shared as the edges meet.
    for (int i = 0; i < bevel_width_ && r.width() > 0 && r.height() > 0; ++i) {
      painter.setPen(top_left);
      painter.drawLine(r.left(), r.bottom(), r.left(), r.top());
      painter.drawLine(r.left(), r.top(), r.right(), r.top());
      painter.setPen(bottom_right);
      painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
      painter.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
      r.adjust(1, 1, -1, -1);
    }
  }
  // The frame of border_width lines is in the panel's own colour: the fill
  // above has painted it already.
  if (caption_.isEmpty()) return;
  const QRect text_rect = caption_rect();
  painter.setClipRect(text_rect);
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(text_rect, Qt::AlignCenter | Qt::TextSingleLine, caption_);
}

// --- TLabel -----------------------------------------------------------------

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
    const QRect ink = fm.boundingRect(line);
    width = std::max({width, fm.horizontalAdvance(line), ink.x() + ink.width()});
  }
  const int height = fm.height() * static_cast<int>(lines.size()) +
                     fm.leading() * static_cast<int>(lines.size() - 1);
  return {width, height};
}

void TLabel::fit() { resize(caption_size()); }

void TLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) fit();
}

// --- Fitting fixed captions ---------------------------------------------------

namespace {
constexpr int kSmallestPixels = 6;

template <typename Fits, typename Control>
void lower_font_until(Control& control, Fits fits) {
  QFont font = control.font();
  while (!fits() && font.pixelSize() > kSmallestPixels) {
    font.setPixelSize(font.pixelSize() - 1);
    control.setFont(font);
  }
}
}  // namespace

int caption_room(const TLabel& label) {
  const QWidget* parent = label.parentWidget();
  if (parent == nullptr) return label.width();
  const QRect own = label.geometry();
  int right = parent->width();
  for (const QObject* object : parent->children()) {
    const auto* sibling = qobject_cast<const QWidget*>(object);
    if (sibling == nullptr || sibling == &label || sibling->isWindow()) continue;
    const QRect other = sibling->geometry();
    const bool same_rows = other.top() <= own.bottom() && own.top() <= other.bottom();
    if (same_rows && other.left() > own.left()) right = std::min(right, other.left());
  }
  return right - own.left();
}

void fit_caption_to_room(TLabel& label) {
  lower_font_until(label, [&] { return label.caption_size().width() <= caption_room(label); });
}

void fit_caption_to_room(TPanel& panel) {
  lower_font_until(panel, [&] {
    const QFontMetrics fm(panel.font());
    const QRect room = panel.caption_rect();
    const QRect ink = fm.boundingRect(panel.caption());
    const int width = std::max(fm.horizontalAdvance(panel.caption()), ink.width());
    return width <= room.width() && fm.height() <= room.height();
  });
}

}  // namespace lakereport::gui
