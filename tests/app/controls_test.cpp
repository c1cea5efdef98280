// The building blocks of the window: decoding names for display, the panel's
// painting, the labels' sizing, fitting fixed captions, and the two boxes.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/form_fixture.h"
#include "controls.h"
#include "lakereport.h"
#include "message_boxes.h"
#include "save_dialog.h"

namespace lakereport::gui {
namespace {

// The program's longest messages that fit on one line of a wide screen.
constexpr const char* kLongestMessage = "\"lake.dat\" has no block for lake 7: it holds 6 block markers";

// --- Names for display ---------------------------------------------------------

TEST(DisplayText, DecodesValidUtf8AndFallsBackToLatin1ByteByByte) {
  struct Case {
    const char* what;
    std::string bytes;
    QString shown;
  };
  // One invalid sequence sends the whole string to the Latin-1 reading, not just the bad part. In
  // the cut-off row the lone byte C3 becomes U+00C3, which the expected value spells in UTF-8 as
  // C3 83. The overlong slash and the surrogate look like UTF-8 but are invalid, so they must come
  // out as two and three separate characters.
  const std::vector<Case> cases = {
      {"plain ASCII", "Lake Alder", QStringLiteral("Lake Alder")},
      {"UTF-8 e acute", "Caf\xC3\xA9", QString::fromUtf8("Caf\xC3\xA9")},
      {"Latin-1 e acute", "Caf\xE9", QString::fromUtf8("Caf\xC3\xA9")},
      {"cut-off UTF-8 sequence", "Lake \xC3", QString::fromUtf8("Lake \xC3\x83")},
      {"overlong slash", "a\xC0\xAF", QString::fromUtf8("a\xC3\x80\xC2\xAF")},
      {"encoded surrogate", "\xED\xA0\x80", QString::fromUtf8("\xC3\xAD\xC2\xA0\xC2\x80")},
      {"byte-order mark kept", "\xEF\xBB\xBFLake", QChar(0xFEFF) + QStringLiteral("Lake")},
      {"Cyrillic in UTF-8", "\xD0\x9E\xD0\xB7\xD0\xB5\xD1\x80\xD0\xBE", QString::fromUtf8("\xD0\x9E\xD0\xB7\xD0\xB5\xD1\x80\xD0\xBE")},
      {"Windows-1251 bytes", "\xCE\xE7\xE5\xF0\xEE", QString::fromLatin1("\xCE\xE7\xE5\xF0\xEE")},
      {"NUL inside", std::string("a\0b", 3), QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b")},
      {"empty", "", QString()},
  };
  // QString's comparison takes a null and an empty string as equal, so the last row holds
  // whichever of the two the decoder returns.
  for (const Case& c : cases) EXPECT_EQ(display_text(c.bytes), c.shown) << c.what;
}

// The bytes 80 to FF in rising order begin with a continuation byte, so the string cannot be valid
// UTF-8 and takes the fallback. Byte 80 must become U+0080 and FF U+00FF, which also rules out a
// Windows-1252 table, where 80 is the euro sign.
TEST(DisplayText, Latin1FallbackKeepsOneCharacterPerByte) {
  std::string every_high_byte;
  // The counter is an int because a one-byte type could never exceed 0xFF, and the loop would not
  // end.
  for (int b = 0x80; b <= 0xFF; ++b) every_high_byte += static_cast<char>(b);
  const QString shown = display_text(every_high_byte);
  // This has to be fatal: the loop below reads positions 0 to 127, and QString::at needs a valid
  // index.
  ASSERT_EQ(shown.size(), 128);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(shown.at(i).unicode(), 0x80 + i);
}

// --- Fonts -------------------------------------------------------------------

bool fixed_pitch(const QWidget& widget) { return QFontInfo(widget.font()).fixedPitch(); }

TEST(Fonts, TheFormFontIsASubstituteBeforeAnyFormExists) {
  // No TForm1 is built in this test: the substitutes hold for the whole
  // application from its start.
  const QStringList substitutes = QFont::substitutes(kFormFontFamily);
  ASSERT_FALSE(substitutes.isEmpty());
  // QFontInfo describes the face that Qt really matched, while QFont::family only repeats what was
  // asked for. The check therefore accepts the form's own family where it is installed and
  // otherwise demands one of the listed substitutes.
  for (const QFont& font : {form_font(), form_font(16, true), form_font(19, true), form_font(16, true, true)}) {
    const QFontInfo info(font);
    const bool installed = QFontDatabase::hasFamily(kFormFontFamily);
    EXPECT_TRUE(installed || substitutes.contains(info.family(), Qt::CaseInsensitive)) << info.family().toStdString();
    EXPECT_FALSE(info.fixedPitch()) << info.family().toStdString();
  }
}

// Walks through every child widget of the three dialogs, nested ones included, and asks which face
// each really gets. The dialogs are built but never run, so no event loop is needed.
TEST(Fonts, BoxesAndTheSaveDialogShowTheirTextsInAProportionalFace) {
  SimpleMessageBox simple(QStringLiteral("t"), QString::fromLatin1(kLongestMessage), nullptr);
  const auto report = build_error_report(QStringLiteral("t"), QStringLiteral("File not found."), nullptr);
  TSaveDialog save_dialog(nullptr);
  const auto file_dialog = save_dialog.build(nullptr);
  // The casts give the initializer list one common element type; without them it could not be
  // deduced from three different dialog classes.
  for (QWidget* dialog : {static_cast<QWidget*>(&simple), static_cast<QWidget*>(report.get()),
                          static_cast<QWidget*>(file_dialog.get())}) {
    // A widget normally receives its style's final font when it is first shown. These dialogs stay
    // hidden, so the polishing is forced here and again for each child before its font is read.
    dialog->ensurePolished();
    const QList<QWidget*> parts = dialog->findChildren<QWidget*>();
    // Without children the inner loop would check nothing and the test would pass for no reason.
    ASSERT_FALSE(parts.isEmpty());
    for (QWidget* part : parts) {
      part->ensurePolished();
      EXPECT_FALSE(fixed_pitch(*part)) << dialog->metaObject()->className() << " " << part->metaObject()->className()
                                       << " " << QFontInfo(part->font()).family().toStdString();
    }
  }
}

// The size 13 and the bold weight are set so that the test can tell a changed family from a wholly
// new font: both must survive the replacement.
TEST(Fonts, AFixedPitchFaceIsReplacedByAProportionalSubstitute) {
  QFont mono(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSize(13);
  mono.setBold(true);
  // If the machine resolves the request to a proportional face there is nothing to replace, and
  // the checks below would hold without proving anything.
  ASSERT_TRUE(QFontInfo(mono).fixedPitch()) << "this machine has no fixed-pitch font to try";
  const QFont replaced = proportional_face(mono);
  EXPECT_FALSE(QFontInfo(replaced).fixedPitch()) << QFontInfo(replaced).family().toStdString();
  EXPECT_EQ(replaced.pointSize(), 13);
  EXPECT_TRUE(replaced.bold());

  // A font that is already proportional must come back equal to the one passed in.
  const QFont sans = form_font(16, true);
  EXPECT_EQ(proportional_face(sans), sans);
}

// --- Panels ------------------------------------------------------------------

QImage render(QWidget& widget) { return widget.grab().toImage(); }

TEST(Panel, PaintsBorderBevelFrameAndBackgroundAtTheirEdges) {
  // Each case: settings, then the expected colour at a pixel on the left
  // edge, at given distances from the panel's left side (at mid height),
  // and the same on the right side.
  struct Case {
    const char* what;
    TPanel::Bevel bevel;
    int bevel_width;
    // A frame inside the bevel, painted in the panel's own colour. In the "raised 2, frame 3" row
    // the pixels 2 to 4 are frame and pixel 5 is interior, yet all are expected as the face
    // colour.
    int border_width;
    bool single_border;
    std::vector<QColor> from_left;   // x = 0, 1, 2, ...
    std::vector<QColor> from_right;  // x = width-1, width-2, ...
  };
  const QColor face = QColor(10, 120, 200);
  const QColor hi = colors::BtnHighlight();
  const QColor sh = colors::BtnShadow();
  const QColor frame = colors::WindowFrame();
  // Raised puts the highlight on the left and the shadow on the right; lowered swaps them. In the
  // lowered row x = 0 is the border, 1 to 5 the bevel and 6 the face; from the right that is 59,
  // then 58 to 54, then 53. With no bevel the width of 8 must take no room, so the face starts
  // right after the border.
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
    // The panel is 60 by 30, so row 15 lies far from the top and bottom bevels and crosses only
    // the left and right ones.
    const QImage image = render(panel);
    // Colours are compared by name, as "#rrggbb", so differences in how a QColor stores the same
    // colour do not count.
    for (std::size_t i = 0; i < c.from_left.size(); ++i)
      EXPECT_EQ(image.pixelColor(static_cast<int>(i), 15).name(), c.from_left[i].name()) << c.what << " left x=" << i;
    for (std::size_t i = 0; i < c.from_right.size(); ++i)
      EXPECT_EQ(image.pixelColor(59 - static_cast<int>(i), 15).name(), c.from_right[i].name()) << c.what << " right " << i;
  }
}

// The client area gives way to the single border alone: 97 by 49 less one pixel a side is 95 by
// 47. The caption also gives way to the bevel, 1 + 8 = 9 a side, which leaves 79 by 31. With the
// bevel off, its width of 8 no longer counts and only the frame of 3 remains, leaving 91 by 43.
TEST(Panel, ClientAreaLiesInsideTheSingleBorderAndCaptionInsideBevelAndFrame) {
  TPanel panel(nullptr);
  panel.set_bounds(0, 0, 97, 49);
  panel.set_bevel_outer(TPanel::Bevel::Lowered);
  panel.set_bevel_width(8);
  panel.set_single_border(true);
  EXPECT_EQ(panel.client()->geometry(), QRect(1, 1, 95, 47));
  EXPECT_EQ(panel.caption_rect(), QRect(9, 9, 79, 31));
  panel.set_single_border(false);
  EXPECT_EQ(panel.client()->geometry(), QRect(0, 0, 97, 49));
  panel.set_bevel_outer(TPanel::Bevel::None);
  panel.set_border_width(3);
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
  // The bounds start inside out, so a panel without any caption pixel leaves right below left,
  // which the assertion after the loop catches. The scan begins two pixels in, past the one-pixel
  // default bevel, which would otherwise count as ink.
  int left = 200, right = -1, top = 41, bottom = -1;
  for (int y = 2; y < 39; ++y)
    for (int x = 2; x < 198; ++x)
      if (image.pixelColor(x, y) != face) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, left) << "no caption painted";
  // Pixel columns 0 to 199 have their middle at 99.5 and rows 0 to 40 at 20. The tolerances are
  // for the ink itself: the letters have side bearings, and this caption has ascenders but no
  // descenders, so its ink is not centred in the line's height.
  EXPECT_NEAR((left + right) / 2.0, 99.5, 2.0);
  EXPECT_NEAR((top + bottom) / 2.0, 20.0, 3.0);
}

// --- Labels ------------------------------------------------------------------

TEST(Label, SizesItselfToItsCaptionAndKeepsItsCorner) {
  QWidget parent;
  parent.resize(400, 100);
  TLabel label(&parent);
  label.setFont(form_font(16, true, true));
  label.move(56, 8);
  for (const QString& caption : {QStringLiteral("Label5"), QStringLiteral("Birchwater Reservoir"), QStringLiteral("W")}) {
    label.set_caption(caption);
    const QFontMetrics fm(label.font());
    // The ink may reach further right than the advance width, for instance with slanted letters.
    // The three width checks together pin the label to the larger of the two, so no letter is cut
    // and no spare room is added.
    const QRect ink = fm.boundingRect(caption);
    EXPECT_EQ(label.pos(), QPoint(56, 8));
    EXPECT_GE(label.width(), fm.horizontalAdvance(caption)) << caption.toStdString();
    EXPECT_GE(label.width(), ink.x() + ink.width()) << caption.toStdString();
    EXPECT_LE(label.width(), std::max(fm.horizontalAdvance(caption), ink.x() + ink.width())) << caption.toStdString();
    EXPECT_EQ(label.height(), fm.height());
  }
  // An empty caption keeps the room of one blank; a new font refits.
  label.set_caption(QString());
  EXPECT_EQ(label.width(), QFontMetrics(label.font()).horizontalAdvance(QLatin1Char(' ')));
  label.set_caption(QStringLiteral("Label5"));
  // The same caption is measured before and after the font change, so the growth can come from the
  // new font alone.
  const int before = label.width();
  label.setFont(form_font(30, true, true));
  EXPECT_GT(label.width(), before);
}

TEST(Label, ShowsMarkupAsPlainCharacters) {
  TLabel label(nullptr);
  label.setFont(form_font(16, true, true));
  label.set_caption(QStringLiteral("<b>x</b>"));
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  EXPECT_EQ(label.text(), QStringLiteral("<b>x</b>"));
  // Painted as the eight characters, not as a bold "x": the ink spans far
  // more than one letter.
  const QImage image = render(label);
  // The corner pixel serves as the background colour; the caption's ink must not reach it.
  const QColor background = image.pixelColor(0, 0);
  // With no ink found, last - first stays negative and the check below fails.
  int first = image.width(), last = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) != background) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  EXPECT_GT(last - first, 3 * QFontMetrics(label.font()).horizontalAdvance(QLatin1Char('x')));
}

