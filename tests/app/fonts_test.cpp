// The form's font and its substitutes, the proportional face, and the fonts
// the window tests run on.
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "app/fonts.h"

namespace lakereport::gui {
namespace {

TEST(Fonts, TheFormFontIsASubstituteBeforeAnyFormExists) {
  // No TForm1 is built in this test: the substitutes hold for the whole
  // application from its start.
  const QStringList substitutes = QFont::substitutes(kFormFontFamily);
  ASSERT_FALSE(substitutes.isEmpty());
  for (const QFont& font : {form_font(), form_font(16, true), form_font(19, true), form_font(16, true, true)}) {
    const QFontInfo info(font);
    const bool installed = QFontDatabase::hasFamily(kFormFontFamily);
    EXPECT_TRUE(installed || substitutes.contains(info.family(), Qt::CaseInsensitive)) << info.family().toStdString();
    EXPECT_FALSE(info.fixedPitch()) << info.family().toStdString();
  }
}

TEST(Fonts, AFixedPitchFaceIsReplacedByAProportionalSubstitute) {
  // The fixed-pitch face comes from a file of the set-up's fonts, not from
  // what fontconfig answers for "monospace" on this machine.
  const QString file = QStringLiteral(LAKEREPORT_MONO_FONT);
  if (file.isEmpty()) GTEST_SKIP() << "neither DejaVu Sans Mono nor Liberation Mono is installed (scripts/install-deps)";
  const int id = QFontDatabase::addApplicationFont(file);
  ASSERT_NE(id, -1) << file.toStdString();
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  ASSERT_FALSE(families.isEmpty()) << file.toStdString();
  QFont mono(families.first());
  mono.setPointSize(13);
  mono.setBold(true);
  ASSERT_TRUE(QFontInfo(mono).fixedPitch()) << QFontInfo(mono).family().toStdString();
  const QFont replaced = proportional_face(mono);
  EXPECT_FALSE(QFontInfo(replaced).fixedPitch()) << QFontInfo(replaced).family().toStdString();
  EXPECT_EQ(replaced.pointSize(), 13);
  EXPECT_TRUE(replaced.bold());

  const QFont sans = form_font(16, true);
  EXPECT_EQ(proportional_face(sans), sans);
}

// The lines a fontconfig tool writes, run with this process's environment.
QStringList lines_of(const QString& program, const QStringList& arguments) {
  QProcess run;
  run.start(program, arguments);
  if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " (package fontconfig) did not run";
    return {};
  }
  return QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Only in the run on the set-up's fonts (app.set_up_fonts.*): fontconfig,
// as this process's environment sets it up, reads set-up-fonts.conf and
// sees the fonts of the set-up's folders and no others.
TEST(SetUpFonts, FontconfigListsOnlyTheFontsOfTheSetUpsFolders) {
  const QStringList folders = QStringLiteral(LAKEREPORT_SET_UP_FONT_DIRS).split(u':', Qt::SkipEmptyParts);
  if (folders.isEmpty()) GTEST_SKIP() << "no dpkg-query: the folders of the set-up's font packages are unknown";
  const QString conf = QStringLiteral(LAKEREPORT_SET_UP_FONTS_CONF);
  const QStringList used = lines_of(QStringLiteral("fc-conflist"), {});
  EXPECT_TRUE(used.contains(QStringLiteral("+ %1: No description").arg(conf))) << used.join(u'\n').toStdString();

  const QStringList files = lines_of(QStringLiteral("fc-list"), {QStringLiteral("--format=%{file}\\n")});
  EXPECT_FALSE(files.isEmpty());
  for (const QString& f : files)
    EXPECT_TRUE(folders.contains(QFileInfo(f).absolutePath())) << f.toStdString() << " lies outside the set-up's font folders";
  // The form's substitute is among them.
  EXPECT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Liberation Sans")));
}

}  // namespace
}  // namespace lakereport::gui
