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

#include <set>
#include <string>
#include <vector>

#include "app/form_fixture.h"

namespace lakereport::gui {
namespace {

using testing::DataDir;
using testing::ModalLog;

class FormLayout : public ::testing::Test {
 protected:
  DataDir dir;
  bool written = [this] {
    dir.write("lakes.lst", testing::crlf_lines({"Lake Alder", "Birchwater Reservoir", "Cold Spring Lake"}));
    return true;
  }();
  WorkingData data = dir.data();
  ModalLog log;
  TForm1 form{data, log.runner()};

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
    if (auto* panel = dynamic_cast<TPanel*>(w)) return panel->client();
    return w;
  }
};

const std::vector<std::string> kControls = {"Panel1", "Label1", "Label8", "Label9", "ComboBox1", "Panel2", "Label2",
                                            "Label3", "Label4", "Panel3", "Panel4", "Panel5", "Button1", "Panel6",
                                            "Label5", "Panel7", "Label6", "Panel8", "Label7"};

TEST_F(FormLayout, ControlsStandOnTheirParentsWhereTheDescriptionPutsThem) {
  struct Place {
    const char* name;
    const char* parent;
    QRect bounds;  // labels size themselves: only their corner counts
  };
  const std::vector<Place> places = {
      {"Panel1", "Form1", {32, 0, 857, 481}},      {"Label1", "Panel1", {24, 16, 0, 0}},
      {"Label8", "Panel1", {16, 336, 0, 0}},       {"Label9", "Panel1", {16, 416, 0, 0}},
      {"ComboBox1", "Panel1", {24, 48, 409, 21}},  {"Panel2", "Panel1", {496, 8, 345, 209}},
      {"Label2", "Panel2", {168, 24, 0, 0}},       {"Label3", "Panel2", {220, 80, 0, 0}},
      {"Label4", "Panel2", {216, 136, 0, 0}},      {"Panel3", "Panel2", {16, 16, 145, 41}},
      {"Panel4", "Panel2", {184, 16, 137, 41}},    {"Panel5", "Panel2", {88, 160, 169, 41}},
      {"Button1", "Panel2", {16, 96, 305, 41}},    {"Panel6", "Panel1", {496, 224, 337, 41}},
      {"Label5", "Panel6", {56, 8, 0, 0}},         {"Panel7", "Panel1", {176, 328, 97, 49}},
      {"Label6", "Panel7", {16, 8, 0, 0}},         {"Panel8", "Panel1", {176, 408, 97, 49}},
      {"Label7", "Panel8", {16, 8, 0, 0}},
  };
  ASSERT_EQ(places.size(), kControls.size());
  for (const Place& p : places) {
    QWidget* w = control(p.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), area_of(p.parent)) << p.name;
    if (p.bounds.width() == 0)
      EXPECT_EQ(w->pos(), p.bounds.topLeft()) << p.name;
    else
      EXPECT_EQ(w->geometry(), p.bounds) << p.name;
  }
}

TEST_F(FormLayout, PanelsHaveTheirBevelsBordersCaptionsAndColours) {
  struct Look {
    const char* name;
    TPanel::Bevel bevel;
    int bevel_width;
    int border_width;
    bool single_border;
    const char* caption;
    QColor color;
  };
  const QColor face = colors::BtnFace();
  const std::vector<Look> looks = {
      {"Panel1", TPanel::Bevel::Lowered, 5, 0, true, "", face},
      {"Panel2", TPanel::Bevel::Raised, 1, 0, false, "", colors::InactiveCaptionText()},
      {"Panel3", TPanel::Bevel::Raised, 1, 0, false, "\"vdhr.lst\" - list of lakes", colors::Olive()},
      {"Panel4", TPanel::Bevel::Raised, 1, 0, false, "\"vodohran.txt\" - database", colors::Olive()},
      {"Panel5", TPanel::Bevel::Raised, 1, 0, false, "output file will determine by user", colors::Olive()},
      {"Panel6", TPanel::Bevel::None, 8, 8, true, "name of lake", face},
      {"Panel7", TPanel::Bevel::Lowered, 8, 0, true, "Panel7", colors::BtnText()},
      {"Panel8", TPanel::Bevel::Lowered, 8, 0, true, "Panel8", colors::BtnText()},
  };
  for (const Look& l : looks) {
    auto* panel = dynamic_cast<TPanel*>(control(l.name));
    ASSERT_NE(panel, nullptr) << l.name;
    EXPECT_EQ(panel->bevel_outer(), l.bevel) << l.name;
    EXPECT_EQ(panel->bevel_width(), l.bevel_width) << l.name;
    EXPECT_EQ(panel->border_width(), l.border_width) << l.name;
    EXPECT_EQ(panel->single_border(), l.single_border) << l.name;
    EXPECT_EQ(panel->caption(), QString::fromUtf8(l.caption)) << l.name;
    EXPECT_EQ(panel->color(), l.color) << l.name;
    EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus) << l.name;
  }
  EXPECT_EQ(colors::Olive(), QColor(128, 128, 0));
  EXPECT_EQ(colors::Red(), QColor(255, 0, 0));
  EXPECT_EQ(colors::Aqua(), QColor(0, 255, 255));
}

