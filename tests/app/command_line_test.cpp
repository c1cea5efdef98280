// lakereport [FOLDER]: the command line read, the window opened on the
// folder's files with its save dialog there, and the program itself refusing
// a bad folder before any window.
#include <QCommandLineParser>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/form_fixture.h"
#include "core/display/version_text.h"

namespace lakereport::gui {
namespace {

using testing::DataDir;
using testing::ModalLog;

// The parser takes the first argument as the program's name, so one is put in front of those under
// test.
CommandLine read(const QStringList& arguments) {
  QCommandLineParser parser;
  return read_command_line(parser, QStringList{QStringLiteral("lakereport")} + arguments);
}

TEST(CommandLine, TakesOneExistingFolderAndRefusesAnythingElse) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.path();
  const QString missing = folder + QStringLiteral("/missing");
  const QString file = folder + QStringLiteral("/lakes.lst");
  QFile(file).open(QIODevice::WriteOnly);

  struct Case {
    QStringList arguments;
    QString folder;
    QString error;
    bool help_or_version;
  };
  // The folder comes back even when it is refused; with two folders it stays empty and the count
  // goes into the error. With --help next to a missing folder there is neither folder nor error,
  // so help wins over the check.
  const std::vector<Case> cases = {
      {{}, {}, {}, false},
      {{folder}, folder, {}, false},
      {{missing}, missing, missing + QStringLiteral(": no such folder"), false},
      {{file}, file, file + QStringLiteral(": not a folder"), false},
      {{folder, folder}, {}, QStringLiteral("one folder at most, not 2"), false},
      {{QStringLiteral("--colour")}, {}, QStringLiteral("Unknown option 'colour'."), false},
      {{QStringLiteral("--help")}, {}, {}, true},
      {{QStringLiteral("-h")}, {}, {}, true},
      {{QStringLiteral("--help-all")}, {}, {}, true},
      {{QStringLiteral("--version")}, {}, {}, true},
      {{QStringLiteral("--help"), missing}, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    const CommandLine line = read(c.arguments);
    EXPECT_EQ(line.folder, c.folder);
    EXPECT_EQ(line.error, c.error);
    EXPECT_EQ(line.help_or_version, c.help_or_version);
  }
}

class WindowOnAFolder : public ::testing::Test {
 protected:
  // North gets a block of one row and South one of twenty, 101 to 120, each closed by a -1 row.
  // The counts differ so that a test can tell from the number shown which block was read. The seed
  // clock gives 1 at every call, so runs do not depend on the time.
  WindowOnAFolder() {
    dir.write("lakes.lst", "North\r\nSouth\r\n");
    std::string dat = "****\r\n10 1 1\r\n-1 0 0\r\n****\r\n";
    for (int i = 1; i <= 20; ++i) dat += std::to_string(100 + i) + " 1 1\r\n";
    dir.write("lake.dat", dat + "-1 0 0\r\n");
    environment.seed_clock = [] { return 1U; };
  }
  DataDir dir;
  WorkingData data;
  Environment environment;
  ModalLog log;
};

TEST_F(WindowOnAFolder, ReadsTheFolderAndItsSaveDialogStartsThere) {
  const QString folder = QString::fromStdString(dir.path());
  // Were the test already running in that folder, files found there would not show that the folder
  // argument is used.
  ASSERT_NE(QDir::current(), QDir(folder));
  const auto form = open_main_window(data, environment, folder, log.runner());
  ASSERT_EQ(form->ComboBox1->count(), 2);
  EXPECT_EQ(form->ComboBox1->itemText(1), QStringLiteral("South"));
  EXPECT_TRUE(log.messages.empty());

  form->show();
  form->ComboBox1->setCurrentIndex(1);
  QString shown_in;
  // The answer is queued before the click, because the click runs the handler, dialog and all,
  // before it returns. It notes the dialog's directory first and then leaves the confirming to
  // testing::confirm.
  log.dialog_answers.push_back([&](QFileDialog& dialog) {
    shown_in = dialog.directory().absolutePath();
    return testing::confirm(folder + QStringLiteral("/south.txt"))(dialog);
  });
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  EXPECT_EQ(shown_in, QDir(folder).absolutePath());
  EXPECT_TRUE(log.error_reports.empty());
  // The block read is the folder's: twenty rows, none repeated.
  EXPECT_EQ(form->Label6->text(), QStringLiteral("20"));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/south.txt")));
}

TEST_F(WindowOnAFolder, WithoutAFolderTheWorkingDirectoryIsUsed) {
  QTemporaryDir empty;
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(empty.path()));
  const auto form = open_main_window(data, environment, QString(), log.runner());
  // Restored before the first ASSERT that follows, which on failure would leave the function with
  // the process still in a directory that is deleted with `empty`.
  QDir::setCurrent(cwd);
  ASSERT_EQ(log.messages.size(), 1U);
  EXPECT_EQ(log.messages[0], QStringLiteral("\"lakes.lst\" must placed in the same folder"));
  EXPECT_EQ(form->SaveDialog1->InitialDir, QString());
}

// Started without FOLDER: the working directory when "lakes.lst" is there,
// else the folder dialog's choice; its Cancel leaves the working directory.
TEST(DataFolder, AsksOnlyWhenNoFolderIsGivenAndTheWorkingDirectoryHasNoList) {
  QTemporaryDir with_list;
  QTemporaryDir without_list;
  QTemporaryDir chosen;
  ASSERT_TRUE(with_list.isValid() && without_list.isValid() && chosen.isValid());
  QFile(with_list.filePath(QStringLiteral("lakes.lst"))).open(QIODevice::WriteOnly);

  struct Case {
    const char* what;
    QStringList arguments;
    QString working;
    QString answer;
    bool asked;
    QString folder;
  };
  // Where the list is in the working directory, a folder is set as answer although none should be
  // asked for; an empty result shows that it was not used. An empty folder means the working
  // directory.
  const std::vector<Case> cases = {
      {"FOLDER given", {chosen.path()}, without_list.path(), {}, false, chosen.path()},
      {"list in the working directory", {}, with_list.path(), chosen.path(), false, {}},
      {"no list: the folder chosen", {}, without_list.path(), chosen.path(), true, chosen.path()},
      {"no list: Cancel", {}, without_list.path(), {}, true, {}},
  };
  const QString cwd = QDir::currentPath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir::setCurrent(c.working));
    std::vector<QString> starts;
    // The lambda takes the dialog's place and records each start directory, so the length of
    // starts tells how often the user was asked.
    const QString folder = data_folder(read(c.arguments), [&](const QString& start) {
      starts.push_back(start);
      return c.answer;
    });
    QDir::setCurrent(cwd);
    EXPECT_EQ(folder, c.folder);
    ASSERT_EQ(starts.size(), c.asked ? 1U : 0U);
    if (c.asked) {
      EXPECT_EQ(QDir(starts[0]), QDir(c.working));
    }
  }
}

