// lakereport [FOLDER]: the window. It opens on the files of FOLDER, or of the
// folder it is started in when "lakes.lst" is there, or else of the folder
// the user chooses in the folder dialog.
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/fonts.h"
#include "core/base/own_descriptors.h"
#include "core/display/version_text.h"
#include "core/system/lakereport.h"

namespace {

int refuse(const QString& program, const QString& why) {
  std::fprintf(stderr, "%s: %s\nRun with --help for more.\n", qPrintable(program), qPrintable(why));
  return lakereport::gui::kUsageError;
}

// --version in the GNU form that lakereport-batch has too; --help is Qt's.
void answer_help_or_version(QCommandLineParser& parser, const QStringList& arguments) {
  if (parser.isSet(QStringLiteral("version"))) {
    std::fputs(lakereport::version_text(qPrintable(QFileInfo(arguments.value(0)).fileName())).c_str(), stdout);
    std::exit(0);
  }
  parser.process(arguments);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard error would otherwise be the window system's
  // connection, and Qt's first warning would be written into it.
  lakereport::hold_closed_standard_descriptors();
  // A command line that only ends the program (a refused folder, --help,
  // --version) is answered before the window system is reached, so that it
  // works without a display too. One that does not parse here may hold
  // Qt's own options (-platform, -style, ...), which only QApplication
  // takes out: it is read again below.
  {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    const lakereport::gui::CommandLine line = lakereport::gui::read_command_line(parser, arguments);
    if (line.parsed && !line.error.isEmpty()) return refuse(QFileInfo(arguments.value(0)).fileName(), line.error);
    if (line.parsed && line.help_or_version) {
      const QCoreApplication core(argc, argv);
      QCoreApplication::setApplicationVersion(QStringLiteral(LAKEREPORT_VERSION));
      answer_help_or_version(parser, arguments);
    }
  }

  QApplication app(argc, argv);
  lakereport::gui::set_up_application_fonts();
  QApplication::setApplicationVersion(QStringLiteral(LAKEREPORT_VERSION));
  QApplication::setDesktopFileName(QStringLiteral(LAKEREPORT_APP_ID));

  QCommandLineParser parser;
  const lakereport::gui::CommandLine line = lakereport::gui::read_command_line(parser, QApplication::arguments());
  if (!line.error.isEmpty()) return refuse(QApplication::applicationName(), line.error);
  if (line.help_or_version) answer_help_or_version(parser, QApplication::arguments());

  lakereport::WorkingData data;
  const QString folder = lakereport::gui::data_folder(line, lakereport::gui::ask_for_data_folder);
  const auto form = lakereport::gui::open_main_window(data, lakereport::Environment{}, folder);
  form->show();
  return QApplication::exec();
}
