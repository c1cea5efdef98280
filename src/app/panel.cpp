#include "panel.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

#include "colors.h"

namespace lakereport::gui {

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

}  // namespace lakereport::gui
