#include "core/text/line_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/base/text_bytes.h"
#include "core/text/textfile.h"
#include "support/memory_folder.h"
#include "support/rows_read.h"

namespace lakereport {
namespace {

// The line of each byte, whether it begins a line, and the lines that end
// in LF alone, counted byte by byte.
struct Lines {
  std::vector<long> line;
  std::vector<bool> starts;
  std::vector<long> bare;
};

Lines count_lines(const std::string& bytes) {
  const std::size_t n = std::min(bytes.find(kCtrlZ), bytes.size());
  Lines l;
  long line = 1;
  for (std::size_t i = 0; i <= n; ++i) {
    l.line.push_back(line);
    l.starts.push_back(i == 0 || bytes[i - 1] == kCR || (bytes[i - 1] == kLF && i >= 2 && bytes[i - 2] == kCR));
    if (i == n) break;
    if (bytes[i] == kLF && (i == 0 || bytes[i - 1] != kCR) && (l.bare.empty() || l.bare.back() != line))
      l.bare.push_back(line);
    if (bytes[i] == kCR) ++line;
  }
  return l;
}

// The reader's lines, scanned as the bytes are read (as the checker reads)
// or counted when asked (as the create command asks for an error's line),
// in any pieces and in any order of asking.
TEST(LineIndex, KnowsTheLinesOfWhatTheReaderPassedScannedOrCounted) {
  testing::for_each_row_lanes([&](RowLanes lanes) {
    SCOPED_TRACE(testing::lanes_name(lanes));
    std::mt19937 gen(64);
    for (int f = 0; f < 60; ++f) {
      static const char kBytes[] = {'\r', '\n', 'a', ' ', '*'};
      std::string bytes;
      const std::size_t size = gen() % 700;
      for (std::size_t i = 0; i < size; ++i) bytes += kBytes[gen() % 5];
      // A Ctrl-Z ends the file, the bytes behind it (more than 64) unread.
      if (f % 5 == 0) bytes += std::string(1, kCtrlZ) + std::string(100, kLF);
      const Lines expected = count_lines(bytes);
      for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{1000}}) {
        for (const bool scanned : {true, false}) {
          SCOPED_TRACE(::testing::PrintToString(bytes) + " in pieces of " + std::to_string(piece) +
                       (scanned ? ", scanned" : ", counted"));
          TextReader reader;
          reader.open(testing::piecewise_source(bytes, piece), "test.dat");
          if (scanned) reader.scan_lines();
          while (!reader.at_end()) reader.skip_line();
          EXPECT_EQ(reader.at_ctrl_z(), f % 5 == 0);
          const LineIndex& index = reader.lines();
          for (std::size_t i = 0; i < expected.line.size(); ++i) {
            if (scanned) {
              ASSERT_EQ(index.line_at(i), expected.line[i]) << "byte " << i;
              ASSERT_EQ(index.starts_line(i), expected.starts[i]) << "byte " << i;
            } else {
              ASSERT_EQ(index.line_at(i), 0) << "byte " << i;
            }
            const std::size_t at = gen() % expected.line.size();
            ASSERT_EQ(reader.line_at(at), expected.line[at]) << "byte " << at;
          }
          EXPECT_EQ(index.line_at(expected.line.size()), 0);  // behind a Ctrl-Z, not known
          EXPECT_EQ(index.bare_line_feeds(), scanned ? expected.bare : std::vector<long>{});
        }
      }
    }
  });
}

}  // namespace
}  // namespace lakereport
