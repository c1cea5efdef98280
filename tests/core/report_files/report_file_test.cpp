// The report file: created or replaced whole, through links and on devices,
// and every failure of opening or writing it named with the file.
#include "core/report_files/report_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/text/textfile.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace lakereport {
namespace {

namespace fs = std::filesystem;
using testing::kOld;
using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;


// The permission bits with setuid, setgid and sticky, the file type masked off.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The message of the error that write_report_file raises, "" when none.
std::string error_of_writing(const std::string& path, const std::string& bytes, FilePlace* place = nullptr) {
  // Errors of other types pass through to the test; `place` is left as it was when nothing is
  // raised.
  try {
    write_report_file(path, bytes);
  } catch (const RaisedError& e) {
    if (place != nullptr) *place = e.place();
    return e.what();
  }
  return "";
}

const std::string kReport = "name of reservoire  X\r\nnum\r\n";

TEST(ReportFile, CreatesANewFileWithTheUsualPermissions) {
  TempDir dir;
  // New files get 0666 without the mask's bits: 0666 & ~027 = 0640. The mask belongs to the whole
  // process, so it is put back right after the write.
  const mode_t mask = ::umask(027);
  write_report_file(dir / "out.txt", kReport);
  ::umask(mask);
  EXPECT_EQ(read_file(dir / "out.txt"), kReport);
  EXPECT_EQ(mode_of(dir / "out.txt"), 0640U);
  // The report must be alone in the folder: a temporary file left beside it would show up here.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(ReportFile, ReplacesAnExistingFileKeepingItsPermissions) {
  TempDir dir;
  // If the old file were overwritten without being cut, its tail would remain behind the report.
  write_file(dir / "out.txt", kOld + kOld + kOld);  // longer than the report
  // A mode that a new file would not get under the masks 022 (0644) or 027 (0640), so finding it
  // afterwards shows that it was taken from the old file.
  ASSERT_EQ(::chmod((dir / "out.txt").c_str(), 0604), 0);
  write_report_file(dir / "out.txt", kReport);
  EXPECT_EQ(read_file(dir / "out.txt"), kReport);
  EXPECT_EQ(mode_of(dir / "out.txt"), 0604U);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(ReportFile, RelativeNameIsTakenFromTheWorkingDirectory) {
  TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  write_report_file("out.txt", kReport);
  // The write itself must not move the process to another folder; the test goes back only after
  // this check.
  EXPECT_EQ(fs::current_path(), fs::path(dir.path()));
  fs::current_path(before);
  EXPECT_EQ(read_file(dir / "out.txt"), kReport);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(ReportFile, SymbolicLinkWritesTheFileItPointsTo) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  write_file(dir / "sub/target.txt", kOld);
  fs::create_symlink("sub/target.txt", dir / "link.txt");
  // A chain of two links, link2.txt to link.txt to sub/target.txt: the write has to follow it to
  // the end and leave both links in place.
  fs::create_symlink("link.txt", dir / "link2.txt");
  // The target is missing but its folder exists, so writing through this link creates
  // sub/missing.txt.
  fs::create_symlink("sub/missing.txt", dir / "dangling.txt");

  write_report_file(dir / "link2.txt", kReport);
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_TRUE(fs::is_symlink(dir / "link2.txt"));
  EXPECT_EQ(read_file(dir / "sub/target.txt"), kReport);

  write_report_file(dir / "dangling.txt", kReport);
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.txt"));
  EXPECT_EQ(read_file(dir / "sub/missing.txt"), kReport);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"dangling.txt", "link.txt", "link2.txt", "sub"}));
}

