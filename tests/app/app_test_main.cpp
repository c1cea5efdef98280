// The window tests run without a display: the offscreen platform, unless
// the environment names another one.
#include <QApplication>

#include <gtest/gtest.h>

#include "app/fonts.h"

namespace {
QtMessageHandler qt_default_handler = nullptr;

// The offscreen platform notes every popup that it cannot raise or give
// the keyboard to; those notes say nothing about the window under test.
void quiet_platform_notes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QStringLiteral("This plugin does not support"))) return;
  qt_default_handler(type, context, message);
}
}  // namespace

int main(int argc, char** argv) {
  qt_default_handler = qInstallMessageHandler(quiet_platform_notes);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  lakereport::gui::set_up_application_fonts();  // as the program does, before any widget
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
