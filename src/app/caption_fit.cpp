/*
 * Shrinks the font of a label or panel until its caption fits. Both overloads give
 * lower_font_until a test that measures the control afresh, so each smaller font must be set on
 * the control before the next test.
 */
#include "app/caption_fit.h"

#include <QFont>
#include <QFontMetrics>

#include <algorithm>

namespace lakereport::gui {

namespace {
constexpr int kSmallestPixels = 6;

template <typename Fits, typename Control>
void lower_font_until(Control& control, Fits fits) {
  QFont font = control.font();
  // A font sized in points has pixelSize() -1 and is left alone; at 6 pixels the loop stops even
  // if the caption is still too wide.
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
    // bottom() is the last row inside, hence <=. With own left 10, parent width 200 and a sibling
    // at 120 on these rows, the room is 110.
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
