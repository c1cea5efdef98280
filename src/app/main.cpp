// lakereport [FOLDER]: the window. It opens on the files of FOLDER, or of the
// folder it is started in.
#include <QApplication>

#include <cstdio>

#include "app/command_line.h"
#include "app/fonts.h"
#include "core/lakereport.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lakereport::gui::set_up_application_fonts();
  QApplication::setApplicationVersion(QStringLiteral(LAKEREPORT_VERSION));
  QApplication::setDesktopFileName(QStringLiteral(LAKEREPORT_APP_ID));

  QCommandLineParser parser;
  const lakereport::gui::CommandLine line = lakereport::gui::read_command_line(parser, QApplication::arguments());
  if (!line.error.isEmpty()) {
    std::fprintf(stderr, "%s: %s\nRun with --help for more.\n", qPrintable(QApplication::applicationName()),
                 qPrintable(line.error));
    return lakereport::gui::kUsageError;
  }
  if (line.help_or_version) parser.process(QApplication::arguments());

  lakereport::WorkingData data;
  const auto form = lakereport::gui::open_main_window(data, lakereport::Environment{}, line.folder);
  form->show();
  return QApplication::exec();
}
