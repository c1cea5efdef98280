// The form's font and its substitutes, and the proportional face.
#include <QFontDatabase>
#include <QFontInfo>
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
  QFont mono(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSize(13);
  mono.setBold(true);
  ASSERT_TRUE(QFontInfo(mono).fixedPitch()) << "this machine has no fixed-pitch font to try";
  const QFont replaced = proportional_face(mono);
  EXPECT_FALSE(QFontInfo(replaced).fixedPitch()) << QFontInfo(replaced).family().toStdString();
  EXPECT_EQ(replaced.pointSize(), 13);
  EXPECT_TRUE(replaced.bold());

  const QFont sans = form_font(16, true);
  EXPECT_EQ(proportional_face(sans), sans);
}

}  // namespace
}  // namespace lakereport::gui
