// TForm1 at work: the list filled at start-up, picks and edits of ComboBox1
// running ComboBox1Change, names shown as plain text, errors reaching the
// error report, and the create command through SaveDialog1.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/form_fixture.h"
#include "app/screen_text.h"

namespace lakereport::gui {
namespace {

using testing::CountingForm;
using testing::crlf_lines;
using testing::DataDir;
using testing::ModalLog;

// The order matters: the item in row 0 is lake 1, and so on, so the tests step from a row to the
// working data by adding one.
const std::vector<std::string> kLakes = {"Lake Alder", "Birchwater Reservoir", "Cold Spring Lake"};

// Binary mode keeps CR LF as it stands on each platform, which the byte-for-byte comparisons need.
// A file that cannot be opened reads as an empty string.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Derives the title from the program's own path as given on the command line, in the same steps
// whatever the test binary is called. QStringList::value yields an empty string if there are no
// arguments.
QString expected_title() {
  return display_text(lakereport::application_title(path_bytes(QCoreApplication::arguments().value(0))));
}

/// Picks item `row` from the opened list with the keyboard, as a user does.
void pick_from_list(QComboBox* combo, int row) {
  // The popup has to be open first, since Return on the view counts as a pick only there. Setting
  // the view's current index merely moves the highlight; it is the key that makes the choice.
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  view->setCurrentIndex(view->model()->index(row, 0));
  QTest::keyClick(view, Qt::Key_Return);
}

// googletest builds a new fixture for every test, so the folder, the working data and the log
// start fresh. The list file is written before any form exists, because a form reads it while it
// is being constructed. The forms are locals of the test bodies and so are gone before the data
// and the log they refer to.
class FormEvents : public ::testing::Test {
 protected:
  FormEvents() { dir.write("lakes.lst", crlf_lines(kLakes)); }
  DataDir dir;
  WorkingData data;
  ModalLog log;
};

TEST_F(FormEvents, StartUpFillsTheListAndSelectsNothing) {
  CountingForm form(data, dir.environment(), log.runner());
  // Stops the test if the list is short, since the loop below reads three rows.
  ASSERT_EQ(form.ComboBox1->count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(form.ComboBox1->itemText(i).toStdString(), kLakes[static_cast<std::size_t>(i)]);
    // The names in the working data start at index 1, one above the row in the list.
    EXPECT_EQ(data.LakeNames[static_cast<std::size_t>(i) + 1], kLakes[static_cast<std::size_t>(i)]);
  }
  // No selection and a text in the field can go together because the field is editable: its text
  // is not tied to an item.
  EXPECT_EQ(form.ComboBox1->currentIndex(), -1);
  EXPECT_EQ(form.combo_item_index(), -1);
  EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("List of Lakes"));
  EXPECT_FALSE(form.Label5->isVisibleTo(&form));
  EXPECT_EQ(form.Panel6->caption(), QStringLiteral("name of lake"));
  EXPECT_EQ(form.Label6->text(), QStringLiteral("0"));
  EXPECT_EQ(form.Label7->text(), QStringLiteral("0"));
  EXPECT_EQ(form.change_runs, 0) << "filling the list is no change";
  EXPECT_TRUE(log.messages.empty());
  EXPECT_TRUE(log.error_reports.empty());
}

TEST_F(FormEvents, MissingLakesLstIsToldBeforeTheWindowAndTheListStaysEmpty) {
  // A second folder without a list file, as the fixture's own already holds one.
  DataDir empty;
  WorkingData no_list;
  std::vector<bool> owner_shown;
  ModalLog seen;
  // Wraps the logging runner to note, at the moment of the call, whether the dialog had a visible
  // owner; after the constructor has returned this could no longer be seen. The inner runner is
  // kept by value, but owner_shown and seen are used by reference and so are declared before the
  // form.
  TForm1::ModalRunner runner = [&, inner = seen.runner()](QDialog& dialog) {
    owner_shown.push_back(dialog.parentWidget() != nullptr && dialog.parentWidget()->isVisible());
    return inner(dialog);
  };
  TForm1 form(no_list, empty.environment(), runner);
  ASSERT_EQ(seen.messages.size(), 1U);
  EXPECT_EQ(seen.messages[0], QStringLiteral("\"lakes.lst\" must placed in the same folder"));
  EXPECT_EQ(seen.message_titles[0], expected_title());
  // One entry that is false: exactly one dialog ran, and no visible window owned it.
  EXPECT_EQ(owner_shown, std::vector<bool>{false});
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.ComboBox1->count(), 0);
  EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("List of Lakes"));
}

