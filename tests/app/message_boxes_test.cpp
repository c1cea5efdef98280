// The simple message box and the error report, and the faces of the
// texts in them and in the save dialog.
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "app/message_boxes.h"
#include "app/save_dialog.h"
#include "core/system/lakereport.h"

namespace lakereport::gui {
namespace {

// The program's longest messages that fit on one line of a wide screen.
constexpr const char* kLongestMessage = "\"lake.dat\" has no block for lake 7: it holds 6 block markers";

// QFontInfo describes the font the system actually matched, while widget.font() holds only what
// was asked for. A proportional request that resolves to a fixed-pitch face is therefore caught
// here.
bool fixed_pitch(const QWidget& widget) { return QFontInfo(widget.font()).fixedPitch(); }

TEST(Fonts, BoxesAndTheSaveDialogShowTheirTextsInAProportionalFace) {
  SimpleMessageBox simple(QStringLiteral("t"), QString::fromLatin1(kLongestMessage), nullptr);
  const auto report = build_error_report(QStringLiteral("t"), QStringLiteral("File not found."), nullptr);
  TSaveDialog save_dialog(nullptr);
  const auto file_dialog = save_dialog.build(nullptr);
  // The braced list needs one element type, hence the casts of three different dialog classes to
  // QWidget*. The objects stay owned by the locals above, which outlive the loop.
  for (QWidget* dialog : {static_cast<QWidget*>(&simple), static_cast<QWidget*>(report.get()),
                          static_cast<QWidget*>(file_dialog.get())}) {
    // None of the dialogs is shown in this test, and Qt normally polishes a widget just before it
    // is first shown. Polishing by hand applies the style's fonts, so the check sees what a user
    // would see.
    dialog->ensurePolished();
    const QList<QWidget*> parts = dialog->findChildren<QWidget*>();
    // With no children the inner loop would check nothing and the test would pass for an empty
    // dialog.
    ASSERT_FALSE(parts.isEmpty());
    for (QWidget* part : parts) {
      part->ensurePolished();
      EXPECT_FALSE(fixed_pitch(*part)) << dialog->metaObject()->className() << " " << part->metaObject()->className()
                                       << " " << QFontInfo(part->font()).family().toStdString();
    }
  }
}

// Measured on the whole screen rather than the area left free by panels, and rounded down: a
// screen 1365 pixels wide gives 682.
int half_screen_width() { return QGuiApplication::primaryScreen()->geometry().width() / 2; }

TEST(SimpleMessageBox, HasTitleTextAndOneDefaultOkButtonAndNoIcon) {
  SimpleMessageBox box(QStringLiteral("lakereport"), QStringLiteral("\"lakes.lst\" must placed in the same folder"),
                       nullptr);
  EXPECT_EQ(box.windowTitle(), QStringLiteral("lakereport"));
  const auto buttons = box.findChildren<QPushButton*>();
  // Fatal on purpose: front() below is undefined on an empty list.
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons.front()->text(), QStringLiteral("OK"));
  EXPECT_TRUE(buttons.front()->isDefault());
  const auto labels = box.findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1) << "a second label would be an icon";
  EXPECT_TRUE(labels.front()->pixmap().isNull());
  EXPECT_EQ(labels.front()->text(), QStringLiteral("\"lakes.lst\" must placed in the same folder"));
  EXPECT_EQ(labels.front()->textFormat(), Qt::PlainText);
  // Equal minimum and maximum sizes leave a window manager no other size to give the box.
  EXPECT_EQ(box.minimumSize(), box.maximumSize()) << "the box cannot be resized";
}

