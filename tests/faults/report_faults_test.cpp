// Faults around the report file and the input files' locks, through
// lakereport-batch run as a process: a disk that fills while the report (or
// the picture of the block) is written, names that cannot be written, files
// that another program holds locked, input files that are directories.
// Whatever happens, an existing report and picture are kept byte for byte
// and no temporary file is left behind.
//
// The faults are made with what holds for root too: a file size limit (as
// `ulimit -f` sets it, SIGXFSZ left as it is), the full device, directories
// and locks -- never permission bits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "faults/report_fixture.h"

namespace lakereport::faults {
namespace {

TEST_F(ReportFaults, ADiskThatFillsKeepsThePreviousReportAndLeavesNoTemporaryFile) {
  const std::string good = good_report();
  ASSERT_GT(good.size(), 300u);
  struct Case {
    const char* what;
    rlim_t limit;
    bool previous;
    bool appended = false;  // standard output is the earlier report, opened as ">>" does
  };
  const Case cases[] = {
      {"full after 200 bytes, over an earlier report", 200, true},
      {"full one byte before the end, over an earlier report", good.size() - 1, true},
      {"full after 200 bytes, a new file", 200, false},
      {"full one byte before the end, standard output appended to an earlier report",
       kOldReport.size() + good.size() - 1, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out_dir());
    fs::create_directory(out_dir());
    if (c.previous) write_file(report(), kOldReport);
    const Outcome r = c.appended ? run_batch({"--dir", data_dir().string(), "--lake", "1", "--seed", "7"},
                                             scratch_.path(), c.limit, report())
                                 : create(report(), c.limit);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, (c.appended ? std::string("/dev/stdout") : report().string()) + ": Disk full.\n");
    if (c.previous) {
      EXPECT_EQ(read_file(report()), kOldReport);
      EXPECT_EQ(names_in(out_dir()), std::vector<std::string>{"report.txt"});
    } else {
      EXPECT_EQ(names_in(out_dir()), std::vector<std::string>{});
    }
  }
  // The same command without the limit writes the report.
  write_file(report(), kOldReport);
  const Outcome r = create(report(), good.size());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(report()), good);
  EXPECT_EQ(names_in(out_dir()), std::vector<std::string>{"report.txt"});
}

TEST_F(ReportFaults, ADiskThatFillsEndsEveryLakeOfAllWithTheSameError) {
  const Outcome r = run_batch({"--dir", data_dir().string(), "--all", "--seed", "1", "--out-dir", out_dir().string()},
                              scratch_.path(), rlim_t{400});
  EXPECT_EQ(r.status, 1);
  const fs::path one = out_dir() / "lake-001.txt";
  const fs::path two = out_dir() / "lake-002.txt";
  EXPECT_EQ(r.err, one.string() + ": Disk full.\nlakereport-batch: lake 1 \"North\" skipped\n" + two.string() +
                       ": Disk full.\nlakereport-batch: lake 2 \"South\" skipped\n"
                       "lakereport-batch: 0 of 2 reports written to " + out_dir().string() +
                       "; failed: lake 1 \"North\", lake 2 \"South\"\n");
  EXPECT_EQ(names_in(out_dir()), std::vector<std::string>{});

  // Room for every report, not for a picture: each lake fails at its own
  // picture, and its report is not written either.
  const Outcome pictures = run_batch({"--dir", data_dir().string(), "--all", "--seed", "1", "--out-dir",
                                      out_dir().string(), "--plot-format", "svg"},
                                     scratch_.path(), rlim_t{4096});
  EXPECT_EQ(pictures.signal, 0);
  EXPECT_EQ(pictures.status, 1);
  EXPECT_EQ(pictures.err, (out_dir() / "lake-001.svg").string() +
                              ": Disk full.\nlakereport-batch: lake 1 \"North\" skipped\n" +
                              (out_dir() / "lake-002.svg").string() +
                              ": Disk full.\nlakereport-batch: lake 2 \"South\" skipped\n"
                              "lakereport-batch: 0 of 2 reports and their pictures written to " +
                              out_dir().string() + "; failed: lake 1 \"North\", lake 2 \"South\"\n");
  EXPECT_EQ(names_in(out_dir()), std::vector<std::string>{});
}

TEST_F(ReportFaults, TheFullDeviceGivesDiskFullAndALinkToItStaysALink) {
  const Outcome dev = create("/dev/full");
  EXPECT_EQ(dev.status, 1);
  EXPECT_EQ(dev.err, "/dev/full: Disk full.\n");

  fs::create_symlink("/dev/full", report());
  const Outcome link = create(report());
  EXPECT_EQ(link.status, 1);
  EXPECT_EQ(link.err, report().string() + ": Disk full.\n");
  EXPECT_TRUE(fs::is_symlink(report()));
  EXPECT_EQ(names_in(out_dir()), std::vector<std::string>{"report.txt"});
}

