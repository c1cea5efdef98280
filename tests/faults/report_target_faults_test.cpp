// Where the report and the picture go, through lakereport-batch run as a
// process: never over an input file nor over each other, through the program's own descriptor by any spelling,
// in place where a file may be written but not replaced, with the mode and
// owner of a file it replaces, and durable in its folder once named.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <sched.h>

#include <string>
#include <thread>
#include <vector>

#include "core/report_files/report_file.h"
#include "core/report_files/report_replace.h"
#include "core/system/lakereport.h"
#include "faults/report_fixture.h"
#include "support/fake_window.h"

namespace lakereport::faults {
namespace {

ino_t inode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(ReportFaults, AnOutputNamedAsAnInputFileIsRefusedAndTouchesNothing) {
  const fs::path dat = data_dir() / "lake.dat";
  const fs::path list = data_dir() / "lakes.lst";
  fs::create_symlink(dat, out_dir() / "link-to-dat");
  fs::create_hard_link(list, out_dir() / "hard-link-to-list");
  fs::create_symlink(dat, out_dir() / "dat.svg");
  fs::create_hard_link(list, out_dir() / "list.png");
  const fs::path picture = out_dir() / "north.svg";
  write_file(picture, "<svg>an earlier picture</svg>");
  const std::string dat_bytes = read_file(dat);
  const std::string list_bytes = read_file(list);
  const std::vector<std::string> names = names_in(out_dir());
  struct Case {
    std::string out;   // the report's name; "-": standard output appended to lake.dat
    std::string plot;  // the picture's name, if any
    fs::path input;
  };
  const std::string good_picture = picture.string();
  const std::string good_report = report().string();
  const Case cases[] = {
      {dat.string(), "", dat},
      {list.string(), "", list},
      {(scratch_.path() / "out/../data/./lake.dat").string(), "", dat},
      {(out_dir() / "link-to-dat").string(), "", dat},
      {(out_dir() / "hard-link-to-list").string(), "", list},
      {"-", "", dat},
      {(out_dir() / "link-to-dat").string(), good_picture, dat},  // the good picture is not written either
      {good_report, (out_dir() / "dat.svg").string(), dat},
      {good_report, (out_dir() / "list.png").string(), list},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out + " " + c.plot);
    ChildSetup setup;
    if (c.out == "-") setup.append_output = dat;
    std::vector<std::string> args = args_for(c.out);
    if (!c.plot.empty()) args.insert(args.end(), {"--plot", c.plot});
    const Outcome r = run_batch(args, scratch_.path(), setup);
    const bool report_refused = c.plot.empty() || c.plot == good_picture;
    const std::string shown = report_refused ? (c.out == "-" ? "/dev/stdout" : c.out) : c.plot;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, shown + ": cannot write \"" + shown + "\": it is the input file \"" + c.input.string() + "\"\n");
    EXPECT_EQ(read_file(dat), dat_bytes);
    EXPECT_EQ(read_file(list), list_bytes);
    EXPECT_EQ(read_file(picture), "<svg>an earlier picture</svg>");
    EXPECT_EQ(names_in(out_dir()), names);
  }

  // A link waiting in the folder of --all is refused before the first lake.
  const fs::path run = scratch_ / "run";
  fs::create_directory(run);
  write_file(run / "lake-001.txt", kOldReport);
  fs::create_symlink(dat, run / "lake-002.svg");
  const Outcome all = run_batch(
      {"--dir", data_dir().string(), "--all", "--out-dir", run.string(), "--plot-format", "svg"}, scratch_.path());
  const std::string shown = (run / "lake-002.svg").string();
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(all.err, shown + ": cannot write \"" + shown + "\": it is the input file \"" + dat.string() + "\"\n");
  EXPECT_EQ(read_file(dat), dat_bytes);
  EXPECT_EQ(read_file(run / "lake-001.txt"), kOldReport);
  EXPECT_EQ(names_in(run), (std::vector<std::string>{"lake-001.txt", "lake-002.svg"}));

  // The window shows the same refusal in its error report.
  WorkingData data;
  Environment environment;
  environment.folder = std::make_shared<DataFolder>(data_dir().string());
  testing::FakeWindow window;
  FormCreate(data, environment, window);
  window.item_index = 0;
  window.dialog_answers.push_back((out_dir() / "link-to-dat").string());
  run_guarded(window, [&] { Button1Click(data, environment, window); });
  EXPECT_EQ(window.error_reports, std::vector<std::string>{"cannot write \"" + (out_dir() / "link-to-dat").string() +
                                                           "\": it is the input file \"" + dat.string() + "\""});
  EXPECT_EQ(read_file(dat), dat_bytes);
}