TEST_F(FormLayout, LabelsHaveTheirCaptionsFontsAndColours) {
  struct Look {
    const char* name;
    const char* caption;
    int pixels;
    bool bold;
    bool italic;
    QColor color;
  };
  const QColor text = colors::WindowText();
  const std::vector<Look> looks = {
      {"Label1", "Make Your choice! Select one of lake from database", 16, true, false, text},
      {"Label8", "Quantity of digits", 19, true, false, colors::Red()},
      {"Label9", "must became 20", 19, true, false, colors::Red()},
      {"Label2", ">", 19, true, false, text},
      {"Label3", "V", 16, true, false, text},
      {"Label4", "V", 16, true, false, text},
      {"Label5", "Label5", 16, true, true, colors::Red()},
      {"Label6", "0", 19, true, false, colors::Aqua()},
      {"Label7", "0", 19, true, false, colors::Aqua()},
  };
  for (const Look& l : looks) {
    auto* label = dynamic_cast<TLabel*>(control(l.name));
    ASSERT_NE(label, nullptr) << l.name;
    EXPECT_EQ(label->text(), QString::fromUtf8(l.caption)) << l.name;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << l.name;
    EXPECT_EQ(label->font().family(), kFormFontFamily) << l.name;
    EXPECT_EQ(label->font().bold(), l.bold) << l.name;
    EXPECT_EQ(label->font().italic(), l.italic) << l.name;
    EXPECT_EQ(label->palette().color(QPalette::WindowText), l.color) << l.name;
    EXPECT_TRUE(label->autoFillBackground()) << l.name << " is opaque";
    // The described height, unless the caption would not have fitted in it
    // with the font this machine has.
    const int pixels = label->font().pixelSize();
    EXPECT_LE(pixels, l.pixels) << l.name;
    if (pixels < l.pixels) {
      TLabel probe(label->parentWidget());
      probe.setGeometry(label->geometry());
      probe.setFont(form_font(l.pixels, l.bold, l.italic));
      probe.set_caption(label->text());
      EXPECT_GT(probe.caption_size().width(), caption_room(probe)) << l.name << " was made smaller without need";
      probe.hide();
    }
  }
  // Labels are painted in the colour of what they stand on.
  EXPECT_EQ(form.Label6->palette().color(QPalette::Window), colors::BtnText());
  EXPECT_EQ(form.Label2->palette().color(QPalette::Window), colors::InactiveCaptionText());
  EXPECT_EQ(form.Label8->palette().color(QPalette::Window), colors::BtnFace());
}

TEST_F(FormLayout, TheFormFontIsMsSansSerifOrARegisteredSubstitute) {
  const QFont font = form.font();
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
    const QRect ink = fm.tightBoundingRect(label->text()).translated(0, fm.ascent());
    EXPECT_TRUE(label->rect().contains(ink)) << label->objectName().toStdString() << " clips its caption";
    EXPECT_GE(label->width(), fm.horizontalAdvance(label->text())) << label->objectName().toStdString();
  }
  for (TPanel* panel : form.findChildren<TPanel*>()) {
    if (panel->caption().isEmpty()) continue;
    const QFontMetrics fm(panel->font());
    const QRect room = panel->caption_rect();
    EXPECT_LE(fm.horizontalAdvance(panel->caption()), room.width()) << panel->objectName().toStdString();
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
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << name;
  }
  // Panel1 fits the client area that a frame of the window leaves.
  EXPECT_LE(form.Panel1->geometry().right(), 916 - 8);
  EXPECT_LE(form.Panel1->geometry().bottom(), 539 - 30);
}