TEST_F(WindowOnAFolder, StartedWithoutAListTheChosenFolderIsReadAndCancelGivesTheMessage) {
  const QString folder = QString::fromStdString(dir.path());
  QTemporaryDir empty;
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(empty.path()));
  // Both windows open while the working directory is the empty one, so a list can come only from
  // the folder chosen. Each has its own WorkingData and log, which keeps the second window's
  // message out of the first one's check.
  const auto chosen = open_main_window(
      data, environment, data_folder(read({}), [&](const QString&) { return folder; }), log.runner());
  WorkingData cancelled_data;
  ModalLog cancelled_log;
  const auto cancelled = open_main_window(cancelled_data, environment,
                                          data_folder(read({}), [](const QString&) { return QString(); }),
                                          cancelled_log.runner());
  QDir::setCurrent(cwd);

  EXPECT_TRUE(log.messages.empty());
  ASSERT_EQ(chosen->ComboBox1->count(), 2);
  EXPECT_EQ(chosen->ComboBox1->itemText(0), QStringLiteral("North"));
  EXPECT_EQ(chosen->SaveDialog1->InitialDir, QDir(folder).absolutePath());

  ASSERT_EQ(cancelled_log.messages.size(), 1U);
  EXPECT_EQ(cancelled_log.messages[0], QStringLiteral("\"lakes.lst\" must placed in the same folder"));
  EXPECT_EQ(cancelled->ComboBox1->count(), 0);
  cancelled->show();
  EXPECT_TRUE(cancelled->isVisible());
}

// The program run as a process: a refused command line ends it before any
// window, with status 2; --help and --version are Qt's.
struct ProgramRun {
  // Stays -1 when the program hangs or ends by a signal; an exit code is 0 to 255 and cannot be
  // mistaken for it.
  int status = -1;
  QString out;
  QString err;
};

// Without a display the program reaches the X server, finds none, and
// Qt ends it: only a command line answered before that works there.
enum class Display { kOffscreen, kNone };

ProgramRun run_program(const QStringList& arguments, Display display = Display::kOffscreen) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (display == Display::kOffscreen) {
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  } else {
    // Naming the X platform and removing both display variables keeps the program from finding a
    // display of the machine that runs the tests.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  }
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(LAKEREPORT_APP), arguments);
  ProgramRun run;
  // A window would keep the program running: the wait ends only a hang.
  if (!process.waitForFinished(60000)) {
    // The second wait collects the killed process before QProcess is destroyed; the status stays
    // -1 and both texts empty.
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

TEST(Program, ABadFolderIsRefusedBeforeAnyWindow) {
  QTemporaryDir dir;
  const QString missing = dir.path() + QStringLiteral("/missing");
  for (const Display display : {Display::kOffscreen, Display::kNone}) {
    SCOPED_TRACE(display == Display::kNone ? "without a display" : "offscreen");
    const ProgramRun r = run_program({missing}, display);
    EXPECT_EQ(r.status, 2);
    // Standard error is searched rather than compared whole, so other lines there do no harm;
    // standard output must be empty.
    EXPECT_TRUE(r.err.contains(QStringLiteral("lakereport: ") + missing + QStringLiteral(": no such folder\n")))
        << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
  }
}

TEST(Program, HelpAndVersion) {
  for (const Display display : {Display::kOffscreen, Display::kNone}) {
    SCOPED_TRACE(display == Display::kNone ? "without a display" : "offscreen");
    const ProgramRun help = run_program({QStringLiteral("--help")}, display);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: "))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("[options] [FOLDER]"))) << help.out.toStdString();
    const ProgramRun version = run_program({QStringLiteral("--version")}, display);
    EXPECT_EQ(version.status, 0);
    // The first check ties the output to version_text; the next two hold the wording itself, which
    // a change in version_text would otherwise carry along unnoticed.
    EXPECT_EQ(version.out, QString::fromStdString(lakereport::version_text("lakereport")));
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("lakereport " LAKEREPORT_VERSION "\nCopyright (C) ")));
    EXPECT_TRUE(version.out.contains(QStringLiteral("\nLicense MIT: "))) << version.out.toStdString();
  }
}