// A report and its picture succeed or fail together: a name that cannot be
// written, as the report or as the picture, keeps both earlier files.
TEST_F(ReportFaults, ANameThatCannotBeWrittenIsRefusedAndTouchesNothing) {
  fs::create_directory(out_dir() / "folder.svg");
  write_file(out_dir() / "plain", kOldReport);
  fs::create_symlink("/dev/full", out_dir() / "full.svg");
  const fs::path picture = out_dir() / "north.svg";
  const std::string old_picture = "<svg>an earlier picture</svg>";
  struct Case {
    fs::path name;
    std::string message;  // after "<name>: "
  };
  const auto refusal = [](const fs::path& name, const std::string& reason) {
    return "cannot write \"" + name.string() + "\": " + reason + ".";
  };
  const std::string missing = (out_dir() / "missing").string();
  const fs::path folder = out_dir() / "folder.svg";
  const Case cases[] = {
      {folder, refusal(folder, "it is a folder")},
      {out_dir() / "folder.svg/", refusal(out_dir() / "folder.svg/", "it is a folder")},
      {out_dir() / "missing" / "report.svg", refusal(out_dir() / "missing" / "report.svg",
                                                     "the folder \"" + missing + "\" does not exist")},
      {out_dir() / "missing" / "deeper" / "report.svg",
       refusal(out_dir() / "missing" / "deeper" / "report.svg", "the folder \"" + missing + "/deeper\" does not exist")},
      {out_dir() / "plain" / "report.svg",
       refusal(out_dir() / "plain" / "report.svg", "\"" + (out_dir() / "plain").string() + "\" is not a folder")},
      {out_dir() / "full.svg", "Disk full."},  // written last, when the other file is ready
  };
  for (const bool as_picture : {false, true}) {
    for (const auto& c : cases) {
      if (as_picture && c.name.string().ends_with('/')) continue;  // no picture's name: it has no extension
      SCOPED_TRACE(c.name.string() + (as_picture ? " as the picture" : " as the report"));
      write_file(report(), kOldReport);
      write_file(picture, old_picture);
      std::vector<std::string> args = args_for(as_picture ? report() : c.name);
      args.insert(args.end(), {"--plot", (as_picture ? c.name : picture).string()});
      const Outcome r = run_batch(args, scratch_.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.name.string() + ": " + c.message + "\n");
      EXPECT_EQ(names_in(out_dir()), (std::vector<std::string>{"folder.svg", "full.svg", "north.svg", "plain", "report.txt"}));
      EXPECT_TRUE(fs::is_empty(out_dir() / "folder.svg"));
      EXPECT_EQ(read_file(out_dir() / "plain"), kOldReport);
      EXPECT_EQ(read_file(report()), kOldReport);
      EXPECT_EQ(read_file(picture), old_picture);
    }
  }
}

TEST_F(ReportFaults, AReportThatAnotherProgramHoldsLockedIsKept) {
  for (const short type : {short{F_RDLCK}, short{F_WRLCK}}) {
    SCOPED_TRACE(type == F_RDLCK ? "read lock" : "write lock");
    write_file(report(), kOldReport);
    HeldLock lock(report(), type);
    const Outcome r = create(report());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, report().string() + ": cannot write \"" + report().string() + "\": File access denied.\n");
    EXPECT_EQ(read_file(report()), kOldReport);
    EXPECT_EQ(names_in(out_dir()), std::vector<std::string>{"report.txt"});
    // Once the lock is gone the same command replaces the report.
    lock.release();
    const Outcome again = create(report());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(read_file(report()), kOldReport);
  }
}

// Both kinds of lock count: a writer that holds either kind on an input file
// keeps the command from reading it.
TEST_F(ReportFaults, AnInputFileLockedForWritingIsNotRead) {
  struct Case {
    const char* file;
    short type;
    int status;
    std::string message;  // empty: the report is written
  };
  const Case cases[] = {
      {"lake.dat", F_WRLCK, 1, kNoDat},
      {"lakes.lst", F_WRLCK, 1, kNoList},
      {"lake.dat", F_RDLCK, 0, ""},  // others may read while we do
      {"lakes.lst", F_RDLCK, 0, ""},
  };
  for (const LockKind kind : {LockKind::kRecord, LockKind::kFlock}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.file) + (c.type == F_RDLCK ? " read lock" : " write lock") +
                   (kind == LockKind::kRecord ? " (record lock)" : " (flock)"));
      write_file(report(), kOldReport);
      HeldLock lock(data_dir() / c.file, c.type, kind);
      const Outcome r = create(report());
      EXPECT_EQ(r.status, c.status) << r.err;
      if (c.message.empty()) {
        EXPECT_EQ(r.err, "");
        EXPECT_NE(read_file(report()), kOldReport);
      } else {
        EXPECT_EQ(r.err, (data_dir() / c.file).string() + ": " + c.message + "\n");
        EXPECT_EQ(read_file(report()), kOldReport);
      }
      EXPECT_EQ(names_in(out_dir()), std::vector<std::string>{"report.txt"});
    }
  }
}

