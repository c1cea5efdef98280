// The two boxes that the window shows texts in: the simple message box for
// the program's own messages and the error report for an error that ended a
// handler. Both are built here and run modally by the caller.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;

namespace lakereport::gui {

/// Makes `dialog` modal to the whole program (its owner, the window, takes
/// no input while it is shown) and gives it a title bar with the caption and
/// a close button only: a dialog that could be minimised would take the
/// window it belongs to along, out of reach, under many window managers.
/// Where the window manager minimises it all the same, the dialog and its
/// owner come back at once.
void make_modal_to_the_window(QDialog& dialog);

/// The simple message box: caption `title`, no icon, `text` as plain text
/// word-wrapped to at most half the screen's width in the message font,
/// and one button "OK", which is the default and also answers Esc. It has
/// the size of its content, cannot be resized and stands centred on the
/// screen of `owner` (the primary screen when there is none).
class SimpleMessageBox : public QDialog {
  Q_OBJECT

 public:
  SimpleMessageBox(const QString& title, const QString& text, QWidget* owner);

  QLabel* text_label() const { return text_; }
  QPushButton* ok_button() const { return ok_; }

 private:
  QLabel* text_;
  QPushButton* ok_;
};

/// The error report: the system's message box with caption `title`, the
/// stop icon, `text` as plain text and one button "OK".
std::unique_ptr<QMessageBox> build_error_report(const QString& title, const QString& text, QWidget* owner);

}  // namespace lakereport::gui