TEST_F(ReportFaults, OutputsThatAreTheSameFileAreRefusedAndTouchNothing) {
  write_file(report(), kOldReport);
  fs::create_symlink(report(), out_dir() / "link.svg");
  fs::create_hard_link(report(), out_dir() / "hard.svg");
  fs::create_symlink("/dev/stdout", out_dir() / "stdout.svg");
  fs::create_symlink("new.svg", out_dir() / "waiting.svg");  // a link to a file not made yet
  const std::vector<std::string> names = names_in(out_dir());
  struct Case {
    std::string out;  // "-": standard output
    fs::path plot;
    std::string shown;  // how the report is named
  };
  const std::string new_file = (out_dir() / "new.svg").string();
  const Case cases[] = {
      {report().string(), out_dir() / "link.svg", report().string()},
      {report().string(), out_dir() / "hard.svg", report().string()},
      {new_file, out_dir() / "new.svg", new_file},
      {new_file, out_dir() / "." / "new.svg", new_file},
      {new_file, out_dir() / "waiting.svg", new_file},
      {"-", out_dir() / "stdout.svg", "/dev/stdout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out + " " + c.plot.string());
    std::vector<std::string> args = args_for(c.out);
    args.insert(args.end(), {"--plot", c.plot.string()});
    const Outcome r = run_batch(args, scratch_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.plot.string() + ": cannot write \"" + c.plot.string() + "\": it is also the report \"" +
                         c.shown + "\"\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(report()), kOldReport);
    EXPECT_EQ(names_in(out_dir()), names);
  }

  // Two files of one --all run: lake 1's picture is a link to the report
  // that lake 2 would write, and another link makes lake 2's report lake 1's.
  struct RunCase {
    const char* link;
    const char* target;
    const char* refused;
    std::string reason;
  };
  const RunCase runs[] = {
      {"lake-001.svg", "lake-002.txt", "lake-002.txt", "it is also the picture"},
      {"lake-002.txt", "lake-001.txt", "lake-002.txt", "it is also the report"},
  };
  for (const auto& c : runs) {
    SCOPED_TRACE(c.link);
    const fs::path run = scratch_ / "run";
    fs::remove_all(run);
    fs::create_directory(run);
    fs::create_symlink(c.target, run / c.link);
    const Outcome all = run_batch(
        {"--dir", data_dir().string(), "--all", "--out-dir", run.string(), "--plot-format", "svg"}, scratch_.path());
    const std::string refused = (run / c.refused).string();
    const std::string earlier = (run / (c.reason == "it is also the picture" ? c.link : c.target)).string();
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(all.err, refused + ": cannot write \"" + refused + "\": " + c.reason + " \"" + earlier + "\"\n");
    EXPECT_EQ(names_in(run), std::vector<std::string>{c.link});
  }
}

// A picture named by one of the program's own descriptors ("/proc/self/fd/N"
// through a link, since the name must end in .svg) may lead to the report's
// own temporary file or to the open report: it is refused, or else written
// elsewhere; the report is the old one or the new one, never anything more.
TEST_F(ReportFaults, APictureNamedByADescriptorOfTheProgramNeverEndsUpInTheReport) {
  const std::string good = good_report();
  for (int fd = 3; fd <= 12; ++fd) {
    SCOPED_TRACE("descriptor " + std::to_string(fd));
    write_file(report(), kOldReport);
    const fs::path plot = scratch_ / ("fd" + std::to_string(fd) + ".svg");
    fs::create_symlink("/proc/self/fd/" + std::to_string(fd), plot);
    std::vector<std::string> args = args_for(report());
    args.insert(args.end(), {"--plot", plot.string()});
    const Outcome r = run_batch(args, scratch_.path());
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
    EXPECT_EQ(read_file(report()), r.status == 0 ? good : kOldReport) << r.err;
    if (r.status == 1) {
      EXPECT_NE(r.err.find(plot.string() + ": cannot write \"" + plot.string() + "\": "), std::string::npos) << r.err;
    }
  }
}

// In a mount namespace of its own, so that nothing outside sees the mount:
// `source` bind-mounted on `target`; kCannotSetUp where that is not allowed.
int bind_mount(const fs::path& source, const fs::path& target) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return kCannotSetUp;
  return ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0 ? 0 : kCannotSetUp;
}

TEST_F(ReportFaults, APictureBindMountedOverAnInputFileIsRefused) {
  const fs::path dat = data_dir() / "lake.dat";
  const fs::path picture = out_dir() / "north.svg";
  const std::string dat_bytes = read_file(dat);
  write_file(picture, "the file under the mount");
  write_file(report(), kOldReport);
  ChildSetup setup;
  setup.before_exec = [&] { return bind_mount(dat, picture); };
  std::vector<std::string> args = args_for(report());
  args.insert(args.end(), {"--plot", picture.string()});
  const Outcome r = run_batch(args, scratch_.path(), setup);
  if (r.status == kCannotSetUp) GTEST_SKIP() << "no mount namespace may be made here";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, picture.string() + ": cannot write \"" + picture.string() + "\": it is the input file \"" +
                       dat.string() + "\"\n");
  EXPECT_EQ(read_file(dat), dat_bytes);
  EXPECT_EQ(read_file(report()), kOldReport);
}

