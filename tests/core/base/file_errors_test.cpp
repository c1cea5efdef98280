// The result codes of file steps and their error texts.
#include "core/base/file_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace lakereport {
namespace {

TEST(ErrorTexts, Table) {
  EXPECT_EQ(error_text(2), "File not found");
  EXPECT_EQ(error_text(3), "Invalid filename");
  EXPECT_EQ(error_text(4), "Too many open files");
  EXPECT_EQ(error_text(5), "File access denied");
  EXPECT_EQ(error_text(100), "Read beyond end of file");
  EXPECT_EQ(error_text(101), "Disk full");
  EXPECT_EQ(error_text(106), "Invalid numeric input");
  // A number without a text of its own comes out as "I/O error" and that number, and 0 is treated
  // the same way.
  EXPECT_EQ(error_text(32), "I/O error 32");
  EXPECT_EQ(error_text(0), "I/O error 0");
}

TEST(ErrorTexts, OperatingSystemErrorsMapToTheTable) {
  EXPECT_EQ(result_from_errno(ENOENT), 2);
  EXPECT_EQ(result_from_errno(ENOTDIR), 3);
  EXPECT_EQ(result_from_errno(ENAMETOOLONG), 3);
  EXPECT_EQ(result_from_errno(EMFILE), 4);
  EXPECT_EQ(result_from_errno(EACCES), 5);
  EXPECT_EQ(result_from_errno(EROFS), 5);
  EXPECT_EQ(result_from_errno(EISDIR), 5);
  EXPECT_EQ(result_from_errno(ENOSPC), 101);
  EXPECT_EQ(result_from_errno(EFBIG), 101);
  // EIO is 5 on Linux, but 5 in the table is "File access denied", the result of EACCES. An
  // unmapped error must therefore come back as some other result, from which error_text still
  // prints the system's own number.
  EXPECT_EQ(error_text(result_from_errno(EIO)), "I/O error 5");
  EXPECT_EQ(error_text(result_from_errno(EXDEV)), "I/O error 18");
}

}  // namespace
}  // namespace lakereport
