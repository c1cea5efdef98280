// SaveDialog1's kind: the settings of a save-file dialog and the name of the
// file last confirmed, kept between uses like a component of the form. Each
// Execute builds a fresh Qt file dialog from them, so a name typed into a
// cancelled dialog is never proposed again.
#pragma once

#include <QFileDialog>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDialog;

namespace lakereport::gui {

class TSaveDialog : public QObject {
  Q_OBJECT

 public:
  /// Runs a built dialog modally and gives its result (QDialog::Accepted
  /// when a file was confirmed). QDialog::exec unless told otherwise.
  using Runner = std::function<int(QDialog&)>;

  explicit TSaveDialog(QObject* owner) : QObject(owner) {}

  /// One file type, shown as "output.txt", for the pattern "*.txt".
  QString Filter = QStringLiteral("output.txt (*.txt)");
  /// The full path of the file last confirmed; empty until one is.
  QString FileName;
  /// The folder the dialog shows while FileName is empty; empty for the
  /// working directory.
  QString InitialDir;

  /// A save dialog with these settings that proposes FileName: Qt's own
  /// dialog (the same on every desktop), any name accepted whether or not
  /// the file or its folder exists, no question before replacing a file,
  /// no extension added to a name typed without one. Like every Qt dialog
  /// it leaves the process's working directory alone.
  std::unique_ptr<QFileDialog> build(QWidget* parent) const;

  /// Shows the dialog through `run`. True when the user confirmed a file,
  /// whose full path is then in FileName; a cancel leaves FileName as it was.
  bool Execute(QWidget* parent, const Runner& run);
};

}  // namespace lakereport::gui