TEST_F(FormEvents, EveryPickRunsTheHandlerOnceAfterTheFieldTookTheItem) {
  struct Case {
    const char* what;
    std::function<void(TForm1&)> act;
    int index;  // the item picked last
    int runs;
  };
  // With nothing selected the first Down goes from -1 to row 0, and a second one to row 1, each
  // with its own run of the handler. The pick from the open list must count once, although the
  // combo box changes both its index and its text.
  const std::vector<Case> cases = {
      {"from the open list", [](TForm1& f) { pick_from_list(f.ComboBox1, 2); }, 2, 1},
      {"arrow key down", [](TForm1& f) { QTest::keyClick(f.ComboBox1, Qt::Key_Down); }, 0, 1},
      {"arrow key down twice",
       [](TForm1& f) {
         QTest::keyClick(f.ComboBox1, Qt::Key_Down);
         QTest::keyClick(f.ComboBox1, Qt::Key_Down);
       },
       1, 2},
  };
  for (const Case& c : cases) {
    // Each case needs its own data and form, as an earlier pick would change where the arrow keys
    // start from.
    WorkingData d;
    CountingForm form(d, dir.environment(), log.runner());
    c.act(form);
    // Fatal, because the next check reads the last recorded field text, which exists only if the
    // handler has run.
    ASSERT_EQ(form.change_runs, c.runs) << c.what;
    const std::string name = kLakes[static_cast<std::size_t>(c.index)];
    // This is the field as the handler saw it, not as it stands now. If the handler ran before the
    // combo box had updated the text, the old text would show up here.
    EXPECT_EQ(form.field_at_run.back().toStdString(), name) << c.what;
    EXPECT_EQ(d.SelectedLake, c.index + 1) << c.what;
    EXPECT_EQ(d.ReportLakeName, name) << c.what;
    EXPECT_TRUE(form.Label5->isVisibleTo(&form)) << c.what;
    EXPECT_EQ(form.Label5->text().toStdString(), name) << c.what;
    EXPECT_EQ(form.Panel6->caption(), QString()) << c.what;
  }
}

TEST_F(FormEvents, PickingTheSameItemAgainRestoresItsTextAndRunsAgain) {
  CountingForm form(data, dir.environment(), log.runner());
  pick_from_list(form.ComboBox1, 1);
  QTest::keyClicks(form.ComboBox1, "xy");
  EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("Birchwater Reservoirxy"));
  // The index is still 1 after the typing, so this pick changes no index. A handler hung on index
  // changes alone would miss it, and the typed "xy" would stay in the field.
  pick_from_list(form.ComboBox1, 1);
  // One run for the first pick, two for the letters x and y, one for the second pick.
  EXPECT_EQ(form.change_runs, 4);
  EXPECT_EQ(form.field_at_run.back(), QStringLiteral("Birchwater Reservoir"));
  EXPECT_EQ(data.SelectedLake, 2);
}

TEST_F(FormEvents, EachKeystrokeThatChangesTheTextRunsTheHandlerOnce) {
  CountingForm form(data, dir.environment(), log.runner());
  QTest::keyClicks(form.ComboBox1, "abc");
  EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("List of Lakesabc"));
  EXPECT_EQ(form.change_runs, 3);
  QTest::keyClick(form.ComboBox1, Qt::Key_Backspace);
  EXPECT_EQ(form.change_runs, 4);
  QTest::keyClick(form.ComboBox1, Qt::Key_Left);
  QTest::keyClick(form.ComboBox1, Qt::Key_Home);
  EXPECT_EQ(form.change_runs, 4) << "moving the cursor changes no text";
  // Nothing picked: the handler takes the list's selection, not the text.
  EXPECT_EQ(data.SelectedLake, 0);
  EXPECT_EQ(data.ReportLakeName, "");
  EXPECT_TRUE(form.Label5->isVisibleTo(&form));
  EXPECT_EQ(form.Label5->text(), QString());

  // After a pick, typing keeps the picked item as the selection.
  pick_from_list(form.ComboBox1, 2);
  QTest::keyClicks(form.ComboBox1, "q");
  // Four runs from before, one for the pick and one for the letter. Row 2 stays selected, so the
  // lake is number 3 even though the field now reads differently.
  EXPECT_EQ(form.change_runs, 6);
  EXPECT_EQ(data.SelectedLake, 3);
  EXPECT_EQ(form.Label5->text().toStdString(), kLakes[2]);
}