// The number of lines Qt lays `text` out in at `width` pixels, as a label
// that word-wraps paints it.
int lines_at(const QFont& font, const QString& text, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  // Lines break only between words, so a label that wraps the same way gives the same count.
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  // createLine() returns an invalid line once the text is used up, which ends the loop; an empty
  // text may still give one line.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width must be set before the next createLine() call, because it decides how much text
    // this line takes and so where the next one starts.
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
  // These count which branch each text took, so that the test cannot pass with one of the two
  // branches never run.
  int one_line = 0, wrapped = 0;
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    // The box is measured without being shown, so its constructor must already have settled the
    // label's final size.
    SimpleMessageBox box(QStringLiteral("lakereport"), text, nullptr);
    const QLabel& label = *box.text_label();
    const QFontMetricsF fm(label.font());
    // The width of the text on a single line, in fractions of a pixel. Compared with half the
    // screen, it decides which of the two layouts is expected.
    const qreal natural = fm.horizontalAdvance(text);
    EXPECT_LE(label.width(), half_screen_width());
    if (natural <= half_screen_width()) {
      ++one_line;
      // The label's width is whole pixels while the text's may not be: a text of 412.3 pixels
      // needs a label of at least 413, or its last word would wrap.
      EXPECT_GE(label.width(), natural);
      EXPECT_EQ(lines_at(label.font(), text, label.width()), 1) << "at " << label.width() << " px for " << natural;
      // Exactly one line high, so a text that fits leaves no blank line below it.
      EXPECT_EQ(label.height(), QFontMetrics(label.font()).height());
    } else {
      ++wrapped;
      const int lines = lines_at(label.font(), text, label.width());
      EXPECT_GE(lines, 2);
      // Only a lower bound, since a wrapped label may add leading between its lines; anything less
      // would cut off the last one.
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
  // One pixel is allowed because QRect::center() and the placing both round. On a screen 1920 wide
  // the centre is 959; a box 301 wide placed at 810 ends at 1110 and has its centre at 960.
  EXPECT_LE(std::abs(placed.center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(placed.center().y() - screen.center().y()), 1);
}

TEST(SimpleMessageBox, ClosesWithOkEnterAndEsc) {
  struct Case {
    const char* what;
    std::function<void(SimpleMessageBox&)> act;
  };
  const std::vector<Case> cases = {
      {"OK clicked", [](SimpleMessageBox& b) { QTest::mouseClick(b.ok_button(), Qt::LeftButton); }},
      {"Enter", [](SimpleMessageBox& b) { QTest::keyClick(&b, Qt::Key_Return); }},
      {"Esc", [](SimpleMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }},
  };
  // Each way of closing gets a new box, so no case depends on the state the previous one left.
  for (const Case& c : cases) {
    SimpleMessageBox box(QStringLiteral("t"), QStringLiteral("text"), nullptr);
    box.show();
    // Without this check a box that never opened would pass as closed.
    ASSERT_TRUE(box.isVisible());
    c.act(box);
    EXPECT_FALSE(box.isVisible()) << c.what;
  }
}

TEST(SimpleMessageBox, ABoxMinimisedAllTheSameComesBackWithItsWindow) {
  // Some window managers offer a minimise button to every dialog and
  // minimise its owner along with it.
  QWidget owner;
  // The owner has to be a visible window first, or minimising it would not reproduce the
  // situation.
  owner.show();
  SimpleMessageBox simple(QStringLiteral("t"), QStringLiteral("text"), &owner);
  const auto report = build_error_report(QStringLiteral("t"), QStringLiteral("File not found."), &owner);
  TSaveDialog save_dialog(nullptr);
  const auto file_dialog = save_dialog.build(&owner);
  for (QWidget* box : {static_cast<QWidget*>(&simple), static_cast<QWidget*>(report.get()),
                       static_cast<QWidget*>(file_dialog.get())}) {
    SCOPED_TRACE(box->metaObject()->className());
    box->show();
    // The owner goes down before its box, so the box has to bring back both windows and not only
    // itself.
    owner.setWindowState(Qt::WindowMinimized);
    box->setWindowState(Qt::WindowMinimized);
    // Window state changes may arrive through the event loop, so the condition is polled for up to
    // 2000 ms and the wait ends as soon as both windows are restored.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box->isMinimized() && !owner.isMinimized(); }, 2000));
    // Coming back must not be achieved by closing or hiding the box.
    EXPECT_TRUE(box->isVisible());
    // The next dialog shares this owner and should be the only box open above it.
    box->hide();
  }
}

TEST(ErrorReport, IsACriticalBoxWithTitlePlainTextAndOneOkButton) {
  // The text carries tags on purpose: with automatic format detection Qt would take it for rich
  // text and show it in bold.
  const auto box = build_error_report(QStringLiteral("lakereport"), QStringLiteral("<b>File not found</b>."), nullptr);
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("lakereport"));
  EXPECT_EQ(box->text(), QStringLiteral("<b>File not found</b>."));
  // text() returns the string unchanged in either format, so this line is what shows that the tags
  // appear as typed.
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Ok);
  // A style or platform theme may put a mnemonic mark in the label, as in "&OK"; it is removed
  // before comparing.
  EXPECT_EQ(box->buttons().front()->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
  EXPECT_EQ(box->defaultButton(), box->buttons().front());
  // With the only button as the escape button, Esc and the window's close button end the box the
  // same way as OK.
  EXPECT_EQ(box->escapeButton(), box->buttons().front());
}

}  // namespace
}  // namespace lakereport::gui
