// TForm1 as the form description lays it out: places and sizes, fonts,
// colours, captions that fit, nothing overlapping, the focus order and the
// window itself.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/caption_fit.h"
#include "app/colors.h"
#include "app/fonts.h"
#include "app/form_description.h"
#include "app/form_fixture.h"

namespace lakereport::gui {
namespace {

using form::kForm1;
using form::kForm1Controls;
using testing::DataDir;
using testing::ModalLog;

// Builds a TForm1 on a temporary folder with three lake names and holds it against the tables
// kForm1 and kForm1Controls. The fixture makes a new form for each test, and widgets are looked up
// by object name, so a test may show or alter them freely. The first tests compare properties,
// places and font metrics; the painting tests render the form into an image and read single
// pixels. The last ones show the window to check the focus order, the frame and the drop-down
// list.
class FormLayout : public ::testing::Test {
 protected:
  DataDir dir;
  // Members are initialised in the order they are declared, so this lambda writes lakes.lst after
  // dir exists and before form is constructed. The bool is only there to run the write at that
  // moment; placed below form, it would come too late for anything the constructor reads.
  bool written = [this] {
    dir.write("lakes.lst", testing::crlf_lines({"Lake Alder", "Birchwater Reservoir", "Cold Spring Lake"}));
    return true;
  }();
  WorkingData data;
  // runner() captures the address of this log, so log must be declared before form and thereby
  // outlive it.
  ModalLog log;
  TForm1 form{data, dir.environment(), log.runner()};

