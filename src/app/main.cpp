// lakereport: the window. It opens on the files of the folder it is started in.
#include <QApplication>

#include "lakereport.h"
#include "vdxr.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lakereport::WorkingData data;
  lakereport::gui::TForm1 form(data);
  form.show();
  return QApplication::exec();
}
