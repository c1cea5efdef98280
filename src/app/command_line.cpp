/*
 * Turns the arguments into a data folder and opens the main window on it. read_command_line only
 * records what it finds and leaves ending the program to its caller; data_folder then settles the
 * folder, asking the user if need be, and open_main_window takes the result. An empty folder means
 * the working directory throughout.
 */
#include "app/command_line.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "app/screen_text.h"
#include "core/system/lakereport.h"

namespace lakereport::gui {

CommandLine read_command_line(QCommandLineParser& parser, const QStringList& arguments) {
  parser.setApplicationDescription(QStringLiteral(
      "Writes the twenty-row report of one lake: pick the lake, press \"create \" and name the report file.\n"
      "The lake list \"lakes.lst\" and the database \"lake.dat\" are read from FOLDER, by default\n"
      "the current directory."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("folder of lakes.lst and lake.dat"),
                               QStringLiteral("[FOLDER]"));

  CommandLine line;
  // parse(), unlike process(), neither prints nor exits, so an unknown option comes back as an
  // error text.
  if (!parser.parse(arguments)) {
    line.parsed = false;
    line.error = parser.errorText();
    return line;
  }
  // The only options are Qt's help and version options.
  line.help_or_version = !parser.optionNames().isEmpty();
  // Returns before the folder is looked at, so --help works even beside a folder that does not
  // exist.
  if (line.help_or_version) return line;
  const QStringList folders = parser.positionalArguments();
  if (folders.size() > 1) {
    line.error = QStringLiteral("one folder at most, not %1").arg(folders.size());
  } else if (folders.size() == 1) {
    line.folder = folders.first();
    const QFileInfo info(line.folder);
    if (!info.exists())
      line.error = line.folder + QStringLiteral(": no such folder");
    else if (!info.isDir())
      line.error = line.folder + QStringLiteral(": not a folder");
  }
  return line;
}

QString ask_for_data_folder(const QString& start) {
  return QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Folder of lakes.lst and lake.dat"), start);
}

QString data_folder(const CommandLine& line, const FolderDialog& ask) {
  if (!line.folder.isEmpty()) return line.folder;
  const QDir working = QDir::current();
  // Empty rather than the working path, so that open_main_window keeps the environment's own
  // folder.
  if (QFileInfo::exists(working.filePath(QString::fromLatin1(kLakesFile)))) return {};
  return ask(working.absolutePath());
}

std::unique_ptr<TForm1> open_main_window(WorkingData& data, Environment environment, const QString& folder,
                                         TForm1::ModalRunner run_modal) {
  // The folder has to be in place before the environment is moved into the form.
  if (!folder.isEmpty()) environment.folder = std::make_shared<DataFolder>(path_bytes(folder));
  auto form = std::make_unique<TForm1>(data, std::move(environment), std::move(run_modal));
  // Made absolute because FOLDER may be relative to the working directory; without a folder
  // InitialDir keeps the form's own value.
  if (!folder.isEmpty()) form->SaveDialog1->InitialDir = QFileInfo(folder).absoluteFilePath();
  return form;
}

}  // namespace lakereport::gui