// --- Fitting fixed captions ------------------------------------------------------

TEST(FitCaption, LowersTheFontOnlyWhereTheCaptionWouldRunIntoANeighbourOrOut) {
  struct Case {
    const char* what;
    int parent_width;
    // Where a sibling is placed it measures 40 by 40, so top 0 covers rows 0 to 39 and shares rows
    // with the label at 10, while top 60 starts below it. At left 90 it leaves the label at most
    // 90 - 16 = 74 pixels. A sibling at left 5 begins before the label and must not limit it,
    // although it reaches x = 44. The parent 100 wide leaves at most 84.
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
    // Both widgets live on the stack, so the parent must be declared first: the label is then
    // destroyed earlier and leaves the parent's child list. In the other order the parent would
    // try to delete it.
    TLabel label(&parent);
    label.setFont(form_font(19, true));
    label.move(16, 10);
    label.set_caption(QStringLiteral("Quantity of digits"));
    if (c.sibling_left >= 0) {
      // The parent owns this one and deletes it at the end of each pass.
      auto* sibling = new QWidget(&parent);
      sibling->setGeometry(c.sibling_left, c.sibling_top, 40, 40);
    }
    fit_caption_to_room(label);
    EXPECT_LE(label.caption_size().width(), caption_room(label)) << c.what;
    // The comparison of two truth values works both ways: a shrinking case must end below 19
    // pixels, and the others must not have been lowered at all.
    EXPECT_EQ(label.font().pixelSize() < 19, c.shrinks) << c.what;
    // Lowering the font must also refit the label, or it would keep the width of the larger
    // caption.
    EXPECT_EQ(label.width(), label.caption_size().width()) << c.what;
  }
}

