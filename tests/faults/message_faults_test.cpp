// Messages that must not mislead: the CR LF hint only where lines ending in
// LF alone cut the block short, the report file named as the user gave it,
// a closed standard output said so, running out of memory named with the
// lake, and no control character of a path or name reaching the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_window.h"
#include "fault_support.h"
#include "lakereport.h"

namespace lakereport::faults {
namespace {

using lakereport::testing::data_with;
using lakereport::testing::FakeWindow;
using lakereport::testing::MemoryFolder;

TEST(MessageFaults, TheCrLfHintComesOnlyWhenLinesEndingInLfCutTheBlockShort) {
  const std::string no_end_row =
      "the block of lake 2 in \"lake.dat\" ends without an end row (a row whose level is negative)";
  const std::string hint = "; the lines of \"lake.dat\" must end with CR LF";
  const std::string first = "**** 1\r\n5 1 1\r\n-1 0 0\r\n";
  struct Case {
    const char* what;
    std::string dat;
    bool hinted;
  };
  const Case cases[] = {
      {"CR LF everywhere", first + "**** 2\r\n5 1 1\r\n", false},
      {"a LF behind a Ctrl-Z", first + "**** 2\r\n5 1 1\r\n\x1a" "6 1 1\n-1 0 0\n", false},
      {"a LF in free text of an earlier block", "**** 1\r\n-1 0 0\r\nnote\nmore\r\n**** 2\r\n5 1 1\r\n", false},
      {"LFs among the blanks at the end", first + "**** 2\r\n5 1 1\r\n\n\n", false},
      {"the block's lines end in LF", first + "**** 2\n5 1 1\n-1 0 0\n", true},
      {"its last lines end in LF", first + "**** 2\r\n5 1 1\r\n6 1 1\n-1 0 0\n", true},
      {"LF lines before a Ctrl-Z", first + "**** 2\r\n5 1 1\n-1 0 0\n\x1a", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto folder = std::make_shared<MemoryFolder>();
    folder->files["lake.dat"] = c.dat;
    WorkingData data = data_with(folder);
    FakeWindow window;
    window.item_index = 1;
    run_guarded(window, [&] { ReadLakeBlock(data, window); });
    EXPECT_EQ(window.messages, std::vector<std::string>{no_end_row + (c.hinted ? hint : "")});
  }
}

}  // namespace
}  // namespace lakereport::faults
