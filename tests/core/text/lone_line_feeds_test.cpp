/*
 * Lone line feeds, those with no CR directly in front, are looked up through an in-memory folder
 * and the facts found are compared field by field. A table of short texts fixes the meaning of the
 * facts by hand. Random texts are then checked against a plain one-pass reading written here,
 * which shares no scanning code with the function under test. Both comparisons run once for each
 * kind of row lanes, and the random texts also in several piece sizes.
 */
#include "core/text/lone_line_feeds.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/base/text_bytes.h"
#include "support/memory_folder.h"
#include "support/rows_read.h"

namespace lakereport {
namespace {

constexpr std::uint64_t kNone = LoneLineFeed::kNone;

std::vector<LoneLineFeed> lone_in(const std::string& bytes, std::size_t piece = 0) {
  testing::MemoryFolder folder;
  folder.files["f"] = bytes;
  folder.piece = piece;
  return lone_line_feeds(folder, "f");
}

// The facts as a byte-by-byte reading of the whole file finds them.
std::vector<LoneLineFeed> lone_byte_by_byte(const std::string& bytes) {
  std::vector<LoneLineFeed> out;
  LoneLineFeed fact;
  std::uint64_t last_lone = kNone;
  // stars is -1 unless the bytes since a lone LF have all been asterisks; then it counts them.
  int tokens = 0, stars = -1;
  bool in_token = false, after_cr = false;
  long line = 1;
  auto end_line = [&](std::uint64_t at, bool ends_file) {
    if (in_token && tokens == 3) fact.third_token_end = at;
    // A line gives one fact however many lone LFs it holds, and none if it holds none.
    if (last_lone != kNone) fact.line = line, fact.ends_file = ends_file, out.push_back(fact);
    fact = LoneLineFeed{}, last_lone = kNone, tokens = 0, stars = -1, in_token = false;
  };
  std::uint64_t at = 0;
  for (; at < bytes.size() && bytes[at] != kCtrlZ; ++at) {
    const char c = bytes[at];
    const bool lone = c == kLF && !after_cr;
    // Set after lone is worked out, so that it still tells of the byte in front.
    after_cr = c == kCR;
    if (c == kCR) {
      end_line(at, false);
      ++line;
    } else if (is_blank(c)) {
      if (in_token && tokens == 3) fact.third_token_end = at;
      in_token = false;
      stars = lone ? 0 : -1;
      if (lone) last_lone = at;
    } else {
      // Overwritten at each non-blank byte, this ends as the last lone LF with something behind
      // it: in "a\nb\n\r" it stays 1, not 3.
      if (last_lone != kNone) fact.goes_on = last_lone;
      if (stars >= 0) stars = c == '*' ? stars + 1 : -1;
      if (stars == 4) fact.hides_marker = true;
      tokens += in_token ? 0 : 1;
      in_token = true;
    }
  }
  // The last line has no CR to close it; at is the size of the text or the place of the Ctrl-Z.
  end_line(at, true);
  return out;
}

void expect_same(const std::vector<LoneLineFeed>& a, const std::vector<LoneLineFeed>& b) {
  // A failed size check returns from this helper, so the loop can't index past the shorter list.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].line, b[i].line);
    EXPECT_EQ(a[i].goes_on, b[i].goes_on);
    EXPECT_EQ(a[i].third_token_end, b[i].third_token_end);
    EXPECT_EQ(a[i].hides_marker, b[i].hides_marker);
    EXPECT_EQ(a[i].ends_file, b[i].ends_file);
  }
}

TEST(LoneLineFeeds, TellWhatTheBytesBehindEachLfAloneHide) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<LoneLineFeed> expected;
  };
  const std::vector<Case> cases = {
      {"CR LF line ends", "A\r\nB\r\n", {}},
      {"a row's numbers behind a LF alone", "1 2\n3 x\r\n", {{1, 3, 5, false, false}}},
      {"a marker behind a LF alone", "a\n****\r\n", {{1, 1, kNone, true, false}}},
      {"a LF alone at the end of the file", "x\r\ny\n", {{2, kNone, kNone, false, true}}},
      {"a LF alone first", "\n\r\n", {{1, kNone, kNone, false, false}}},
      {"behind a Ctrl-Z nothing counts", std::string("a\r\nb\x1a\nc\n"), {}},
      {"a Ctrl-Z ends the last line", std::string("a\nb\x1a\r\n"), {{1, 1, kNone, false, true}}},
  };
  testing::for_each_row_lanes([&](RowLanes lanes) {
    SCOPED_TRACE(testing::lanes_name(lanes));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      expect_same(lone_in(c.bytes), c.expected);
    }
  });
}

TEST(LoneLineFeeds, FindTheSameAsAReadingByteByByteInAnyPieces) {
  // Lines of every length, across the 64 bytes classified at once and the
  // pieces the file arrives in.
  testing::for_each_row_lanes([&](RowLanes lanes) {
    SCOPED_TRACE(testing::lanes_name(lanes));
    std::mt19937 gen(41);
    for (int f = 0; f < 200; ++f) {
      static const char kBytes[] = {'\r', '\n', 'a', ' ', '*', '\n', '\r'};
      std::string bytes;
      const std::size_t size = gen() % (f < 100 ? 300 : 3000);
      for (std::size_t i = 0; i < size; ++i) bytes += kBytes[gen() % (f % 3 == 0 ? 5 : 7)];
      // The added 1 lets the Ctrl-Z land behind the last byte and keeps the divisor above zero for
      // an empty text.
      if (f % 7 == 0) bytes.insert(gen() % (bytes.size() + 1), 1, kCtrlZ);
      const std::vector<LoneLineFeed> expected = lone_byte_by_byte(bytes);
      for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{100}}) {
        SCOPED_TRACE(::testing::PrintToString(bytes) + " in pieces of " + std::to_string(piece));
        expect_same(lone_in(bytes, piece), expected);
      }
    }
  });
}

TEST(LoneLineFeeds, AFileThatCannotBeReadHasNone) {
  testing::MemoryFolder folder;
  // These bytes hold a lone LF, so an empty list can't come from their content.
  folder.failing["f"] = "a\nb\r\n";
  EXPECT_TRUE(lone_line_feeds(folder, "f").empty());
  EXPECT_TRUE(lone_line_feeds(folder, "missing").empty());
}

}  // namespace
}  // namespace lakereport
