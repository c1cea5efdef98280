#include "app/panel.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

#include "app/colors.h"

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

// The device pixels that `area` (in the coordinates `to_device` maps from)
// covers: its edges rounded to the nearest pixel boundary, as the platform
// rounds the areas it lets widgets paint.
QRect device_pixels(const QRectF& area, const QTransform& to_device) {
  const QRectF mapped = to_device.mapRect(area);
  return {QPoint(qRound(mapped.left()), qRound(mapped.top())),
          QPoint(qRound(mapped.right()) - 1, qRound(mapped.bottom()) - 1)};
}

// Paints the frame between `outer` and `inner` (device pixels, `inner`
// inside `outer`, each side as thick as the two leave): nested one-pixel
// frames, the left and top edges in `top_left` and the right and bottom
// edges in `bottom_right`, which take the two corners where the colours
// meet.
void paint_frame(QPainter& painter, QRect outer, const QRect& inner, const QColor& top_left,
                 const QColor& bottom_right) {
  while (outer.width() > 0 && outer.height() > 0) {
    const bool left = outer.left() < inner.left(), top = outer.top() < inner.top();
    const bool right = outer.right() > inner.right(), bottom = outer.bottom() > inner.bottom();
    if (!left && !top && !right && !bottom) break;
    if (top) painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), 1), top_left);
    if (left) painter.fillRect(QRect(outer.left(), outer.top(), 1, outer.height()), top_left);
    if (right) painter.fillRect(QRect(outer.right(), outer.top(), 1, outer.height()), bottom_right);
    if (bottom) painter.fillRect(QRect(outer.left(), outer.bottom(), outer.width(), 1), bottom_right);
    outer.adjust(left ? 1 : 0, top ? 1 : 0, right ? -1 : 0, bottom ? -1 : 0);
  }
}

}  // namespace

void TPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The border and the bevel are painted in device pixels, snapped to the
  // pixels the panel covers: at a scale such as 1.5 a panel may start at a
  // half pixel, where lines one form pixel wide would be rounded away on one
  // side or the other. The border and the bevel are as many device pixels
  // thick as the scale gives (at least one) on every side, except that the
  // bevel never reaches past the inner edge the form gives it, where what is
  // placed on the panel may begin.
  const QTransform to_device = painter.deviceTransform();
  const QRect outer = device_pixels(rect(), to_device);
  painter.setWorldTransform(to_device.inverted());
  painter.fillRect(outer, color_);
  QRect r = outer;
  if (single_border_) {
    const int line = std::max(1, qRound(to_device.m11()));
    const QRect inner = r.adjusted(line, line, -line, -line);
    paint_frame(painter, r, inner, colors::WindowFrame(), colors::WindowFrame());
    r = inner;
  }
  if (bevel_outer_ != Bevel::None && bevel_width_ > 0) {
    const int width = std::max(1, qRound(bevel_width_ * to_device.m11()));
    const QRect even = r.adjusted(width, width, -width, -width);
    const int b = border_line() + bevel_width_;
    const QRect laid_out = device_pixels(QRectF(rect().adjusted(b, b, -b, -b)), to_device);
    const QRect inner(QPoint(std::max(r.left() + 1, std::min(even.left(), laid_out.left())),
                             std::max(r.top() + 1, std::min(even.top(), laid_out.top()))),
                      QPoint(std::min(r.right() - 1, std::max(even.right(), laid_out.right())),
                             std::min(r.bottom() - 1, std::max(even.bottom(), laid_out.bottom()))));
    const bool raised = bevel_outer_ == Bevel::Raised;
    paint_frame(painter, r, inner, raised ? colors::BtnHighlight() : colors::BtnShadow(),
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