TEST_F(FormEvents, TypingAnItemsTextNeverSelectsOrInsertsIt) {
  CountingForm form(data, dir.environment(), log.runner());
  form.show();
  // Qt moves the keyboard focus only within the active window. Without this line, leaving the
  // field below would send no focus change and that part would test nothing.
  QApplication::setActiveWindow(&form);
  form.ComboBox1->setFocus();
  form.ComboBox1->lineEdit()->clear();
  QTest::keyClicks(form.ComboBox1, "Cold Spring Lake");
  ASSERT_EQ(form.ComboBox1->currentText(), QStringLiteral("Cold Spring Lake"));
  const int typed = form.change_runs;
  // The text has 16 characters, blanks included. The counter has run since the form was built, so
  // clearing the field from code has added nothing to it.
  EXPECT_EQ(typed, 16);
  // An editable QComboBox by default reacts to Return by selecting a matching item or inserting
  // the text as a new one. The text equals row 2 here, so both the count and the index would give
  // that away.
  QTest::keyClick(form.ComboBox1, Qt::Key_Return);
  form.Button1->setFocus();  // leaving the field
  EXPECT_EQ(form.ComboBox1->count(), 3);
  EXPECT_EQ(form.ComboBox1->currentIndex(), -1);
  EXPECT_EQ(form.change_runs, typed);
  EXPECT_EQ(data.SelectedLake, 0);
}

TEST_F(FormEvents, NamesAreShownAsPlainTextAndDecodedForDisplayOnly) {
  struct Case {
    std::string bytes;
    QString shown;
  };
  // The markup, the ampersand and the outer blanks must come through unchanged. The two rows for
  // the accented e differ in their bytes but show the same character, so the shown text cannot be
  // turned back into the file's bytes.
  const std::vector<Case> cases = {
      {"<b>x</b>", QStringLiteral("<b>x</b>")},
      {"A&B <i>", QStringLiteral("A&B <i>")},
      {"Caf\xC3\xA9", QString::fromUtf8("Caf\xC3\xA9")},
      {"Caf\xE9", QString::fromUtf8("Caf\xC3\xA9")},
      {"\xCE\xE7\xE5\xF0\xEE", QString::fromLatin1("\xCE\xE7\xE5\xF0\xEE")},
      {"  blanks  ", QStringLiteral("  blanks  ")},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.bytes);
  // Replaces the fixture's list; it must come before the form, which reads the file only as it
  // starts.
  dir.write("lakes.lst", crlf_lines(lines));
  WorkingData d;
  TForm1 form(d, dir.environment(), log.runner());
  ASSERT_EQ(form.ComboBox1->count(), static_cast<int>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(form.ComboBox1->itemText(static_cast<int>(i)), cases[i].shown) << i;
    pick_from_list(form.ComboBox1, static_cast<int>(i));
    EXPECT_EQ(form.Label5->text(), cases[i].shown) << i;
    EXPECT_EQ(form.Label5->textFormat(), Qt::PlainText);
    // The label has to be refitted to each new name, whether that is longer or shorter than the
    // one before.
    EXPECT_EQ(form.Label5->width(), form.Label5->caption_size().width()) << i;
    // The report name keeps the original bytes: for "Caf\xE9" it stays four bytes long, although
    // the displayed name would take five in UTF-8.
    EXPECT_EQ(d.ReportLakeName, cases[i].bytes) << "the working data keep the bytes";
  }
  form.show_message("<b>not bold</b>", {}, MessageKind::kStop);
  ASSERT_EQ(log.messages.size(), 1U);
  EXPECT_EQ(log.messages[0], QStringLiteral("<b>not bold</b>"));
}

/// A folder that cannot even be asked for a file.
class ThrowingFolder : public DataFolder {
 public:
  // Fails by exception rather than through the returned int, so it leaves the ordinary error codes
  // unused and takes the path meant for unexpected errors.
  int open(const std::string& name, std::unique_ptr<ByteSource>&) const override {
    throw std::runtime_error("cannot ask for " + name);
  }
};

