// The baseline of window_start: a bare Qt window of the same size, shown
// and closed the same way.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(916, 539);
  window.show();
  QTimer::singleShot(0, &app, &QApplication::quit);
  return app.exec();
}