// Unlike a label, the panel keeps its width and only its font gives way. Of the two widths, 120
// must force a smaller font and 300 must leave the standard size alone.
TEST(FitCaption, PanelCaptionShrinksOnlyWhenWiderThanItsRoom) {
  for (const int width : {120, 300}) {
    TPanel panel(nullptr);
    panel.set_bounds(0, 0, width, 41);
    panel.setFont(form_font());
    panel.set_caption(QStringLiteral("output file will determine by user"));
    fit_caption_to_room(panel);
    const QFontMetrics fm(panel.font());
    EXPECT_LE(fm.horizontalAdvance(panel.caption()), panel.caption_rect().width()) << width;
    EXPECT_EQ(panel.font().pixelSize() < kFormFontPixels, width == 120) << width;
  }
}

// --- The simple message box ------------------------------------------------------

int half_screen_width() { return QGuiApplication::primaryScreen()->geometry().width() / 2; }

TEST(SimpleMessageBox, HasTitleTextAndOneDefaultOkButtonAndNoIcon) {
  SimpleMessageBox box(QStringLiteral("lakereport"), QStringLiteral("\"lakes.lst\" must placed in the same folder"),
                       nullptr);
  EXPECT_EQ(box.windowTitle(), QStringLiteral("lakereport"));
  const auto buttons = box.findChildren<QPushButton*>();
  // Fatal, because the lines below take the first element of the list.
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons.front()->text(), QStringLiteral("OK"));
  EXPECT_TRUE(buttons.front()->isDefault());
  const auto labels = box.findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1) << "a second label would be an icon";
  EXPECT_TRUE(labels.front()->pixmap().isNull());
  EXPECT_EQ(labels.front()->text(), QStringLiteral("\"lakes.lst\" must placed in the same folder"));
  EXPECT_EQ(labels.front()->textFormat(), Qt::PlainText);
  // Qt treats equal minimum and maximum sizes as a fixed size.
  EXPECT_EQ(box.minimumSize(), box.maximumSize()) << "the box cannot be resized";
}