TEST_F(FormEvents, AnErrorInAHandlerReachesTheErrorReportAndTheWindowGoesOn) {
  WorkingData d;
  Environment throwing;
  throwing.folder = std::make_shared<ThrowingFolder>();
  CountingForm form(d, throwing, log.runner());
  // The error strikes while the form is being constructed. It must be reported and not leave the
  // constructor, or there would be no form to go on with.
  ASSERT_EQ(log.error_reports.size(), 1U) << "from FormCreate";
  // The report shows the exception's own text with a full stop added.
  EXPECT_EQ(log.error_reports[0], QStringLiteral("cannot ask for lakes.lst."));
  EXPECT_EQ(log.error_icons[0], QMessageBox::Critical);
  EXPECT_EQ(log.error_titles[0], expected_title());
  EXPECT_EQ(form.ComboBox1->count(), 0);

  form.show();
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  ASSERT_EQ(log.error_reports.size(), 2U) << "from Button1Click";
  EXPECT_EQ(log.error_reports[1], QStringLiteral("cannot ask for lake.dat."));
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_EQ(log.error_reports.size(), 3U) << "the button still works";
  // With the focus on it, Enter and Space press it too.
  QTest::keyClick(form.Button1, Qt::Key_Return);
  QTest::keyClick(form.Button1, Qt::Key_Space);
  // Three reports from the start and the two clicks, plus one each for Return and Space.
  EXPECT_EQ(log.error_reports.size(), 5U);
  QTest::keyClicks(form.ComboBox1, "z");
  EXPECT_EQ(form.change_runs, 1) << "and so does the list";
  // Unexpected errors go to the error report alone; the simple message box must not appear as
  // well.
  EXPECT_TRUE(log.messages.empty());
}