// /dev/tty is another name of the terminal that standard output is on, when
// that is the command's controlling terminal.
TEST_F(ReportFaults, APictureOnTheTerminalOfTheReportByDevTtyIsRefused) {
  int terminal = -1, slave = -1;
  if (::openpty(&terminal, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal here";
  fs::create_symlink("/dev/tty", scratch_ / "tty.svg");
  ChildSetup setup;
  setup.output_fd = slave;
  setup.before_exec = [slave] { return ::setsid() >= 0 && ::ioctl(slave, TIOCSCTTY, 0) == 0 ? 0 : kCannotSetUp; };
  std::vector<std::string> args = args_for("-");
  args.insert(args.end(), {"--plot", (scratch_ / "tty.svg").string()});
  const pid_t pid = start_batch(args, scratch_.path(), setup);
  ::close(slave);
  // What reaches the terminal, read until the command's side is closed.
  std::string shown;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
  });
  const Outcome r = finish_batch(pid, scratch_.path(), setup);
  reader.join();
  ::close(terminal);
  if (r.status == kCannotSetUp) GTEST_SKIP() << "the terminal cannot be made the controlling one here";
  const std::string picture = (scratch_ / "tty.svg").string();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, picture + ": cannot write \"" + picture + "\": it is also the report \"/dev/stdout\"\n");
  EXPECT_TRUE(shown.empty()) << shown.size() << " bytes reached the terminal";
}

TEST_F(ReportFaults, StandardOutputByAnySpellingIsWrittenThroughTheDescriptor) {
  const std::string good = good_report();
  const fs::path reports = out_dir() / "reports.txt";
  fs::create_symlink(reports, out_dir() / "link");
  for (const std::string& out : {std::string("/dev/stdout"), std::string("//dev/stdout"), std::string("/dev/./stdout"),
                                 std::string("/dev/fd/1"), std::string("/proc/self/fd/1"), reports.string(),
                                 (out_dir() / "link").string()}) {
    SCOPED_TRACE(out);
    write_file(reports, kOldReport);
    ChildSetup setup;
    setup.append_output = reports;
    const Outcome r = create(out, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(reports), kOldReport + good);
    EXPECT_EQ(names_in(out_dir()), (std::vector<std::string>{"link", "reports.txt"}));
  }
}

