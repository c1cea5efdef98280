// Long blocks: read in memory that does not grow with them, their survivors
// read again from the file that stays open, and a file that changes before
// they are read again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/block/block_rows.h"
#include "core/system/lakereport.h"
#include "support/fake_window.h"

namespace lakereport {
namespace {

using testing::FakeWindow;

// Bytes that the test may change while the file is open.
class SharedBytesSource : public ByteSource {
 public:
  explicit SharedBytesSource(std::shared_ptr<std::string> bytes) : bytes_(std::move(bytes)) {}
  long read_at(char* dst, std::size_t n, std::uint64_t offset) override {
    if (offset >= bytes_->size()) return 0;
    const std::size_t take = std::min(n, bytes_->size() - static_cast<std::size_t>(offset));
    std::copy_n(bytes_->data() + offset, take, dst);
    return static_cast<long>(take);
  }

 private:
  std::shared_ptr<std::string> bytes_;
};

class SharedBytesFolder : public DataFolder {
 public:
  std::shared_ptr<std::string> dat = std::make_shared<std::string>();
  int open(const std::string& name, std::unique_ptr<ByteSource>& out) const override {
    if (name != "lake.dat") return kFileNotFound;
    out = std::make_unique<SharedBytesSource>(dat);
    return kOk;
  }
};

// A window that runs `change` once the block has been read (Label6 is set).
class ChangingWindow : public FakeWindow {
 public:
  std::function<void()> change;
  void set_caption(Caption control, const std::string& text) override {
    FakeWindow::set_caption(control, text);
    if (control == Caption::Label6 && change) change();
  }
};

struct RowsSeen : RowObserver {
  std::vector<Row> rows;
  void observe(const Row* batch, std::size_t count) override { rows.insert(rows.end(), batch, batch + count); }
};

// A block of `rows` rows, numbered from 1, some spread over two lines or
// followed by remarks, with a short block behind it.
std::string long_block(int rows) {
  std::string dat = "**** Long\r\n";
  for (int i = 1; i <= rows; ++i) {
    const std::string n = std::to_string(i);
    if (i % 1009 == 0)
      dat += n + "\r\n" + n + ".25 7\r\n";
    else if (i % 97 == 0)
      dat += n + " " + n + ".25 7 remark\r\n";
    else
      dat += n + " " + n + ".25 7\r\n";
  }
  return dat + "-1 0 0\r\n**** Next\r\n1 1 1\r\n-1\r\n";
}

TEST(LongBlocks, TheSurvivorsReadAgainAreTheRowsThinningKeeps) {
  // Past the rows the table holds, and past the marks' first doubling of
  // their stride (32,768 marks of 64 rows). Watched, every row is converted
  // and seen; unwatched, the rows past those held are only checked.
  for (const int count : {static_cast<int>(kRowsHeld) + 5, 2'200'000}) {
    auto folder = std::make_shared<SharedBytesFolder>();
    *folder->dat = long_block(count);
    std::vector<Row> every_row;
    for (const std::uint32_t seed : {0U, 86399999U, 4242U}) {
      for (const bool watched : {true, false}) {
        if (!watched && every_row.empty()) continue;
        SCOPED_TRACE(::testing::Message() << count << " rows, seed " << seed << (watched ? ", watched" : ""));
        WorkingData data;
        Environment environment;
        environment.folder = folder;
        environment.seed_clock = [seed] { return seed; };
        RowsSeen seen;
        if (watched) environment.row_observer = &seen;
        FakeWindow window;
        ASSERT_TRUE(ReadLakeBlock(data, environment, window));
        ASSERT_NE(data.kept_block, nullptr);
        EXPECT_EQ(data.RowTable.size(), 1U) << "a long block is not held";
        EXPECT_EQ(data.RowCount, count);
        if (watched) {
          ASSERT_EQ(seen.rows.size(), static_cast<std::size_t>(count));
          every_row = seen.rows;
        }
        FitRowsToTwenty(data, environment, window);

        // The same thinning of the table of every row.
        WorkingData all;
        all.RowTable.assign(1, Row{});
        all.RowTable.insert(all.RowTable.end(), every_row.begin(), every_row.end());
        all.RowCount = count;
        FakeWindow all_window;
        FitRowsToTwenty(all, environment, all_window);
        ASSERT_EQ(data.RowTable, all.RowTable);
        EXPECT_EQ(data.generator_state, all.generator_state);
        EXPECT_EQ(window.captions[Caption::Label7], "20");
      }
    }
  }
}

TEST(LongBlocks, AFileThatChangedBeforeTheSurvivorsAreReadEndsWithAnIoError) {
  const int count = static_cast<int>(kRowsHeld) + 1000;
  const std::string dat = long_block(count);
  // The first and the last row always survive: the places of the rows
  // around them are read again.
  const std::size_t row_1 = dat.find("\r\n") + 2;
  const std::size_t row_30 = dat.find("\r\n30 30.25") + 2;
  const std::size_t last_row = dat.find("\r\n" + std::to_string(count) + " ") + 2;
  struct Change {
    const char* what;
    std::function<void(std::string&)> apply;
  };
  const std::vector<Change> changes = {
      {"it shrinks", [](std::string& s) { s.resize(s.size() / 2); }},
      {"it is emptied", [](std::string& s) { s.clear(); }},
      {"a byte where a row's place was kept", [&](std::string& s) { s[row_1] = '7'; }},
      {"a digit between two kept places", [&](std::string& s) { s[row_30 + 5] = '3'; }},
      {"a row more", [&](std::string& s) { s.insert(row_30, "29 29.5 7\r\n"); }},
      {"a remark added", [&](std::string& s) { s.insert(row_30 + 10, " remark"); }},
      {"the last row", [&](std::string& s) { s[last_row + 2] = '0'; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    auto folder = std::make_shared<SharedBytesFolder>();
    *folder->dat = dat;
    WorkingData data;
    Environment environment;
    environment.folder = folder;
    ChangingWindow window;
    window.change = [&] { change.apply(*folder->dat); };
    window.dialog_answers = {"/nonexistent/report.txt"};
    run_guarded(window, [&] { Button1Click(data, environment, window); });
    EXPECT_EQ(window.error_reports, std::vector<std::string>{"I/O error 5."});
    EXPECT_EQ(window.dialogs_shown, 0) << "no report";
    EXPECT_EQ(data.kept_block, nullptr) << "the file is closed when the command ends";
  }
}

}  // namespace
}  // namespace lakereport
