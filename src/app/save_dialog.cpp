/*
 * Turns the stored settings into a Qt file dialog, runs it, and writes a confirmed path back to
 * FileName, which the next build then proposes.
 */
#include "app/save_dialog.h"

#include <QFileInfo>

#include "app/message_boxes.h"

namespace lakereport::gui {

std::unique_ptr<QFileDialog> TSaveDialog::build(QWidget* parent) const {
  auto dialog = std::make_unique<QFileDialog>(parent);
  make_modal_to_the_window(*dialog);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog->setOption(QFileDialog::HideNameFilterDetails, true);
  dialog->setNameFilter(Filter);
  dialog->selectNameFilter(Filter);
  dialog->setDefaultSuffix(QString());
  if (!InitialDir.isEmpty()) dialog->setDirectory(InitialDir);
  // Comes after setDirectory because a full path here also moves the dialog to that file's folder,
  // overriding InitialDir.
  if (!FileName.isEmpty()) dialog->selectFile(FileName);
  return dialog;
}

bool TSaveDialog::Execute(QWidget* parent, const Runner& run) {
  const std::unique_ptr<QFileDialog> dialog = build(parent);
  // Calling an empty std::function would throw, hence the fallback to exec.
  const int result = run ? run(*dialog) : dialog->exec();
  if (result != QDialog::Accepted) return false;
  const QStringList files = dialog->selectedFiles();
  // Accepted without a name counts as a cancel, so FileName keeps its value.
  if (files.isEmpty() || files.first().isEmpty()) return false;
  FileName = QFileInfo(files.first()).absoluteFilePath();
  return true;
}

}  // namespace lakereport::gui