  // findChild searches all levels, so controls inside panels are found too. The form is not its
  // own child and needs the special case. An unknown name records a failure and returns null, and
  // the test goes on, so callers that dereference the result need their own check.
  QWidget* control(const std::string& name) {
    if (name == "Form1") return &form;
    auto* w = form.findChild<QWidget*>(QString::fromStdString(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  /// The widget that holds what is placed on `name`: a panel's client area
  /// or the form itself.
  QWidget* area_of(const std::string& name) {
    QWidget* w = control(name);
    // dynamic_cast of a null pointer gives null, so an unknown name falls through and comes back
    // as null.
    if (auto* panel = dynamic_cast<TPanel*>(w)) return panel->client();
    return w;
  }
};

// The controls of the form: every described component but the save dialog.
const std::vector<std::string> kControls = [] {
  std::vector<std::string> names;
  // The table's order is kept. The overlap test relies on it, because its allowed pairs name the
  // earlier control first.
  for (const ControlData& c : kForm1Controls)
    if (c.kind != ControlKind::SaveDialog) names.emplace_back(c.name);
  return names;
}();

// The kind of component that `object` is built as.
std::optional<ControlKind> kind_of(QObject* object) {
  if (dynamic_cast<TPanel*>(object) != nullptr) return ControlKind::Panel;
  if (dynamic_cast<TLabel*>(object) != nullptr) return ControlKind::Label;
  if (dynamic_cast<QComboBox*>(object) != nullptr) return ControlKind::ComboBox;
  if (dynamic_cast<QPushButton*>(object) != nullptr) return ControlKind::Button;
  if (dynamic_cast<TSaveDialog*>(object) != nullptr) return ControlKind::SaveDialog;
  // An empty optional is unequal to every ControlKind, so an object of some other class fails the
  // comparison with the table instead of passing as a near match.
  return std::nullopt;
}

// The caption a control shows: a panel's or label's caption, the button's
// text, the combo box's field.
QString shown_caption(QWidget* w) {
  if (auto* panel = dynamic_cast<TPanel*>(w)) return panel->caption();
  if (auto* label = dynamic_cast<TLabel*>(w)) return label->text();
  if (auto* combo = dynamic_cast<QComboBox*>(w)) return combo->lineEdit()->text();
  // The cast is not checked: callers must pass one of the four kinds handled here. The test below
  // makes sure of that by asserting the kind and leaving the loop early for the save dialog.
  return dynamic_cast<QPushButton*>(w)->text();
}

TEST_F(FormLayout, EveryComponentIsBuiltOnItsParentAsDescribed) {
  for (const ControlData& c : kForm1Controls) {
    SCOPED_TRACE(c.name);
    // Searched as a QObject, not through control(), so that the same lookup serves the save
    // dialog, which is checked only for its owner.
    QObject* object = form.findChild<QObject*>(QString::fromUtf8(c.name));
    ASSERT_NE(object, nullptr);
    // This must stop the test on a mismatch, since the static_cast and shown_caption below depend
    // on the kind being right.
    ASSERT_EQ(kind_of(object), c.kind);
    if (c.kind == ControlKind::SaveDialog) {
      EXPECT_EQ(object->parent(), &form);
      continue;
    }
    auto* w = static_cast<QWidget*>(object);
    EXPECT_EQ(w->parentWidget(), area_of(c.parent));
    // isHidden tells whether the control itself was hidden. isVisible would be false for every
    // control here, because the form has not been shown.
    EXPECT_EQ(w->isHidden(), !c.visible);
    // A negative tab_order marks a control that takes no focus at all.
    EXPECT_EQ(w->focusPolicy(), c.tab_order >= 0 ? Qt::StrongFocus : Qt::NoFocus);
    if (c.kind == ControlKind::Label) {
      EXPECT_EQ(w->pos(), rect_of(c.bounds).topLeft()) << "labels size themselves: only their corner counts";
    } else {
      EXPECT_EQ(w->geometry(), rect_of(c.bounds));
    }
    EXPECT_EQ(shown_caption(w), QString::fromUtf8(c.caption));
    if (auto* panel = dynamic_cast<TPanel*>(w)) {
      EXPECT_EQ(panel->bevel_outer(), bevel_of(c.bevel.outer));
      EXPECT_EQ(panel->bevel_width(), c.bevel.width);
      EXPECT_EQ(panel->border_width(), c.bevel.border_width);
      EXPECT_EQ(panel->single_border(), c.bevel.single_border);
      EXPECT_EQ(panel->color(), color_or(c.color, colors::BtnFace()));
    } else if (c.kind != ControlKind::ComboBox) {
      const auto role = c.kind == ControlKind::Button ? QPalette::ButtonText : QPalette::WindowText;
      EXPECT_EQ(w->palette().color(role), color_or(c.color, colors::WindowText()));
    }
    // A pixel size of 0 marks an entry without a font of its own; the else branch then compares
    // with the parent's font.
    if (c.font.pixels != 0) {
      EXPECT_EQ(w->font().family(), kFormFontFamily);
      EXPECT_EQ(w->font().bold(), c.font.bold);
      EXPECT_EQ(w->font().italic(), c.font.italic);
      // A label may have been given a smaller font to fit its caption, so its size is left to the
      // next test.
      if (c.kind != ControlKind::Label) {
        EXPECT_EQ(w->font().pixelSize(), c.font.pixels);
      }
    } else {
      // The font it inherits; a panel's caption may have lowered its size.
      const QFont inherited = w->parentWidget()->font();
      EXPECT_EQ(w->font().family(), inherited.family());
      EXPECT_EQ(w->font().bold(), inherited.bold());
      EXPECT_EQ(w->font().italic(), inherited.italic());
      EXPECT_LE(w->font().pixelSize(), inherited.pixelSize());
    }
  }
}

TEST_F(FormLayout, LabelsArePlainOpaqueAndMadeSmallerOnlyWhereTheirCaptionNeedsIt) {
  for (const ControlData& c : kForm1Controls) {
    if (c.kind != ControlKind::Label) continue;
    SCOPED_TRACE(c.name);
    auto* label = dynamic_cast<TLabel*>(control(c.name));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->autoFillBackground()) << "opaque";
    // Painted in the colour of what the label stands on.
    auto* panel = dynamic_cast<TPanel*>(control(c.parent));
    EXPECT_EQ(label->palette().color(QPalette::Window), panel != nullptr ? panel->color() : form.palette().color(QPalette::Window));
    // The described height, unless the caption would not have fitted in it
    // with the font this machine has.
    const int pixels = label->font().pixelSize();
    EXPECT_LE(pixels, c.font.pixels);
    if (pixels < c.font.pixels) {
      // The probe repeats the label on the same parent and at the same corner, but with the
      // described font size. Its caption must be wider than the room there; if it fits, the label
      // was shrunk for nothing. The probe leaves the parent again when it is destroyed at the end
      // of this block.
      TLabel probe(label->parentWidget());
      probe.setGeometry(label->geometry());
      probe.setFont(form_font(c.font.pixels, c.font.bold, c.font.italic));
      probe.set_caption(label->text());
      EXPECT_GT(probe.caption_size().width(), caption_room(probe)) << "made smaller without need";
      probe.hide();
    }
  }
}

TEST_F(FormLayout, TheFormFontIsMsSansSerifOrARegisteredSubstitute) {
  const QFont font = form.font();
  // QFont::family returns the name that was asked for, not the face found for it, so this holds on
  // machines without the font too.
  EXPECT_EQ(font.family(), QStringLiteral("MS Sans Serif"));
  EXPECT_EQ(font.pixelSize(), 11);
  EXPECT_FALSE(font.bold());
  EXPECT_FALSE(font.italic());
  // The font database keeps family names in lower case.
  EXPECT_EQ(QFont::substitutes(QStringLiteral("MS Sans Serif")).join(QLatin1Char(',')).toLower(),
            QStringLiteral("microsoft sans serif,liberation sans,dejavu sans"));
  for (QWidget* w : {static_cast<QWidget*>(form.ComboBox1), static_cast<QWidget*>(form.Panel3)})
    EXPECT_EQ(w->font().pixelSize(), 11);
  EXPECT_EQ(form.Button1->font().pixelSize(), 16);
  EXPECT_TRUE(form.Button1->font().bold());
}

TEST_F(FormLayout, EveryCaptionFitsItsControl) {
  for (TLabel* label : form.findChildren<TLabel*>()) {
    const QFontMetrics fm(label->font());
    // tightBoundingRect measures from the baseline, with negative y above it. Adding the ascent
    // turns that into label coordinates: with an ascent of 15, ink starting at -12 starts at row
    // 3.
    const QRect ink = fm.tightBoundingRect(label->text()).translated(0, fm.ascent());
    EXPECT_TRUE(label->rect().contains(ink)) << label->objectName().toStdString() << " clips its caption";
    EXPECT_GE(label->width(), fm.horizontalAdvance(label->text())) << label->objectName().toStdString();
  }
  for (TPanel* panel : form.findChildren<TPanel*>()) {
    if (panel->caption().isEmpty()) continue;
    const QFontMetrics fm(panel->font());
    const QRect room = panel->caption_rect();
    EXPECT_LE(fm.horizontalAdvance(panel->caption()), room.width()) << panel->objectName().toStdString();
    // Advance and ink are checked separately, because slanted or overhanging letters can reach
    // beyond the advance width.
    EXPECT_LE(fm.boundingRect(panel->caption()).width(), room.width()) << panel->objectName().toStdString();
    EXPECT_LE(fm.height(), room.height()) << panel->objectName().toStdString();
  }
  EXPECT_EQ(form.Button1->text(), QStringLiteral("create "));
  EXPECT_LE(form.Button1->sizeHint().width(), form.Button1->width());
  EXPECT_LE(form.Button1->sizeHint().height(), form.Button1->height());

  QLineEdit* field = form.ComboBox1->lineEdit();
  const QFontMetrics fm(field->font());
  EXPECT_EQ(field->text(), QStringLiteral("List of Lakes"));
  EXPECT_GE(field->height(), fm.height());
  for (int i = 0; i < form.ComboBox1->count(); ++i)
    EXPECT_LE(fm.horizontalAdvance(form.ComboBox1->itemText(i)), field->width() - 4);
}

TEST_F(FormLayout, EveryControlStaysInsideItsParent) {
  for (const std::string& name : kControls) {
    QWidget* w = control(name);
    ASSERT_NE(w, nullptr);
    // geometry() is in the parent's coordinates, and for a control on a panel the parent is the
    // client area, so the panel's bevel and border are not counted as room.
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << name;
  }
  // Panel1 fits the client area that a frame of the window leaves.
  EXPECT_LE(form.Panel1->geometry().right(), kForm1.outer.width - 8);
  EXPECT_LE(form.Panel1->geometry().bottom(), kForm1.outer.height - 30);
}

TEST_F(FormLayout, SiblingsDoNotOverlapExceptTheArrowsOverTheButton) {
  // The form draws the two "V" arrows of the flow picture with their boxes
  // reaching onto Button1's edges; their letters must stay clear of it.
  const std::set<std::pair<std::string, std::string>> touching = {{"Label3", "Button1"}, {"Label4", "Button1"}};
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    for (std::size_t j = i + 1; j < kControls.size(); ++j) {
      QWidget* a = control(kControls[i]);
      QWidget* b = control(kControls[j]);
      // Geometries share a coordinate system only under the same parent.
      if (a->parentWidget() != b->parentWidget()) continue;
      if (!a->geometry().intersects(b->geometry())) continue;
      // Since i is less than j, a pair is looked up in table order only; moving Button1 ahead of a
      // label in the table would make the allowed overlap fail here.
      ASSERT_TRUE(touching.count({kControls[i], kControls[j]}))
          << kControls[i] << " overlaps " << kControls[j];
      auto* label = dynamic_cast<TLabel*>(a);
      ASSERT_NE(label, nullptr);
      const QFontMetrics fm(label->font());
      // Besides the ascent, the label's position is added, as Button1's geometry is in the
      // parent's coordinates.
      const QRect ink = fm.tightBoundingRect(label->text()).translated(label->pos() + QPoint(0, fm.ascent()));
      EXPECT_FALSE(ink.intersects(b->geometry())) << kControls[i] << "'s letter runs into " << kControls[j];
      // Button1 is created after the label, so it lies above it.
      EXPECT_GT(a->parentWidget()->children().indexOf(b), a->parentWidget()->children().indexOf(a));
    }
  }
}

TEST_F(FormLayout, PaintsTheDescribedColoursAndBevels) {
  // Rendering a form leaves out hidden children, so the label is shown explicitly first.
  form.Label5->show();
  const QImage image = form.grab().toImage();
  auto at = [&](const std::string& name, int x, int y) {
    // Sample points are relative to their control and are mapped to the form here. They match
    // image pixels at a device pixel ratio of 1.
    QWidget* w = control(name);
    return image.pixelColor(w->mapTo(&form, QPoint(x, y))).name();
  };
  struct Sample {
    const char* what;
    const char* control;
    int x, y;
    QColor color;
  };
  // A lowered bevel is dark at the left and top and light at the right and bottom; a raised one is
  // the reverse. So Panel1 expects shadow at x 3 and highlight at x 853, while Panel2 expects
  // highlight at its top row and shadow at row 208.
  const std::vector<Sample> samples = {
      {"form background", "Form1", 10, 200, colors::BtnFace()},
      {"Panel1 single border", "Panel1", 0, 200, colors::WindowFrame()},
      {"Panel1 lowered bevel, left", "Panel1", 3, 200, colors::BtnShadow()},
      {"Panel1 lowered bevel, right", "Panel1", 853, 200, colors::BtnHighlight()},
      {"Panel1 inside", "Panel1", 100, 200, colors::BtnFace()},
      {"Panel2 raised bevel, top", "Panel2", 100, 0, colors::BtnHighlight()},
      {"Panel2 raised bevel, bottom", "Panel2", 100, 208, colors::BtnShadow()},
      {"Panel2 inside", "Panel2", 5, 100, colors::InactiveCaptionText()},
      {"Panel3 inside", "Panel3", 3, 3, colors::Olive()},
      {"Panel5 inside", "Panel5", 3, 37, colors::Olive()},
      {"Panel6 border", "Panel6", 0, 20, colors::WindowFrame()},
      {"Panel6 frame in its colour", "Panel6", 4, 20, colors::BtnFace()},
      {"Panel7 lowered bevel", "Panel7", 4, 24, colors::BtnShadow()},
      {"Panel7 inside", "Panel7", 80, 36, colors::BtnText()},
      {"Panel8 inside", "Panel8", 80, 36, colors::BtnText()},
  };
  for (const Sample& s : samples) EXPECT_EQ(at(s.control, s.x, s.y), s.color.name()) << s.what;

  // Each coloured caption is painted in its colour on its parent's colour.
  struct Ink {
    TLabel* label;
    QColor text;
    QColor background;
  };
  for (const Ink& ink : {Ink{form.Label8, colors::Red(), colors::BtnFace()},
                         Ink{form.Label6, colors::Aqua(), colors::BtnText()},
                         Ink{form.Label5, colors::Red(), colors::BtnFace()}}) {
    const QImage label = ink.label->grab().toImage();
    int text_pixels = 0;
    // Only exact matches count. Smoothed letter edges are blends of text and background colour, so
    // the threshold asks for just a few solid pixels.
    for (int y = 0; y < label.height(); ++y)
      for (int x = 0; x < label.width(); ++x)
        if (label.pixelColor(x, y).rgb() == ink.text.rgb()) ++text_pixels;
    EXPECT_GT(text_pixels, 5) << ink.label->objectName().toStdString();
    EXPECT_EQ(label.pixelColor(0, 0).name(), ink.background.name()) << ink.label->objectName().toStdString();
  }
}

TEST_F(FormLayout, EveryPanelKeepsItsFourEdgesAndItsBorderScalesAtEveryDensity) {
  form.Label5->show();
  for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0}) {
    QImage image((QSizeF(form.size()) * ratio).toSize(), QImage::Format_RGB32);
    // With the ratio set, render still draws in the form's logical units and the image scales them
    // to device pixels.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);  // no colour of the form
    form.render(&image);
    for (TPanel* panel : form.findChildren<TPanel*>()) {
      SCOPED_TRACE(panel->objectName().toStdString() + " at " + std::to_string(ratio));
      // The panel's edges on the device, and the colours and thickness of
      // its outermost line: the single-line border, else the bevel.
      const QRectF on_form(panel->mapTo(&form, QPoint(0, 0)), QSizeF(panel->size()));
      // QRectF::right() is left plus width, one past the last pixel, hence the -1. A panel at x 10
      // with width 101 at ratio 1.25 spans 12.5 to 138.75, which gives pixels 13 to 138.
      const int left = qRound(on_form.left() * ratio), right = qRound(on_form.right() * ratio) - 1;
      const int top = qRound(on_form.top() * ratio), bottom = qRound(on_form.bottom() * ratio) - 1;
      // Each edge is probed at its middle, away from the corners where two bevel colours meet.
      const int mid_x = (left + right) / 2, mid_y = (top + bottom) / 2;
      QColor top_left = colors::WindowFrame(), bottom_right = colors::WindowFrame();
      int lines = 1;
      if (!panel->single_border()) {
        ASSERT_NE(panel->bevel_outer(), TPanel::Bevel::None);
        const bool raised = panel->bevel_outer() == TPanel::Bevel::Raised;
        top_left = raised ? colors::BtnHighlight() : colors::BtnShadow();
        bottom_right = raised ? colors::BtnShadow() : colors::BtnHighlight();
        lines = panel->bevel_width();
      }
      // A one-line border is 1 pixel thick at 1.25 and 2 at 1.75; a bevel of width 2 at 1.25 is
      // 2.5, rounded to 3.
      const int thickness = std::max(1, qRound(lines * ratio));
      struct Edge {
        const char* side;
        QPoint outermost;
        QPoint inwards;
        QColor color;
      };
      for (const Edge& e : {Edge{"left", {left, mid_y}, {1, 0}, top_left}, Edge{"top", {mid_x, top}, {0, 1}, top_left},
                            Edge{"right", {right, mid_y}, {-1, 0}, bottom_right},
                            Edge{"bottom", {mid_x, bottom}, {0, -1}, bottom_right}}) {
        int run = 0;
        // Counts pixels of the edge colour from the outermost one inwards. A run of 0 means the
        // edge was lost or painted over; the limit of 40 ends the walk where the inside has the
        // same colour.
        for (QPoint p = e.outermost; run < 40 && image.pixel(p) == e.color.rgb(); p += e.inwards) ++run;
        // A bevel may give up a pixel where the form puts its inner edge at
        // a fraction of a pixel; the border never.
        const bool exact = panel->single_border() || ratio == std::floor(ratio);
        // A bevel of width 1 at 1.5 has thickness 2 and may show 1 or 2 pixels; at 2.0 it must
        // show exactly 2.
        EXPECT_GE(run, exact ? thickness : std::max(1, thickness - 1))
            << e.side << " edge, outermost pixel " << image.pixelColor(e.outermost).name().toStdString();
        EXPECT_LE(run, thickness) << e.side;
      }
    }
  }
}

TEST_F(FormLayout, OnlyComboBoxAndButtonTakeTheFocusInThatOrder) {
  std::set<std::string> focusable;
  for (QWidget* w : form.findChildren<QWidget*>()) {
    if (w->window() != &form || w->parentWidget() == form.ComboBox1) continue;  // the list and field are the combo's own
    if (w->focusPolicy() & Qt::TabFocus) focusable.insert(w->objectName().toStdString() + ":" + w->metaObject()->className());
  }
  EXPECT_EQ(focusable, (std::set<std::string>{"ComboBox1:QComboBox", "Button1:QPushButton"}));

  form.show();
  // focusWidget is null while no window of the application is active, so the form is activated
  // before the focus is read.
  QApplication::setActiveWindow(&form);
  QWidget* start = QApplication::focusWidget();
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(start == form.ComboBox1 || start == form.ComboBox1->lineEdit());
  QTest::keyClick(start, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form.Button1);
  // With only two stops, the second Tab must wrap round to the combo box.
  QTest::keyClick(form.Button1, Qt::Key_Tab);
  QWidget* back = QApplication::focusWidget();
  EXPECT_TRUE(back == form.ComboBox1 || back == form.ComboBox1->lineEdit());
}

TEST_F(FormLayout, TheWindowHasItsCaptionPlaceAndOuterSizeFrameIncluded) {
  EXPECT_EQ(form.objectName(), QString::fromUtf8(kForm1.name));
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8(kForm1.caption));
  EXPECT_FALSE(form.isVisible()) << "the form is shown by its owner";
  // The frame's size is known only once the window is shown, so frameGeometry is read after this.
  form.show();
  EXPECT_EQ(form.frameGeometry(), rect_of(kForm1.outer));
  EXPECT_TRUE(form.rect().contains(form.Panel1->geometry()));
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::Window);
  EXPECT_FALSE(flags & Qt::MSWindowsFixedSizeDialogHint);
  EXPECT_EQ(form.minimumSize(), QSize(0, 0));
  EXPECT_EQ(form.palette().color(QPalette::Window), color_or(kForm1.color, QColor()));
}

TEST_F(FormLayout, TheListShowsEightItemsOfThirteenPixels) {
  EXPECT_TRUE(form.ComboBox1->isEditable());
  EXPECT_EQ(form.ComboBox1->maxVisibleItems(), 8);
  EXPECT_EQ(form.ComboBox1->insertPolicy(), QComboBox::NoInsert);
  // An editable QComboBox gets a completer by default; none may remain, or typed text would be
  // completed from the list.
  EXPECT_EQ(form.ComboBox1->completer(), nullptr);
  // Without an item, sizeHintForRow(0) would return -1 and the height check would mean nothing.
  ASSERT_GT(form.ComboBox1->count(), 0);
  const QFontMetrics fm(form.ComboBox1->font());
  // Rows are 13 pixels high unless the font needs more: a font height of 15 gives 15.
  EXPECT_EQ(form.ComboBox1->view()->sizeHintForRow(0), std::max(13, fm.height()));
}

}  // namespace
}  // namespace lakereport::gui
