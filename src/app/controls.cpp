#include "controls.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStringDecoder>

#include <algorithm>

#include "core/display_text.h"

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
  // The choice of UTF-8 or Latin-1 is the core's; this only converts its
  // UTF-8, keeping a leading byte-order mark (QString::fromUtf8 drops it).
  const std::string shown = lakereport::display_utf8(bytes);
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  return utf8.decode(QByteArrayView(shown.data(), static_cast<qsizetype>(shown.size())));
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

namespace {

// `lines` one-pixel lines of the form at the scale of the device: a whole
// number of device pixels, at least one when there are any.
int device_lines(int lines, qreal scale) { return lines <= 0 ? 0 : std::max(1, qRound(lines * scale)); }

// Paints a frame `width` device pixels thick along the inside of `r` and
// leaves `r` inside it: nested one-pixel frames, the left and top edges in
// `top_left` and the right and bottom edges in `bottom_right`, which take
// the two corners where the colours meet.
void paint_frame(QPainter& painter, QRect& r, int width, const QColor& top_left, const QColor& bottom_right) {
  for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), top_left);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), top_left);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottom_right);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottom_right);
    r.adjust(1, 1, -1, -1);
  }
}

}  // namespace

QRect TPanel::device_rect(const QTransform& to_device) const {
  // The device pixels the panel covers: its edges rounded to the nearest
  // pixel boundary, as the platform rounds the area it lets the panel paint.
  const QRectF outer = to_device.mapRect(QRectF(rect()));
  return {QPoint(qRound(outer.left()), qRound(outer.top())),
          QPoint(qRound(outer.right()) - 1, qRound(outer.bottom()) - 1)};
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The border and the bevel are painted in device pixels, a whole number of
  // pixels thick and snapped to the pixels the panel covers: at a scale such
  // as 1.5 a panel may start at a half pixel, where lines one form pixel
  // wide would be rounded away on one side or the other.
  const QTransform to_device = painter.deviceTransform();
  const qreal scale = to_device.m11();
  QRect r = device_rect(to_device);
  painter.setWorldTransform(to_device.inverted());
  painter.fillRect(r, color_);
  if (single_border_) paint_frame(painter, r, device_lines(border_line(), scale), colors::WindowFrame(), colors::WindowFrame());
  if (bevel_outer_ != Bevel::None) {
    const bool raised = bevel_outer_ == Bevel::Raised;
    paint_frame(painter, r, device_lines(bevel_width_, scale), raised ? colors::BtnHighlight() : colors::BtnShadow(),
                raised ? colors::BtnShadow() : colors::BtnHighlight());
  }
  // The frame of border_width lines is in the panel's own colour: the fill
  // above has painted it already.
  painter.setWorldTransform(QTransform());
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