// The command runs as an unprivileged user here, since root may replace
// any file; the files and folders belong to root.
TEST_F(ReportFaults, AFileThatMayBeWrittenIsWrittenInPlaceWhereItCannotBeReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the command as another user";
  const std::string good = good_report();
  fs::permissions(scratch_.path(), fs::perms(0755));
  struct Case {
    const char* what;
    fs::perms folder;
    bool replaced;  // the folder lets the user replace the file
  };
  const Case cases[] = {
      {"a folder of mode 555", fs::perms(0555), false},
      {"a sticky folder of someone else", fs::perms(01777), false},
      {"a folder the user may write", fs::perms(0777), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::permissions(out_dir(), fs::perms(0755));
    fs::remove_all(out_dir());
    fs::create_directory(out_dir());
    write_file(report(), kOldReport);
    fs::permissions(report(), fs::perms(0666));
    fs::permissions(out_dir(), c.folder);
    const ino_t before = inode_of(report());
    ChildSetup setup;
    setup.unprivileged = true;
    const Outcome r = create(report(), setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(report()), good);
    EXPECT_EQ(names_in(out_dir()), std::vector<std::string>{"report.txt"});
    EXPECT_EQ(inode_of(report()) != before, c.replaced);
  }
}

TEST_F(ReportFaults, ABindMountedFileIsWrittenInPlace) {
  const std::string good = good_report();
  const fs::path volume = scratch_ / "volume.txt";  // the file a container would be given
  write_file(volume, kOldReport);
  write_file(report(), "the file under the mount\r\n");
  ChildSetup setup;
  setup.before_exec = [&] { return bind_mount(volume, report()); };
  const Outcome r = create(report(), setup);
  if (r.status == kCannotSetUp) GTEST_SKIP() << "no mount namespace may be made here";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(volume), good);
  EXPECT_EQ(read_file(report()), "the file under the mount\r\n");
  EXPECT_EQ(names_in(out_dir()), std::vector<std::string>{"report.txt"});
}

// Room kept for a file written in place is not held to the file size limit:
// a picture that would pass it is refused before either file is touched.
TEST_F(ReportFaults, ABindMountedPictureBeyondTheFileSizeLimitLeavesThePairAsItWas) {
  const fs::path volume = scratch_ / "volume.svg";
  const fs::path picture = out_dir() / "north.svg";
  const std::string old_picture = "<svg>an earlier picture</svg>";
  write_file(volume, old_picture);
  write_file(picture, "the file under the mount");
  write_file(report(), kOldReport);
  ChildSetup setup;
  setup.before_exec = [&] { return bind_mount(volume, picture); };
  setup.file_size_limit = 4096;  // room for the report, not for the picture
  std::vector<std::string> args = args_for(report());
  args.insert(args.end(), {"--plot", picture.string()});
  const Outcome r = run_batch(args, scratch_.path(), setup);
  if (r.status == kCannotSetUp) GTEST_SKIP() << "no mount namespace may be made here";
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, picture.string() + ": Disk full.\n");
  EXPECT_EQ(read_file(volume), old_picture);
  EXPECT_EQ(read_file(report()), kOldReport);
  EXPECT_EQ(names_in(out_dir()), (std::vector<std::string>{"north.svg", "report.txt"}));
}

TEST_F(ReportFaults, AReplacedFileKeepsItsModeAndOwner) {
  write_file(report(), kOldReport);
  fs::permissions(report(), fs::perms(0604));
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(report().c_str(), testing::kUnprivilegedUser, testing::kUnprivilegedGroup), 0);
  }
  const ino_t before = inode_of(report());
  const Outcome r = create(report());
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(report().c_str(), &st), 0);
  EXPECT_NE(st.st_ino, before);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(st.st_uid, testing::kUnprivilegedUser);
    EXPECT_EQ(st.st_gid, testing::kUnprivilegedGroup);
  }
}

// The names a sync was asked for, in order: the file's content then, or
// "folder" for the report's folder.
std::vector<std::string> g_synced;
fs::path g_watched;

int recording_sync(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  g_synced.push_back(S_ISDIR(st.st_mode) ? (st.st_ino == inode_of(g_watched.parent_path()) ? "folder" : "?")
                                         : "file; report there: " + read_file(g_watched));
  return ::fsync(fd);
}

TEST_F(ReportFaults, TheFolderIsSyncedOnceTheReportHasItsName) {
  const std::string bytes = "name of reservoire  X\r\n";
  auto& seams = report_write_seams();
  const auto saved = seams;
  seams.sync = recording_sync;
  g_watched = report();
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    seams.unnamed_temp_files = unnamed;
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(existing ? "over an earlier report" : "a new file");
      if (existing) write_file(report(), kOldReport);
      g_synced.clear();
      write_report_file(report().string(), bytes);
      const std::string before = existing ? kOldReport : "";
      EXPECT_EQ(g_synced, (std::vector<std::string>{"file; report there: " + before, "folder"}));
      EXPECT_EQ(read_file(report()), bytes);
      fs::remove(report());
    }
  }
  seams = saved;
}

}  // namespace
}  // namespace lakereport::faults