// The number of lines Qt lays `text` out in at `width` pixels, as a label
// that word-wraps paints it.
int lines_at(const QFont& font, const QString& text, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  // createLine is valid only between beginLayout and endLayout. Each line takes as much text as
  // its width allows, so the width must be set before the next line is asked for; once the text is
  // used up the line returned is invalid and ends the loop.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return lines;
}

TEST(SimpleMessageBox, KeepsATextOnOneLineWhileItFitsHalfTheScreenAndWrapsItBeyond) {
  // The program's own longest messages.
  const std::vector<QString> texts = {
      QString::fromLatin1(kLongestMessage),
      QStringLiteral("\"lakes.lst\" something wrong in this file or it in usage"),
      QStringLiteral("in the \"lake.txt\" not correct format or error"),
      QString::fromLatin1(kMoreThan100Lakes),
      QStringLiteral("the block of lake 3 in \"lake.dat\" ends without an end row (a row whose level is negative); "
                     "the lines of \"lake.dat\" must end with CR LF"),
  };
  // Which texts fit depends on the screen: at 1920 pixels the limit is 960. The loop sorts each
  // text by its own measured width, and the counts at the end make sure that both branches were
  // really taken.
  int one_line = 0, wrapped = 0;
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    SimpleMessageBox box(QStringLiteral("lakereport"), text, nullptr);
    const QLabel& label = *box.text_label();
    // The fractional metrics matter here. A text 300.4 pixels wide needs a label of 301; one cut
    // down to 300 would wrap its last word.
    const QFontMetricsF fm(label.font());
    const qreal natural = fm.horizontalAdvance(text);
    EXPECT_LE(label.width(), half_screen_width());
    if (natural <= half_screen_width()) {
      ++one_line;
      EXPECT_GE(label.width(), natural);
      EXPECT_EQ(lines_at(label.font(), text, label.width()), 1) << "at " << label.width() << " px for " << natural;
      EXPECT_EQ(label.height(), QFontMetrics(label.font()).height());
    } else {
      ++wrapped;
      const int lines = lines_at(label.font(), text, label.width());
      EXPECT_GE(lines, 2);
      // The label must be tall enough for the lines counted by a separate layout, not just for an
      // estimate from the text's width.
      EXPECT_GE(label.height(), lines * QFontMetrics(label.font()).height()) << "every line is shown";
      EXPECT_TRUE(label.wordWrap());
    }
  }
  // The screen leaves room for both cases.
  EXPECT_GE(one_line, 1);
  EXPECT_GE(wrapped, 1);
}

