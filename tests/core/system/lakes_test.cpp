// The lake list: FormCreate filling LakeNames and ComboBox1 from
// "lakes.lst", and ComboBox1Change recording the chosen lake.
#include <gtest/gtest.h>

#include "core/system/lakereport.h"
#include "support/fake_window.h"
#include "support/memory_folder.h"

namespace lakereport {
namespace {

using testing::environment_with;
using testing::FakeWindow;
using testing::MemoryFolder;
using Names = std::vector<std::string>;

// Compared whole with what FormCreate shows, so the wording here has to follow the program's
// exactly.
const std::string kMissing = "\"lakes.lst\" must placed in the same folder";
const std::string kBadFile = "\"lakes.lst\" something wrong in this file or it in usage";
const std::string kTooMany = "\"lakes.lst\" holds more than 100 lakes: only the first 100 are listed";

// One run of FormCreate with what it left behind. The members are filled in this order by the
// braces in load().
struct Loaded {
  WorkingData data;
  Environment environment;
  FakeWindow window;
};

// Runs FormCreate, as the window does, on a "lakes.lst" of the given bytes.
std::unique_ptr<Loaded> load(const std::string& bytes) {
  auto folder = std::make_shared<MemoryFolder>();
  folder->files["lakes.lst"] = bytes;
  // Built on the heap and handed out by unique_ptr; a `const auto run` in a test still allows
  // changes to the data and window it points to.
  auto run = std::make_unique<Loaded>(Loaded{{}, environment_with(folder), {}});
  run_guarded(run->window, [&] { FormCreate(run->data, run->environment, run->window); });
  return run;
}

TEST(FormCreate, ListsOneItemPerLine) {
  // A CR ends a line, with or without an LF, but an LF alone is part of the name. An end of line
  // at the very end adds no item, while an empty file still gives one empty name. Names are cut to
  // 90 characters and keep their spaces, and byte 0x1A ends the file. That byte's literal is split
  // from "B" because B is a hexadecimal digit and would join the escape.
  const std::vector<std::pair<std::string, Names>> cases = {
      {"", {""}},
      {"A\r\nB", {"A", "B"}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\nB\r\n\r\n", {"A", "B", ""}},
      {"A\rB\rC\r", {"A", "B", "C"}},
      {"A\nB\n", {"A\nB\n"}},
      {std::string(95, 'n') + "\r\nB", {std::string(90, 'n'), "B"}},
      {"A\x1a" "B\r\n", {"A"}},
      {"A\r\n\x1a" "B\r\n", {"A"}},
      {"  Lake Alder \r\n\tB", {"  Lake Alder ", "\tB"}},
  };
  for (const auto& [bytes, names] : cases) {
    SCOPED_TRACE(bytes);
    const auto run = load(bytes);
    EXPECT_EQ(run->window.items, names);
    // Names are stored from slot 1, so item i of the list is name i + 1.
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(run->data.LakeNames[i + 1], names[i]);
    // The slot behind the last name and slot 0 stay empty; the second is what a missing selection
    // relies on.
    EXPECT_EQ(run->data.LakeNames[names.size() + 1], "");
    EXPECT_EQ(run->data.LakeNames[0], "");
    EXPECT_TRUE(run->window.messages.empty());
    EXPECT_TRUE(run->window.error_reports.empty());
  }
}

TEST(FormCreate, AMissingFileGivesItsMessageAndAnEmptyList) {
  WorkingData data;
  const Environment environment = environment_with(std::make_shared<MemoryFolder>());
  FakeWindow window;
  // Called without run_guarded, so an error that escaped FormCreate would fail the test.
  FormCreate(data, environment, window);
  EXPECT_EQ(window.messages, Names{kMissing});
  EXPECT_EQ(window.message_kinds, std::vector<MessageKind>{MessageKind::kStop});
  EXPECT_TRUE(window.items.empty());
}

TEST(FormCreate, AnyOpeningFailureGivesTheSameMessage) {
  for (const int code : {kFileAccessDenied, kTooManyOpenFiles, kInvalidFilename}) {
    auto folder = std::make_shared<MemoryFolder>();
    // Makes the opening itself fail with this code; the message is the same as for a missing file.
    folder->failures["lakes.lst"] = code;
    WorkingData data;
    const Environment environment = environment_with(folder);
    FakeWindow window;
    FormCreate(data, environment, window);
    EXPECT_EQ(window.messages, Names{kMissing});
  }
}

TEST(FormCreate, AReadFailureKeepsTheNamesReadBefore) {
  auto folder = std::make_shared<MemoryFolder>();
  folder->failing["lakes.lst"] = "A\r\nB\r\nC\r\nD\r\nE";  // line 5 fails
  WorkingData data;
  const Environment environment = environment_with(folder);
  FakeWindow window;
  run_guarded(window, [&] { FormCreate(data, environment, window); });
  // The fifth line was cut short by the failure, so "E" is neither listed nor stored.
  EXPECT_EQ(window.items, (Names{"A", "B", "C", "D"}));
  EXPECT_EQ(data.LakeNames[4], "D");
  EXPECT_EQ(data.LakeNames[5], "");
  EXPECT_EQ(window.messages, Names{kBadFile});
  // FormCreate turns the read failure into its own message, so nothing is left for run_guarded to
  // report.
  EXPECT_TRUE(window.error_reports.empty());
}

TEST(FormCreate, AListThatRefusesAnItemEndsThroughTheErrorReport) {
  auto folder = std::make_shared<MemoryFolder>();
  folder->files["lakes.lst"] = "A\r\nB\r\nC\r\n";
  WorkingData data;
  const Environment environment = environment_with(folder);
  FakeWindow window;
  // The list takes one item and refuses the second.
  window.refuse_items_after = 1;
  run_guarded(window, [&] { FormCreate(data, environment, window); });
  EXPECT_EQ(window.items, Names{"A"});
  EXPECT_EQ(data.LakeNames[2], "B");  // stored before the list refused it
  // Unlike a read failure, this one is not turned into a message: it leaves FormCreate and
  // run_guarded reports it.
  EXPECT_EQ(window.error_reports, Names{"Unable to insert a line."});
}

TEST(FormCreate, KeepsTheFirst100Names) {
  std::string bytes;
  for (int i = 1; i <= 100; ++i) bytes += "Lake " + std::to_string(i) + "\r\n";
  const auto exactly = load(bytes);
  EXPECT_EQ(exactly->window.items.size(), 100U);
  EXPECT_TRUE(exactly->window.messages.empty());

  const auto more = load(bytes + "Lake 101\r\nLake 102");
  EXPECT_EQ(more->window.items.size(), 100U);
  EXPECT_EQ(more->data.LakeNames[100], "Lake 100");
  EXPECT_EQ(more->window.messages, Names{kTooMany});
  // A notice and not a stop, unlike the message for a missing file.
  EXPECT_EQ(more->window.message_kinds, std::vector<MessageKind>{MessageKind::kNotice}) << "FormCreate goes on";
  EXPECT_TRUE(more->window.error_reports.empty());

  // An empty 101st line is a line too.
  const auto empty_line = load(bytes + "\r\n");
  EXPECT_EQ(empty_line->window.messages, Names{kTooMany});
}

TEST(ComboBox1Change, ShowsAndRecordsTheChosenLake) {
  const auto run = load("Alder\r\nBirch\r\n Cold Spring \r\n");
  WorkingData& data = run->data;
  FakeWindow& window = run->window;

  // Item 2 is the third name. Its leading and trailing spaces have to reach both the label and the
  // report name.
  window.item_index = 2;
  ComboBox1Change(data, window);
  EXPECT_EQ(data.SelectedLake, 3);
  EXPECT_EQ(window.captions[Caption::Panel6], "");
  EXPECT_TRUE(window.label5_visible);
  EXPECT_EQ(window.captions[Caption::Label5], " Cold Spring ");
  EXPECT_EQ(data.ReportLakeName, " Cold Spring ");

  // A second choice replaces the lake, the label and the report name of the first.
  window.item_index = 0;
  ComboBox1Change(data, window);
  EXPECT_EQ(data.SelectedLake, 1);
  EXPECT_EQ(window.captions[Caption::Label5], "Alder");
  EXPECT_EQ(data.ReportLakeName, "Alder");
}

TEST(ComboBox1Change, WithNoItemSelectedTheNameIsEmpty) {
  const auto run = load("Alder\r\n");
  // Alder is chosen first, so the empty name checked below is a change and not just the starting
  // state.
  run->window.item_index = 0;
  ComboBox1Change(run->data, run->window);
  run->window.item_index = -1;  // the user typed over the text
  ComboBox1Change(run->data, run->window);
  // Index -1 plus one gives 0, and name slot 0 is empty. The label stays visible but shows
  // nothing.
  EXPECT_EQ(run->data.SelectedLake, 0);
  EXPECT_TRUE(run->window.label5_visible);
  EXPECT_EQ(run->window.captions[Caption::Label5], "");
  EXPECT_EQ(run->data.ReportLakeName, "");
}

}  // namespace
}  // namespace lakereport
