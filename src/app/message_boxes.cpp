#include "message_boxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace lakereport::gui {

namespace {

QScreen* screen_of(const QWidget* owner) {
  QScreen* screen = owner != nullptr ? owner->screen() : nullptr;
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

SimpleMessageBox::SimpleMessageBox(const QString& title, const QString& text, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      text_(new QLabel(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)) {
  setWindowTitle(title);
  setModal(true);

  // The message font of the platform; the application font where it has none.
  text_->setFont(QApplication::font("QMessageBoxLabel"));
  text_->setTextFormat(Qt::PlainText);
  text_->setTextInteractionFlags(Qt::NoTextInteraction);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setText(text);

  // As wide as the longest line, but wrapped at half the screen's width;
  // as high as the wrapped text.
  QScreen* screen = screen_of(owner);
  const int max_width = std::max(screen->geometry().width() / 2, 1);
  const QFontMetrics fm(text_->font());
  int natural = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) natural = std::max(natural, fm.horizontalAdvance(line));
  const int line_width = std::min(natural, max_width);
  const QRect wrapped = fm.boundingRect(QRect(0, 0, std::max(line_width, 1), INT_MAX / 2), Qt::TextWordWrap, text);
  text_->setFixedSize(std::max(line_width, wrapped.width()), std::max(wrapped.height(), fm.height()));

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
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);
  return box;
}

}  // namespace lakereport::gui