TEST(Program, QtsOwnOptionsStillReachQt) {
  QTemporaryDir dir;
  const QString missing = dir.path() + QStringLiteral("/missing");
  // An error about the folder shows that -platform and its value were taken out before the
  // program's own parsing.
  const ProgramRun r = run_program({QStringLiteral("-platform"), QStringLiteral("offscreen"), missing}, Display::kNone);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.contains(missing + QStringLiteral(": no such folder\n"))) << r.err.toStdString();
}

// What descriptor `fd` of process `pid` leads to ("socket:[...]",
// "/memfd:... (deleted)", a path); empty when it is not open.
std::string descriptor_target(pid_t pid, int fd) {
  // With an error_code, read_symlink reports a failure instead of throwing, as for a descriptor
  // that is closed or a process that is gone.
  std::error_code error;
  const auto target = std::filesystem::read_symlink(
      std::filesystem::path("/proc") / std::to_string(pid) / "fd" / std::to_string(fd), error);
  return error ? std::string() : target.string();
}

// Whether process `pid` holds an eventfd: Qt's event loop has one as soon
// as the application object exists.
bool has_event_loop(pid_t pid) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    // A descriptor may close between the listing and this read; its link is then empty and matches
    // nothing.
    std::error_code link_error;
    if (std::filesystem::read_symlink(entry.path(), link_error).string() == "anon_inode:[eventfd]") return true;
  }
  return false;
}

// POSIX gives a new descriptor the lowest free number, so in a program started with 0, 1 and 2
// closed the first things opened would get those. The test starts it so, waits for its event loop,
// reads where the three lead while it runs, ends it, and only then judges.
TEST(Program, StartedWithItsStandardDescriptorsClosedItGivesTheirNumbersToNothingItOpens) {
  // Whatever Qt or the program writes to standard error must not reach the
  // window system's connection (on X the window then never appears), Qt's
  // event loop or a file: a closed standard descriptor keeps a stand-in of
  // its own that takes no bytes.
  QTemporaryDir dir;
  ASSERT_TRUE(QFile::copy(QStringLiteral(LAKEREPORT_EXAMPLES "/lakes.lst"), dir.filePath(QStringLiteral("lakes.lst"))));
  ASSERT_TRUE(QFile::copy(QStringLiteral(LAKEREPORT_EXAMPLES "/lake.dat"), dir.filePath(QStringLiteral("lake.dat"))));
  const std::string program = LAKEREPORT_APP, folder = dir.path().toStdString();
  std::vector<std::string> environment_texts;
  // An inherited QT_QPA_PLATFORM is dropped, because a second entry of the same name might not be
  // the one that counts.
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) environment_texts.emplace_back(*e);
  environment_texts.emplace_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> environment;
  // The pointers are taken once the list of strings is complete: a vector that grows moves its
  // strings, and the pointers would dangle. The null pointer marks the end.
  for (std::string& e : environment_texts) environment.push_back(e.data());
  environment.push_back(nullptr);
  std::vector<char*> arguments = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  // This must stop the test before kill: a pid still at -1 would send SIGKILL to every process the
  // user may signal.
  ASSERT_EQ(spawned, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!has_event_loop(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool started = has_event_loop(pid);
  std::vector<std::string> targets;
  for (int fd = 0; fd <= 2; ++fd) targets.push_back(descriptor_target(pid, fd));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Checked only after the kill and waitpid, so that a failure does not leave the program running.
  ASSERT_TRUE(started) << "the window did not start";
  for (int fd = 0; fd <= 2; ++fd) {
    SCOPED_TRACE("descriptor " + std::to_string(fd) + ": " + targets[static_cast<std::size_t>(fd)]);
    const std::string& target = targets[static_cast<std::size_t>(fd)];
    // rfind at position 0 tests for a prefix. A descriptor left closed has an empty target and
    // fails too.
    EXPECT_TRUE(target.rfind("/memfd:", 0) == 0 || target == "/dev/null");
  }
}

}  // namespace
}  // namespace lakereport::gui
