// Starts the program's window as main does, with the lake list of the
// current folder, and quits as soon as it has been shown: the start-up time
// of the whole process, compared with bare_window_start.
#include <QApplication>
#include <QTimer>

#include "app/fonts.h"
#include "app/vdxr.h"
#include "core/system/lakereport.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lakereport::gui::set_up_application_fonts();
  lakereport::WorkingData data;
  lakereport::gui::TForm1 form(data, lakereport::Environment{});
  form.show();
  QTimer::singleShot(0, &app, &QApplication::quit);
  return app.exec();
}