TEST(ReportFile, OtherThanRegularFilesAreWrittenDirectly) {
  write_report_file("/dev/null", kReport);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // Opened before the write and without blocking: a plain open for reading would wait for a
  // writer, and both ends are used by this one thread. The report's 28 bytes fit in the pipe's
  // buffer, so the write finishes before anything is read.
  const int reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  write_report_file(dir / "pipe", kReport);
  // Larger than the report, so that surplus bytes would be seen; cut below to what was read.
  std::string got(200, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  ASSERT_GE(n, 0);
  got.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(got, kReport);
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

TEST(ReportFile, OpeningFailuresNameTheFileAndTouchNothing) {
  TempDir dir;
  write_file(dir / "old.txt", kOld);
  fs::create_directory(dir / "folder");
  struct Case {
    const char* what;
    std::string path;
    std::string reason;
  };
  // The reason names the folder that would hold the file when folders are missing (missing/deeper,
  // not missing), but the file that stands in the way when one is used as a folder (old.txt, not
  // old.txt/sub).
  const std::vector<Case> cases = {
      {"a directory", (dir / "folder").string(), "it is a folder"},
      {"a directory, with a slash", (dir / "folder/").string(), "it is a folder"},
      {"a missing folder", (dir / "missing/out.txt").string(),
       "the folder \"" + (dir / "missing").string() + "\" does not exist"},
      {"missing folders", (dir / "missing/deeper//out.txt").string(),
       "the folder \"" + (dir / "missing/deeper").string() + "\" does not exist"},
      {"a file as a folder", (dir / "old.txt/out.txt").string(),
       "\"" + (dir / "old.txt").string() + "\" is not a folder"},
      {"a file as a folder further up", (dir / "old.txt/sub/out.txt").string(),
       "\"" + (dir / "old.txt").string() + "\" is not a folder"},
      {"a missing folder, relative", "lakereport-no-such-folder/out.txt",
       "the folder \"lakereport-no-such-folder\" does not exist"},
      {"an empty name", "", "Invalid filename"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FilePlace place;
    // The path is quoted exactly as it was passed, doubled slash included, while the reason gives
    // the folder without its trailing slashes.
    EXPECT_EQ(error_of_writing(c.path, kReport, &place), "cannot write \"" + c.path + "\": " + c.reason);
    EXPECT_EQ(place.file, c.path);
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "old.txt"}));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_EQ(read_file(dir / "old.txt"), kOld);
}

TEST(ReportFile, LockedFileFailsToOpen) {
  TempDir dir;
  const std::string path = dir / "out.txt";
  write_file(path, kOld);
  // Both blocks below expect this same text, whether the file is locked by another process or held
  // by a reader here.
  const std::string expected = "cannot write \"" + path + "\": File access denied";
  {
    SCOPED_TRACE("write lock of another program");
    // Another process: a descriptor of this one would be the program's own,
    // which the report is written through.
    int locked[2], release[2];
    // `locked` carries one byte from the child, telling whether it got the lock; nothing is
    // written to `release`, whose closing is the signal.
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    // The child must close its own copy of the write end of `release`, or its read would not reach
    // the end of the file when the test closes the other. It leaves by _exit, so that the test
    // program's exit handlers do not run in the child.
    if (other == 0) {
      ::close(release[1]);
      const int fd = ::open(path.c_str(), O_RDWR);
      // Zero start and length, counted from SEEK_SET, cover the whole file however long it grows.
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      const char ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
      char ignored;
      // Holds the lock until the test closes its end of `release`.
      if (::write(locked[1], &ok, 1) == 1 && ::read(release[0], &ignored, 1) < 0) ::_exit(1);
      ::_exit(0);
    }
    ::close(locked[1]);
    ::close(release[0]);
    char ok = 'n';
    // Waits until the child has tried to lock, so the write below cannot come too early. As the
    // test has closed its own copy of the write end, a child that died would give 0 here instead
    // of a hang.
    ASSERT_EQ(::read(locked[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    EXPECT_EQ(error_of_writing(path, kReport), expected);
    ::close(release[1]);
    ::close(locked[0]);
    // The child's end closes its descriptor and so drops the lock before the next block begins.
    ASSERT_EQ(::waitpid(other, nullptr, 0), other);
  }
  {
    SCOPED_TRACE("held open for reading as the input files are");
    std::unique_ptr<ByteSource> reader;
    // The reader stays open until the end of this block; the last write of the test depends on its
    // being closed there.
    ASSERT_EQ(open_file_for_reading(path, reader), kOk);
    EXPECT_EQ(error_of_writing(path, kReport), expected);
  }
  EXPECT_EQ(read_file(path), kOld);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});
  // Once the others have let go, the report is written.
  write_report_file(path, kReport);
  EXPECT_EQ(read_file(path), kReport);
}

TEST(ReportFile, ReadOnlyFileOrFolderFailsToOpen) {
  TempDir dir;
  // Root is not held back by permission bits, so the attempts run as another user, who must own
  // the folder to create files in it and change its mode.
  ASSERT_TRUE(testing::hand_to_unprivileged_user(dir.path()));
  const std::string path = dir / "out.txt";
  const std::string fresh = dir / "new.txt";
  // Each line: what one attempt to write raised.
  const std::string seen = testing::run_unprivileged([&] {
    write_file(path, kOld);
    // This text matches nothing expected below, so a failed setup fails the test.
    if (::chmod(path.c_str(), 0444) != 0) return std::string("chmod failed");
    std::string out = error_of_writing(path, kReport) + "\n";
    // A writable file in a read-only folder cannot be replaced, but is
    // written in place; a new file cannot be made there.
    if (::chmod(path.c_str(), 0644) != 0 || ::chmod(dir.path().c_str(), 0555) != 0) return std::string("chmod failed");
    out += error_of_writing(path, kReport) + "\n";
    out += error_of_writing(fresh, kReport) + "\n";
    return out;
  });
  const std::string denied = "cannot write \"" + path + "\": File access denied\n";
  // The empty line in the middle is the second attempt, which raised nothing: it is the one that
  // left the report in out.txt.
  EXPECT_EQ(seen, denied + "\n" + "cannot write \"" + fresh + "\": File access denied\n");
  EXPECT_EQ(read_file(path), kReport);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});
}

