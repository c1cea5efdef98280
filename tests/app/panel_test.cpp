// TPanel: its painting, its client area and its caption.
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/colors.h"
#include "app/fonts.h"
#include "app/panel.h"

namespace lakereport::gui {
namespace {

// grab() paints the widget and its children without showing it. The tests index the image by
// widget coordinates, which holds at a device pixel ratio of 1.
QImage render(QWidget& widget) { return widget.grab().toImage(); }

TEST(Panel, PaintsBorderBevelFrameAndBackgroundAtTheirEdges) {
  // Each case: settings, then the expected colour at a pixel on the left
  // edge, at given distances from the panel's left side (at mid height),
  // and the same on the right side.
  struct Case {
    const char* what;
    TPanel::Bevel bevel;
    int bevel_width;
    int border_width;
    bool single_border;
    std::vector<QColor> from_left;   // x = 0, 1, 2, ...
    std::vector<QColor> from_right;  // x = width-1, width-2, ...
  };
  const QColor face = QColor(10, 120, 200);
  const QColor hi = colors::BtnHighlight();
  const QColor sh = colors::BtnShadow();
  const QColor frame = colors::WindowFrame();
  // In the "lowered 5 with border" case, x = 0 is the border, x = 1 to 5 the bevel and x = 6 the
  // face. The right side swaps highlight and shadow. A border width is painted in the face colour,
  // so "raised 2, frame 3" shows face from x = 2 on.
  const std::vector<Case> cases = {
      {"default raised 1", TPanel::Bevel::Raised, 1, 0, false, {hi, face}, {sh, face}},
      {"lowered 5 with border", TPanel::Bevel::Lowered, 5, 0, true, {frame, sh, sh, sh, sh, sh, face},
       {frame, hi, hi, hi, hi, hi, face}},
      {"no bevel, width 8 ignored, border", TPanel::Bevel::None, 8, 8, true, {frame, face, face}, {frame, face, face}},
      {"raised 2, frame 3", TPanel::Bevel::Raised, 2, 3, false, {hi, hi, face, face, face, face},
       {sh, sh, face, face, face, face}},
  };
  for (const Case& c : cases) {
    TPanel panel(nullptr);
    panel.set_bounds(0, 0, 60, 30);
    panel.set_color(face);
    panel.set_bevel_outer(c.bevel);
    panel.set_bevel_width(c.bevel_width);
    panel.set_border_width(c.border_width);
    panel.set_single_border(c.single_border);
    const QImage image = render(panel);
    // Row 15 is half of the height of 30, away from the corners where the bevel's sides meet. On
    // the right the index runs inwards from 59, the last column of a panel 60 wide.
    for (std::size_t i = 0; i < c.from_left.size(); ++i)
      EXPECT_EQ(image.pixelColor(static_cast<int>(i), 15).name(), c.from_left[i].name()) << c.what << " left x=" << i;
    for (std::size_t i = 0; i < c.from_right.size(); ++i)
      EXPECT_EQ(image.pixelColor(59 - static_cast<int>(i), 15).name(), c.from_right[i].name()) << c.what << " right " << i;
  }
}

TEST(Panel, ClientAreaLiesInsideTheSingleBorderAndCaptionInsideBevelAndFrame) {
  TPanel panel(nullptr);
  panel.set_bounds(0, 0, 97, 49);
  panel.set_bevel_outer(TPanel::Bevel::Lowered);
  panel.set_bevel_width(8);
  panel.set_single_border(true);
  // The border takes one pixel on each side: 97 - 2 = 95 and 49 - 2 = 47. The bevel does not
  // reduce the client area.
  EXPECT_EQ(panel.client()->geometry(), QRect(1, 1, 95, 47));
  // The inset is border plus bevel, 1 + 8 = 9, on each side: 97 - 18 = 79 and 49 - 18 = 31.
  EXPECT_EQ(panel.caption_rect(), QRect(9, 9, 79, 31));
  panel.set_single_border(false);
  EXPECT_EQ(panel.client()->geometry(), QRect(0, 0, 97, 49));
  panel.set_bevel_outer(TPanel::Bevel::None);
  panel.set_border_width(3);
  // The bevel width is still 8 but does not count without a bevel; only the frame of 3 remains,
  // giving 97 - 6 = 91 and 49 - 6 = 43.
  EXPECT_EQ(panel.caption_rect(), QRect(3, 3, 91, 43));
}

TEST(Panel, CaptionIsCentred) {
  TPanel panel(nullptr);
  panel.set_bounds(0, 0, 200, 41);
  const QColor face(0, 0, 255);
  panel.set_color(face);
  panel.setFont(form_font());
  panel.set_caption(QStringLiteral("name of lake"));
  const QImage image = render(panel);
  // The bounds start inside out, so if no pixel differs from the face, right stays -1 below left
  // at 200 and the assertion after the loop fails.
  int left = 200, right = -1, top = 41, bottom = -1;
  // The two outermost pixels on every side are skipped, so that the bevel is not taken for part of
  // the caption.
  for (int y = 2; y < 39; ++y)
    for (int x = 2; x < 198; ++x)
      if (image.pixelColor(x, y) != face) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, left) << "no caption painted";
  // Columns 0 to 199 have their middle at 99.5 and rows 0 to 40 at 20. The vertical tolerance is
  // wider because this caption has ascenders but no descenders, which moves its painted area off
  // the middle of the line.
  EXPECT_NEAR((left + right) / 2.0, 99.5, 2.0);
  EXPECT_NEAR((top + bottom) / 2.0, 20.0, 3.0);
}

}  // namespace
}  // namespace lakereport::gui
