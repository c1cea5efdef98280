// The window's command line: lakereport [FOLDER]. FOLDER is where
// "lakes.lst" and "lake.dat" are read and where the save dialog starts;
// without it both files come from the working directory, or, when
// "lakes.lst" is not there, from a folder the user chooses. Qt's own options
// (-platform, -style, ...) are taken out by QApplication before this.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/vdxr.h"

namespace lakereport::gui {

/// The exit status of a command line that is refused.
inline constexpr int kUsageError = 2;

/// What the command line asks for.
struct CommandLine {
  /// --help, --help-all or --version: QCommandLineParser::process answers
  /// them as every Qt program does, and the program ends.
  bool help_or_version = false;
  /// The data folder as given; empty for the working directory.
  QString folder;
  /// Why the command line is refused, one line; empty when it is accepted.
  QString error;
  /// False when the options themselves do not parse (an unknown option);
  /// `error` then says why.
  bool parsed = true;
};

/// Declares the options and the folder argument to `parser` and reads
/// `arguments` (the program first). A folder that does not exist or is not
/// a folder is refused here, before any window.
CommandLine read_command_line(QCommandLineParser& parser, const QStringList& arguments);

/// Asks the user for a folder, starting in `start`: the folder chosen, or an
/// empty text when the dialog is cancelled.
using FolderDialog = std::function<QString(const QString& start)>;

/// The platform's folder dialog (QFileDialog::getExistingDirectory).
QString ask_for_data_folder(const QString& start);

/// The folder the window opens on: FOLDER when the command line names one;
/// otherwise the working directory when "lakes.lst" is there; otherwise (as
/// when started from a menu, in the home folder) the folder that `ask`
/// chooses, starting in the working directory. An empty result (no folder
/// given or chosen) stands for the working directory.
QString data_folder(const CommandLine& line, const FolderDialog& ask);

/// The main window on the files of `folder` (empty: the folder of
/// `environment`, by default the working directory), its save dialog
/// starting there. `data` must outlive the window.
std::unique_ptr<TForm1> open_main_window(WorkingData& data, Environment environment, const QString& folder,
                                         TForm1::ModalRunner run_modal = {});

}  // namespace lakereport::gui