TEST_F(FormLayout, SiblingsDoNotOverlapExceptTheArrowsOverTheButton) {
  // The form draws the two "V" arrows of the flow picture with their boxes
  // reaching onto Button1's edges; their letters must stay clear of it.
  const std::set<std::pair<std::string, std::string>> touching = {{"Label3", "Button1"}, {"Label4", "Button1"}};
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    for (std::size_t j = i + 1; j < kControls.size(); ++j) {
      QWidget* a = control(kControls[i]);
      QWidget* b = control(kControls[j]);
      if (a->parentWidget() != b->parentWidget()) continue;
      if (!a->geometry().intersects(b->geometry())) continue;
      ASSERT_TRUE(touching.count({kControls[i], kControls[j]}))
          << kControls[i] << " overlaps " << kControls[j];
      auto* label = dynamic_cast<TLabel*>(a);
      ASSERT_NE(label, nullptr);
      const QFontMetrics fm(label->font());
      const QRect ink = fm.tightBoundingRect(label->text()).translated(label->pos() + QPoint(0, fm.ascent()));
      EXPECT_FALSE(ink.intersects(b->geometry())) << kControls[i] << "'s letter runs into " << kControls[j];
      // Button1 is created after the label, so it lies above it.
      EXPECT_GT(a->parentWidget()->children().indexOf(b), a->parentWidget()->children().indexOf(a));
    }
  }
}

TEST_F(FormLayout, PaintsTheDescribedColoursAndBevels) {
  form.Label5->show();
  const QImage image = form.grab().toImage();
  auto at = [&](const std::string& name, int x, int y) {
    QWidget* w = control(name);
    return image.pixelColor(w->mapTo(&form, QPoint(x, y))).name();
  };
  struct Sample {
    const char* what;
    const char* control;
    int x, y;
    QColor color;
  };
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
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);  // no colour of the form
    form.render(&image);
    for (TPanel* panel : form.findChildren<TPanel*>()) {
      SCOPED_TRACE(panel->objectName().toStdString() + " at " + std::to_string(ratio));
      // The panel's edges on the device, and the colours and thickness of
      // its outermost line: the single-line border, else the bevel.
      const QRectF on_form(panel->mapTo(&form, QPoint(0, 0)), QSizeF(panel->size()));
      const int left = qRound(on_form.left() * ratio), right = qRound(on_form.right() * ratio) - 1;
      const int top = qRound(on_form.top() * ratio), bottom = qRound(on_form.bottom() * ratio) - 1;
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
        for (QPoint p = e.outermost; run < 40 && image.pixel(p) == e.color.rgb(); p += e.inwards) ++run;
        EXPECT_EQ(run, thickness) << e.side << " edge, outermost pixel " << image.pixelColor(e.outermost).name().toStdString();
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
  QApplication::setActiveWindow(&form);
  QWidget* start = QApplication::focusWidget();
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(start == form.ComboBox1 || start == form.ComboBox1->lineEdit());
  QTest::keyClick(start, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form.Button1);
  QTest::keyClick(form.Button1, Qt::Key_Tab);
  QWidget* back = QApplication::focusWidget();
  EXPECT_TRUE(back == form.ComboBox1 || back == form.ComboBox1->lineEdit());
}

TEST_F(FormLayout, TheWindowIsForm1At119x255WithOuterSize916x539) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Form1"));
  EXPECT_FALSE(form.isVisible()) << "the form is shown by its owner";
  form.show();
  const QRect outer = form.frameGeometry();
  EXPECT_EQ(outer.topLeft(), QPoint(119, 255));
  EXPECT_EQ(outer.size(), QSize(916, 539));
  EXPECT_TRUE(form.rect().contains(form.Panel1->geometry()));
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::Window);
  EXPECT_FALSE(flags & Qt::MSWindowsFixedSizeDialogHint);
  EXPECT_EQ(form.minimumSize(), QSize(0, 0));
  EXPECT_EQ(form.palette().color(QPalette::Window), colors::BtnFace());
}

TEST_F(FormLayout, TheListShowsEightItemsOfThirteenPixels) {
  EXPECT_TRUE(form.ComboBox1->isEditable());
  EXPECT_EQ(form.ComboBox1->maxVisibleItems(), 8);
  EXPECT_EQ(form.ComboBox1->insertPolicy(), QComboBox::NoInsert);
  EXPECT_EQ(form.ComboBox1->completer(), nullptr);
  ASSERT_GT(form.ComboBox1->count(), 0);
  const QFontMetrics fm(form.ComboBox1->font());
  EXPECT_EQ(form.ComboBox1->view()->sizeHintForRow(0), std::max(13, fm.height()));
}

}  // namespace
}  // namespace lakereport::gui