TEST(SimpleMessageBox, StandsCentredOnTheScreen) {
  SimpleMessageBox box(QStringLiteral("t"), QStringLiteral("centred"), nullptr);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QRect placed(box.pos(), box.size());
  // One pixel of slack is needed because QRect::center gives whole pixels, so an odd size on an
  // even screen, or the reverse, cannot be centred exactly.
  EXPECT_LE(std::abs(placed.center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(placed.center().y() - screen.center().y()), 1);
}

TEST(SimpleMessageBox, ClosesWithOkEnterAndEsc) {
  struct Case {
    const char* what;
    std::function<void(SimpleMessageBox&)> act;
  };
  // The keys go to the box itself, not to the button, so the dialog has to pass Return on to its
  // default button and turn Escape into a rejection.
  const std::vector<Case> cases = {
      {"OK clicked", [](SimpleMessageBox& b) { QTest::mouseClick(b.ok_button(), Qt::LeftButton); }},
      {"Enter", [](SimpleMessageBox& b) { QTest::keyClick(&b, Qt::Key_Return); }},
      {"Esc", [](SimpleMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }},
  };
  for (const Case& c : cases) {
    SimpleMessageBox box(QStringLiteral("t"), QStringLiteral("text"), nullptr);
    // show returns at once, where exec would block in its own event loop. QTest delivers the click
    // or key before it returns, so the visibility can be checked on the next line.
    box.show();
    ASSERT_TRUE(box.isVisible());
    c.act(box);
    EXPECT_FALSE(box.isVisible()) << c.what;
  }
}

// --- The error report ------------------------------------------------------------

TEST(ErrorReport, IsACriticalBoxWithTitlePlainTextAndOneOkButton) {
  const auto box = build_error_report(QStringLiteral("lakereport"), QStringLiteral("<b>File not found</b>."), nullptr);
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("lakereport"));
  EXPECT_EQ(box->text(), QStringLiteral("<b>File not found</b>."));
  // QMessageBox guesses the format unless told, and would then take this text for markup and show
  // it in bold.
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Ok);
  // The platform's style may put a mnemonic ampersand into the standard caption, which is removed
  // before the comparison.
  EXPECT_EQ(box->buttons().front()->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
  EXPECT_EQ(box->defaultButton(), box->buttons().front());
  // The single button must answer both Enter, as the default, and Esc.
  EXPECT_EQ(box->escapeButton(), box->buttons().front());
}

}  // namespace
}  // namespace lakereport::gui