TEST_F(ReportFaults, AnInputFileThatIsADirectoryEndsWithItsMessage) {
  struct Case {
    const char* file;
    std::string message;
  };
  const Case cases[] = {{"lake.dat", kNoDat}, {"lakes.lst", kNoList}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path p = data_dir() / c.file;
    const std::string kept = read_file(p);
    fs::remove(p);
    fs::create_directory(p);
    write_file(report(), kOldReport);
    const Outcome r = create(report());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, p.string() + ": " + c.message + "\n");
    EXPECT_EQ(read_file(report()), kOldReport);
    fs::remove(p);
    write_file(p, kept);
  }
}

TEST_F(ReportFaults, AnInputFileThatMayNeverEndIsRefused) {
  // A pipe without a writer would keep the opening waiting, a device such as
  // /dev/zero the reading: neither has an end that must come.
  struct Case {
    const char* what;
    const char* file;
    std::function<void(const fs::path&)> make;
    std::string message;
  };
  const auto pipe = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
  const auto zeros = [](const fs::path& p) { fs::create_symlink("/dev/zero", p); };
  const Case cases[] = {
      {"lake.dat is a pipe", "lake.dat", pipe, kNoDat},
      {"lake.dat is /dev/zero", "lake.dat", zeros, kNoDat},
      {"lakes.lst is a pipe", "lakes.lst", pipe, kNoList},
      {"lakes.lst is /dev/zero", "lakes.lst", zeros, kNoList},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = data_dir() / c.file;
    const std::string kept = read_file(p);
    fs::remove(p);
    c.make(p);
    write_file(report(), kOldReport);
    const Outcome r = create(report());
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, p.string() + ": " + c.message + "\n");
    EXPECT_EQ(read_file(report()), kOldReport);
    fs::remove(p);
    write_file(p, kept);
  }
}

TEST_F(ReportFaults, AReportNameThatIsAPipeIsWrittenOnlyWhileSomeoneReads) {
  const fs::path pipe = out_dir() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const Outcome alone = create(pipe);
  EXPECT_FALSE(alone.hung);
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.err, pipe.string() + ": cannot write \"" + pipe.string() + "\": no program is reading it.\n");

  const std::string good = good_report();
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const Outcome read = create(pipe);
  EXPECT_EQ(read.status, 0) << read.err;
  std::string got(good.size() + 1, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  ASSERT_GE(n, 0);
  got.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(got, good);
}

// Standard output that is a file opened for appending (">> reports.txt")
// must get the report behind what the file holds: the name /dev/stdout leads
// to that file, which must not be replaced as a report file named so would be.
TEST_F(ReportFaults, StandardOutputAppendedToKeepsWhatItHeld) {
  const std::string good = good_report();
  const fs::path reports = out_dir() / "reports.txt";
  write_file(reports, kOldReport);
  const Outcome r = run_batch({"--dir", data_dir().string(), "--lake", "1", "--seed", "7"}, scratch_.path(),
                              std::nullopt, reports);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(reports), kOldReport + good);
}

TEST_F(ReportFaults, AMissingDataFolderIsAUsageErrorAndAFolderWithoutTheListEndsWithItsMessage) {
  const fs::path nowhere = scratch_ / "nowhere";
  write_file(report(), kOldReport);
  const Outcome r =
      run_batch({"--dir", nowhere.string(), "--lake", "1", "--out", report().string()}, scratch_.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "lakereport-batch: " + nowhere.string() + ": no such folder\n");
  EXPECT_EQ(read_file(report()), kOldReport);
  fs::create_directory(nowhere);
  const Outcome empty =
      run_batch({"--dir", nowhere.string(), "--lake", "1", "--out", report().string()}, scratch_.path());
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, (nowhere / "lakes.lst").string() + ": " + kNoList + "\n");
  EXPECT_EQ(read_file(report()), kOldReport);
}

TEST_F(ReportFaults, APictureOnAFullDiskKeepsThePreviousFilesAndFailsItsLake) {
  // The limit leaves room for a report, not for a picture; the picture is
  // written first, so the lake's report is not written either.
  const fs::path picture = out_dir() / "north.svg";
  const std::string old_picture = "<svg>an earlier picture</svg>";
  write_file(picture, old_picture);
  write_file(report(), kOldReport);
  const Outcome r = run_batch({"--dir", data_dir().string(), "--lake", "1", "--seed", "7", "--out", report().string(),
                               "--plot", picture.string()},
                              scratch_.path(), rlim_t{4096});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, picture.string() + ": Disk full.\n");
  EXPECT_EQ(read_file(picture), old_picture);
  EXPECT_EQ(read_file(report()), kOldReport);
  EXPECT_EQ(names_in(out_dir()), (std::vector<std::string>{"north.svg", "report.txt"}));
}

}  // namespace
}  // namespace lakereport::faults
