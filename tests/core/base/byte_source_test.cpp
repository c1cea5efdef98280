// Opening the input files for reading: the result code of each failure, the
// lock that keeps writers out while readers share the file, and a data
// folder on disk.
#include "core/base/byte_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "core/base/file_errors.h"
#include "core/text/textfile.h"
#include "support/temp_dir.h"

namespace lakereport {
namespace {

class OpeningFiles : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_file(dir_ / "lake.dat", "**** A\r\n"); }
  int open_code(const std::string& path) {
    std::unique_ptr<ByteSource> source;
    return open_file_for_reading(path, source);
  }
  testing::TempDir dir_;
};

TEST_F(OpeningFiles, FailuresMapToTheirCodes) {
  EXPECT_EQ(open_code((dir_ / "lake.dat").string()), kOk);
  EXPECT_EQ(open_code((dir_ / "missing.dat").string()), kFileNotFound);
  EXPECT_EQ(open_code((dir_ / "lake.dat" / "x").string()), kInvalidFilename);
  EXPECT_EQ(open_code((dir_ / "no-folder" / "x").string()), kFileNotFound);
  EXPECT_EQ(open_code(dir_.path().string()), kFileAccessDenied);  // a directory
  EXPECT_EQ(open_code(""), kInvalidFilename);
}

TEST_F(OpeningFiles, AWriteLockHeldElsewhereFailsTheOpening) {
  const std::string path = (dir_ / "lake.dat").string();
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(open_code(path), kFileAccessDenied);
  ::close(fd);
  EXPECT_EQ(open_code(path), kOk);
}

TEST_F(OpeningFiles, ReadersShareTheFile) {
  const std::string path = (dir_ / "lake.dat").string();
  std::unique_ptr<ByteSource> first, second;
  ASSERT_EQ(open_file_for_reading(path, first), kOk);
  EXPECT_EQ(open_file_for_reading(path, second), kOk);
  // ...but a writer's lock is refused while they hold it.
  const int fd = ::open(path.c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  EXPECT_NE(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  ::close(fd);
}

TEST_F(OpeningFiles, ReaderReadsAFileOnDisk) {
  TextReader r;
  ASSERT_TRUE(r.open(DataFolder(dir_.path().string()), "lake.dat"));
  EXPECT_EQ(r.read_line(4), "****");
  EXPECT_TRUE(r.at_end());
  EXPECT_NO_THROW(r.close());
  TextReader missing;
  EXPECT_FALSE(missing.open(DataFolder(dir_.path().string()), "lakes.lst"));
  EXPECT_EQ(missing.take_result(), kFileNotFound);
}

// A failure comes as -errno from a descriptor as from a byte source.
TEST(Descriptors, CloseGivesZeroOrMinusErrno) {
  Descriptor none;
  EXPECT_EQ(none.close(), 0);
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  Descriptor open(fd);
  EXPECT_EQ(open.close(), 0);
  EXPECT_FALSE(open.valid());
  const int gone = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(gone, 0);
  ASSERT_EQ(::close(gone), 0);
  Descriptor stale(gone);  // closed behind its back
  EXPECT_EQ(stale.close(), -EBADF);
}

}  // namespace
}  // namespace lakereport
