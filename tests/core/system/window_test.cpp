// What the window interface gives every front end: the error report's text
// and the application title.
#include "core/system/window.h"

#include <gtest/gtest.h>

namespace lakereport {
namespace {

TEST(ErrorReport, AppendsAFullStopOnlyAfterBytesAboveIt) {
  EXPECT_EQ(error_report_text("File not found"), "File not found.");
  EXPECT_EQ(error_report_text("Done."), "Done.");
  EXPECT_EQ(error_report_text("Stop!"), "Stop!");
  EXPECT_EQ(error_report_text("a,"), "a,");
  EXPECT_EQ(error_report_text("I/O error 32"), "I/O error 32.");
  EXPECT_EQ(error_report_text("a/"), "a/.");
  EXPECT_EQ(error_report_text("caf\xe9"), "caf\xe9.");
  EXPECT_EQ(error_report_text(""), "");
}

TEST(ApplicationTitle, FromTheExecutableName) {
  EXPECT_EQ(application_title("C:\\BIN\\ABC.EXE"), "Abc");
  EXPECT_EQ(application_title("/usr/bin/lakereport"), "lakereport");
  EXPECT_EQ(application_title("./LakeReport.v2.bin"), "Lakereport");
  EXPECT_EQ(application_title("lakereport"), "lakereport");
}

}  // namespace
}  // namespace lakereport