// Runs write_report_file in a child whose files may not grow beyond `limit`
// bytes, as on a full disk; returns the error it raised, "" when none.
std::string error_of_writing_on_full_disk(const std::string& path, const std::string& bytes, rlim_t limit) {
  // A lowered hard limit cannot be raised again without privileges, hence a child process. SIGXFSZ
  // would kill it at the limit; once ignored, the write fails with an error that the program can
  // report.
  return testing::run_in_child("full-disk child", [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    std::string message;
    try {
      write_report_file(path, bytes);
    } catch (const IoError& e) {
      // Text, code and file go into one string, the child's only result, so that one comparison
      // covers all three.
      message = std::string(e.what()) + " (" + std::to_string(e.code()) + ") at " + e.place().file;
    } catch (const std::exception& e) {
      message = std::string("unexpected: ") + e.what();
    }
    return message;
  });
}

TEST(ReportFile, FullDiskKeepsTheOldContentAndLeavesNoPartialFile) {
  TempDir dir;
  std::string report;
  // 22 lines of 45 bytes make 990, far beyond the limit of 100, so the report cannot be written
  // whole.
  for (int i = 0; i < 22; ++i) report += std::string(43, 'x') + "\r\n";
  // Written by the test process, which the limit does not touch.
  write_file(dir / "old.txt", kOld);

  EXPECT_EQ(error_of_writing_on_full_disk(dir / "old.txt", report, 100),
            "Disk full (101) at " + (dir / "old.txt").string());
  EXPECT_EQ(read_file(dir / "old.txt"), kOld);

  EXPECT_EQ(error_of_writing_on_full_disk(dir / "new.txt", report, 100),
            "Disk full (101) at " + (dir / "new.txt").string());
  // new.txt must be gone although its writing had begun.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"old.txt"});
}

TEST(ReportFile, FullDeviceRaisesDiskFull) {
  // On Linux this device answers each write with "no space left"; other systems may lack it.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  FilePlace place;
  // Opening succeeds here and the write fails, so the message has no "cannot write" in front; the
  // file is told by the place alone.
  EXPECT_EQ(error_of_writing("/dev/full", kReport, &place), "Disk full");
  EXPECT_EQ(place.file, "/dev/full");
}

}  // namespace
}  // namespace lakereport
