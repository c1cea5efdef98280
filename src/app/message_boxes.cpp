#include "app/message_boxes.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lakereport::gui {

namespace {

QScreen* screen_of(const QWidget* owner) {
  QScreen* screen = owner != nullptr ? owner->screen() : nullptr;
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// Brings a dialog back as soon as it is minimised, with the window it
// belongs to. Some window managers (openbox, for one) keep their minimise
// button and menu entry whatever the dialog asks for, and minimise the
// dialog's owner along with it: the program would then wait on a box that
// nobody can see.
class StayShown : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::WindowStateChange) return false;
    auto* dialog = qobject_cast<QWidget*>(watched);
    if (dialog == nullptr || !dialog->isMinimized()) return false;
    // After the window manager has finished minimising both windows.
    QTimer::singleShot(0, dialog, [dialog] {
      QWidget* owner = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : nullptr;
      if (owner != nullptr && owner->isMinimized()) owner->setWindowState(owner->windowState() & ~Qt::WindowMinimized);
      if (dialog->isMinimized()) dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
      dialog->raise();
      dialog->activateWindow();
    });
    return false;
  }
};

}  // namespace

void make_modal_to_the_window(QDialog& dialog) {
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.installEventFilter(new StayShown(&dialog));
}

SimpleMessageBox::SimpleMessageBox(const QString& title, const QString& text, QWidget* owner)
    : QDialog(owner), text_(new QLabel(this)), ok_(new QPushButton(QStringLiteral("OK"), this)) {
  make_modal_to_the_window(*this);
  setWindowTitle(title);

  // The message font of the platform; the application font where it has none.
  text_->setFont(QApplication::font("QMessageBoxLabel"));
  text_->setTextFormat(Qt::PlainText);
  text_->setTextInteractionFlags(Qt::NoTextInteraction);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setText(text);

  // As wide as the longest line, but wrapped at half the screen's width;
  // as high as the label's own layout of the text at that width. The width
  // is the advance rounded up: at the advance rounded to whole pixels the
  // label would wrap the last word of a line that just fits.
  QScreen* screen = screen_of(owner);
  const int max_width = std::max(screen->geometry().width() / 2, 1);
  const QFontMetricsF fm(text_->font());
  qreal natural = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) natural = std::max(natural, fm.horizontalAdvance(line));
  const int text_width = std::clamp(static_cast<int>(std::ceil(natural)), 1, max_width);
  text_->setFixedSize(text_width, std::max(text_->heightForWidth(text_width), QFontMetrics(text_->font()).height()));

  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();

  const QRect area = screen->geometry();
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

std::unique_ptr<QMessageBox> build_error_report(const QString& title, const QString& text, QWidget* owner) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, title, QString(), QMessageBox::Ok, owner);
  make_modal_to_the_window(*box);
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);
  return box;
}

}  // namespace lakereport::gui