// Collects four dialogs in a fixed order from two forms: an error report before the window is up,
// one after it, a simple message box and the save dialog. The first has no owner, and the others
// must belong to the window that raised them.
TEST_F(FormEvents, DialogsShownWhileTheWindowIsUpAreModalToItAndCannotBeMinimised) {
  WorkingData failing_data;
  Environment throwing;
  throwing.folder = std::make_shared<ThrowingFolder>();
  CountingForm failing(failing_data, throwing, log.runner());  // an error report before the window is shown
  failing.show();
  QTest::mouseClick(failing.Button1, Qt::LeftButton);  // and one while it is

  TForm1 form(data, dir.environment(), log.runner());
  form.show();
  QTest::mouseClick(form.Button1, Qt::LeftButton);  // no "lake.dat": the simple message box
  // A minimal data file of one block: its marker, one row and the end row with a negative level.
  // This is enough for the command to get as far as the save dialog.
  dir.write("lake.dat", crlf_lines({"**** Lake Alder", "101 1.5 2.5", "-1 0 0"}));
  // No answer has been queued for this dialog, and the log then cancels it.
  QTest::mouseClick(form.Button1, Qt::LeftButton);  // the save dialog, cancelled

  ASSERT_EQ(log.shown.size(), 4U);
  EXPECT_EQ(log.shown[0].owner, nullptr) << "before the window, on its own";
  const std::vector<std::pair<QString, QWidget*>> expected = {
      {QStringLiteral("QMessageBox"), &failing},
      {QStringLiteral("lakereport::gui::SimpleMessageBox"), &form},
      {QStringLiteral("QFileDialog"), &form}};
  // The expected list leaves out the ownerless first dialog, hence the index i - 1, while the
  // modality and the window hints are checked for all four.
  for (std::size_t i = 0; i < log.shown.size(); ++i) {
    const ModalLog::Shown& shown = log.shown[i];
    SCOPED_TRACE(shown.kind.toStdString());
    if (i > 0) {
      EXPECT_EQ(shown.kind, expected[i - 1].first);
      EXPECT_EQ(shown.owner, expected[i - 1].second);
    }
    EXPECT_EQ(shown.modality, Qt::ApplicationModal);
    // Without the customize hint the window manager would add its own buttons.
    EXPECT_TRUE(shown.flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(shown.flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(shown.flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(shown.flags.testFlag(Qt::WindowCloseButtonHint));
  }
}

TEST_F(FormEvents, AListThatRefusesAnItemRaisesUnableToInsertALine) {
  TForm1 form(data, dir.environment(), log.runner());
  // The list already holds three items, so it is full. QComboBox drops an item beyond the maximum
  // without a word, and the form has to notice this by itself.
  form.ComboBox1->setMaxCount(3);
  EXPECT_THROW(
      {
        try {
          form.append_combo_item("Dunmore Reservoir");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Unable to insert a line");
          // Thrown on so that the surrounding EXPECT_THROW sees it; the inner catch is there only
          // to check the text.
          throw;
        }
      },
      std::runtime_error);
  // The same failure once more, now inside the guard: nothing may escape, and the message arrives
  // as an error report with its full stop.
  lakereport::run_guarded(form, [&] { form.append_combo_item("Dunmore Reservoir"); });
  ASSERT_EQ(log.error_reports.size(), 1U);
  EXPECT_EQ(log.error_reports[0], QStringLiteral("Unable to insert a line."));
  EXPECT_EQ(form.ComboBox1->count(), 3);
}

TEST_F(FormEvents, AppendingKeepsTheSelectionAndTheFieldsText) {
  TForm1 form(data, dir.environment(), log.runner());
  form.ComboBox1->setCurrentIndex(1);
  form.append_combo_item("Dunmore Reservoir");
  EXPECT_EQ(form.ComboBox1->currentIndex(), 1);
  EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("Birchwater Reservoir"));

  // QComboBox makes the first item added to an empty list the current one and puts its text in the
  // field. Both must be undone or prevented, so the index stays at -1 and the typed text remains.
  DataDir empty;
  WorkingData none;
  TForm1 bare(none, empty.environment(), log.runner());
  bare.ComboBox1->lineEdit()->setText(QStringLiteral("typed"));
  bare.append_combo_item("first");
  EXPECT_EQ(bare.ComboBox1->currentIndex(), -1);
  EXPECT_EQ(bare.ComboBox1->currentText(), QStringLiteral("typed"));
}

class CreateCommand : public FormEvents {
 protected:
  // The base constructor has already written its three names; here the list and the data are
  // replaced by the example files, so that names and blocks belong together.
  CreateCommand() {
    const std::string examples = LAKEREPORT_EXAMPLES;
    dir.write("lakes.lst", read_bytes(examples + "/lakes.lst"));
    dir.write("lake.dat", read_bytes(examples + "/lake.dat"));
  }
  // A folder apart from the data, so a report cannot overwrite an input file.
  DataDir out;
  QString out_path(const char* name) const { return QString::fromStdString(out.path()) + QLatin1Char('/') + name; }
};

/// What the dialog proposed when it was shown, and its settings.
struct Shown {
  QString proposed;
  // All false at first, so a setting that was never read from a dialog fails its check.
  bool save = false, any_file = false, no_overwrite_question = false, qt_dialog = false;
  QStringList filters;
  QString suffix;
};

// Wraps an answer so that the dialog's state is recorded before the answer changes it. The record
// is held by reference, so it must live until the dialog has run.
std::function<int(QFileDialog&)> note_then(Shown& shown, std::function<int(QFileDialog&)> answer) {
  return [&shown, answer = std::move(answer)](QFileDialog& dialog) {
    // This is the object name of the input field in Qt's own file dialog. A native dialog has no
    // such child, and then the marker text is recorded in place of a name.
    auto* name_field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    shown.proposed = name_field != nullptr ? name_field->text() : QStringLiteral("<no field>");
    // The field may hold a bare file name. Joined with the dialog's folder it can be compared with
    // a full path; an empty field is left empty, or the folder itself would pass for a proposal.
    if (!dialog.directory().path().isEmpty() && !shown.proposed.isEmpty())
      shown.proposed = dialog.directory().absoluteFilePath(shown.proposed);
    shown.save = dialog.acceptMode() == QFileDialog::AcceptSave;
    shown.any_file = dialog.fileMode() == QFileDialog::AnyFile;
    shown.no_overwrite_question = dialog.testOption(QFileDialog::DontConfirmOverwrite);
    shown.qt_dialog = dialog.testOption(QFileDialog::DontUseNativeDialog);
    shown.filters = dialog.nameFilters();
    shown.suffix = dialog.defaultSuffix();
    return answer(dialog);
  };
}

TEST_F(CreateCommand, WritesTheReportToTheConfirmedFileAndKeepsTheWorkingDirectory) {
  // Remembered because a file dialog could change the process's current folder, and relative names
  // would then lead elsewhere.
  const QString cwd = QDir::currentPath();
  CountingForm form(data, dir.environment(), log.runner());
  form.show();
  pick_from_list(form.ComboBox1, 1);
  // Row 1 was picked, which is lake 2.
  const std::string name = data.LakeNames[2];

  Shown first;
  const QString report = out_path("report.txt");
  // The answer must be queued before the click, since the dialog runs and ends inside it.
  log.dialog_answers.push_back(note_then(first, testing::confirm(report)));
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  ASSERT_EQ(log.dialogs, 1);
  EXPECT_TRUE(log.error_reports.empty());
  EXPECT_EQ(first.proposed, QString()) << "nothing to propose at the start";
  EXPECT_TRUE(first.save);
  EXPECT_TRUE(first.any_file);
  EXPECT_TRUE(first.no_overwrite_question);
  EXPECT_TRUE(first.qt_dialog);
  EXPECT_EQ(first.filters, QStringList{QStringLiteral("output.txt (*.txt)")});
  EXPECT_EQ(first.suffix, QString());

  const std::string bytes = read_bytes(report.toStdString());
  EXPECT_EQ(bytes, read_bytes(std::string(LAKEREPORT_FIXTURES) + "/birchwater-report.txt"));
  std::vector<std::string> lines;
  std::size_t from = 0;
  // Cuts the report at each CR LF and moves two bytes past it. For "a\r\nb\r\n" from goes 0, 3, 6
  // and ends at the size; any text left without a line end would stop it short of that.
  for (std::size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(bytes.substr(from, at - from));
  EXPECT_EQ(from, bytes.size()) << "every line ends with CR LF";
  ASSERT_EQ(lines.size(), 22U);
  // A search backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(lines[0].rfind("name of reservoire  " + name, 0), 0U);
  EXPECT_NE(form.Label6->text(), QStringLiteral("0"));
  EXPECT_EQ(QDir::currentPath(), cwd);
  EXPECT_EQ(form.SaveDialog1->FileName, report);

  // Next time the confirmed name is proposed; a cancel writes nothing and
  // keeps it; an existing file is replaced without a question.
  Shown second, third;
  // The temporary stream is closed at the end of the statement, so "old" is in the file before the
  // next click.
  std::ofstream(report.toStdString(), std::ios::binary) << "old";
  log.dialog_answers.push_back(note_then(second, testing::cancel()));
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_EQ(second.proposed, report);
  // A cancel must leave the file alone; had it been opened for writing first, it would be empty
  // now.
  EXPECT_EQ(read_bytes(report.toStdString()), "old");
  EXPECT_EQ(form.SaveDialog1->FileName, report);

  log.dialog_answers.push_back(note_then(third, testing::confirm(report)));
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_EQ(third.proposed, report);
  // The bytes equal those of the first report, so nothing of "old" is left and a second run on the
  // same data gives the same result.
  EXPECT_EQ(read_bytes(report.toStdString()), bytes);
  EXPECT_EQ(log.dialogs, 3);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST_F(CreateCommand, AFallingShortBlockIsWrittenRisingWithTheNote) {
  CountingForm form(data, dir.environment(), log.runner());
  form.show();
  pick_from_list(form.ComboBox1, 0);
  const QString report = out_path("alder.txt");
  log.dialog_answers.push_back(testing::confirm(report));
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_TRUE(log.error_reports.empty());
  EXPECT_EQ(read_bytes(report.toStdString()), read_bytes(std::string(LAKEREPORT_FIXTURES) + "/alder-report.txt"));
  // Both labels start at "0", so these values can only come from this run.
  EXPECT_EQ(form.Label6->text(), QStringLiteral("14"));
  EXPECT_EQ(form.Label7->text(), QStringLiteral("13"));
}

TEST_F(CreateCommand, ANameWithoutExtensionIsUsedAsTyped) {
  TForm1 form(data, dir.environment(), log.runner());
  pick_from_list(form.ComboBox1, 0);
  const QString typed = out_path("report");
  log.dialog_answers.push_back(testing::confirm(typed));
  // Called directly, without a sender and on a form that was never shown, so the command depends
  // on neither.
  form.Button1Click(nullptr);
  EXPECT_TRUE(QFileInfo::exists(typed));
  // Both names are checked: the filter mentions .txt, but no extension may be added to what was
  // typed.
  EXPECT_FALSE(QFileInfo::exists(typed + QStringLiteral(".txt")));
}

TEST_F(CreateCommand, ExecuteSaveDialogGivesTheConfirmedPathOrNothing) {
  TForm1 form(data, dir.environment(), log.runner());
  log.dialog_answers.push_back(testing::cancel());
  // A cancel yields no value at all, which a caller can tell from an empty path, and the
  // remembered name stays empty.
  EXPECT_EQ(form.execute_save_dialog(), std::nullopt);
  EXPECT_EQ(form.SaveDialog1->FileName, QString());
  const QString path = out_path("new.txt");
  log.dialog_answers.push_back(testing::confirm(path));
  EXPECT_EQ(form.execute_save_dialog(), std::optional<std::string>(path.toStdString()));
  EXPECT_FALSE(QFileInfo::exists(path)) << "the dialog itself writes nothing";
}

}  // namespace
}  // namespace lakereport::gui
