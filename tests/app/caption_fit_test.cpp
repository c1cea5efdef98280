// Fixed captions fitted to their room.
#include <QFontMetrics>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

#include "app/caption_fit.h"
#include "app/fonts.h"

namespace lakereport::gui {
namespace {

// Each case checks three things after the fit: the caption is no wider than its room, the font
// went below 19 pixels just where the case says, and the label is as wide as its caption.
TEST(FitCaption, LowersTheFontOnlyWhereTheCaptionWouldRunIntoANeighbourOrOut) {
  struct Case {
    const char* what;
    int parent_width;
    int sibling_left;  // < 0: no sibling
    int sibling_top;
    bool shrinks;
  };
  // The label stands at (16, 10) with "Quantity of digits" in bold 19,
  // which takes well over 100 pixels in any of the substitutes.
  const std::vector<Case> cases = {
      {"room enough", 400, -1, 0, false},
      {"neighbour far right", 400, 300, 10, false},
      {"neighbour close right on the same rows", 400, 90, 0, true},
      {"neighbour close right on other rows", 400, 90, 60, false},
      {"neighbour to the left is no limit", 400, 5, 10, false},
      {"parent too narrow", 100, -1, 0, true},
  };
  for (const Case& c : cases) {
    QWidget parent;
    parent.resize(c.parent_width, 100);
    TLabel label(&parent);
    label.setFont(form_font(19, true));
    label.move(16, 10);
    label.set_caption(QStringLiteral("Quantity of digits"));
    // The sibling is 40 by 40. At left 90 and top 0 it covers rows 0 to 39 and stands 74 pixels
    // from the label's left edge; at top 60 it lies below the label.
    if (c.sibling_left >= 0) {
      auto* sibling = new QWidget(&parent);
      sibling->setGeometry(c.sibling_left, c.sibling_top, 40, 40);
    }
    fit_caption_to_room(label);
    EXPECT_LE(label.caption_size().width(), caption_room(label)) << c.what;
    EXPECT_EQ(label.font().pixelSize() < 19, c.shrinks) << c.what;
    EXPECT_EQ(label.width(), label.caption_size().width()) << c.what;
  }
}

TEST(FitCaption, PanelCaptionShrinksOnlyWhenWiderThanItsRoom) {
  // The same caption is tried in two widths: at 120 the font must drop below kFormFontPixels, at
  // 300 it must not.
  for (const int width : {120, 300}) {
    TPanel panel(nullptr);
    panel.set_bounds(0, 0, width, 41);
    panel.setFont(form_font());
    panel.set_caption(QStringLiteral("output file will determine by user"));
    fit_caption_to_room(panel);
    // Measured with the font the panel has after the fit, not the one it was given.
    const QFontMetrics fm(panel.font());
    EXPECT_LE(fm.horizontalAdvance(panel.caption()), panel.caption_rect().width()) << width;
    EXPECT_EQ(panel.font().pixelSize() < kFormFontPixels, width == 120) << width;
  }
}

}  // namespace
}  // namespace lakereport::gui
