// Helpers of the window tests: a data folder on disk, a form whose modal
// steps answer at once, and a record of what they were shown.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <ostream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/message_boxes.h"
#include "app/vdxr.h"
#include "core/system/lakereport.h"

/// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace lakereport::gui::testing {

/// A temporary folder that the handlers read "lakes.lst" and "lake.dat" from.
class DataDir {
 public:
  DataDir() { EXPECT_TRUE(dir_.isValid()); }
  std::string path() const { return dir_.path().toStdString(); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path() + "/" + name, std::ios::binary);
    out << bytes;
  }
  /// An environment that reads this folder, its clock always 12345.
  Environment environment() const {
    Environment environment;
    environment.folder = std::make_shared<DataFolder>(path());
    environment.seed_clock = [] { return 12345U; };
    return environment;
  }

 private:
  QTemporaryDir dir_;
};

/// What the modal steps were shown. Messages and error reports are
/// confirmed at once; each save dialog is answered by the next function in
/// `dialog_answers` (none left: cancel).
struct ModalLog {
  std::vector<QString> messages;
  std::vector<QString> message_titles;
  std::vector<QString> error_reports;
  std::vector<QMessageBox::Icon> error_icons;
  std::vector<QString> error_titles;
  std::deque<std::function<int(QFileDialog&)>> dialog_answers;
  int dialogs = 0;
  int others = 0;
  /// How each dialog, of any kind, stood towards the window.
  struct Shown {
    QString kind;
    QWidget* owner;
    Qt::WindowModality modality;
    Qt::WindowFlags flags;
  };
  std::vector<Shown> shown;

  TForm1::ModalRunner runner() {
    return [this](QDialog& dialog) -> int {
      shown.push_back({QString::fromLatin1(dialog.metaObject()->className()), dialog.parentWidget(),
                       dialog.windowModality(), dialog.windowFlags()});
      if (auto* box = dynamic_cast<SimpleMessageBox*>(&dialog)) {
        messages.push_back(box->text_label()->text());
        message_titles.push_back(box->windowTitle());
        return QDialog::Accepted;
      }
      if (auto* box = dynamic_cast<QMessageBox*>(&dialog)) {
        error_reports.push_back(box->text());
        error_icons.push_back(box->icon());
        error_titles.push_back(box->windowTitle());
        return QMessageBox::Ok;
      }
      if (auto* file_dialog = dynamic_cast<QFileDialog*>(&dialog)) {
        ++dialogs;
        if (dialog_answers.empty()) return QDialog::Rejected;
        auto answer = std::move(dialog_answers.front());
        dialog_answers.pop_front();
        return answer(*file_dialog);
      }
      ++others;
      return QDialog::Rejected;
    };
  }
};

/// A save-dialog answer that confirms `path` the way a user does: the name
/// typed into the dialog, then Save.
inline std::function<int(QFileDialog&)> confirm(const QString& path) {
  return [path](QFileDialog& dialog) {
    if (!dialog.testOption(QFileDialog::DontConfirmOverwrite) && QFileInfo::exists(path)) {
      ADD_FAILURE() << "the dialog would ask before replacing " << path.toStdString();
      return static_cast<int>(QDialog::Rejected);
    }
    dialog.selectFile(path);
    static_cast<QDialog&>(dialog).accept();  // Save: QFileDialog::accept, as the button runs it
    return dialog.result();
  };
}

inline std::function<int(QFileDialog&)> cancel() {
  return [](QFileDialog& dialog) {
    dialog.reject();
    return dialog.result();
  };
}

/// A form that counts the runs of ComboBox1Change (each run empties
/// Panel6's caption once) and notes the text field as each run saw it.
class CountingForm : public TForm1 {
 public:
  using TForm1::TForm1;
  int change_runs = 0;
  std::vector<QString> field_at_run;
  void set_caption(Caption control, const std::string& text) override {
    if (control == Caption::Panel6) {
      ++change_runs;
      field_at_run.push_back(ComboBox1->currentText());
    }
    TForm1::set_caption(control, text);
  }
};

/// Lines joined with CR LF, the last one ended too.
inline std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

}  // namespace lakereport::gui::testing
