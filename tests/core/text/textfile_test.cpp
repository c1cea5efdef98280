// The text reader: lines cut at CR alone, the end of the file, numbers read
// token by token or a row at once, markers, and read failures.
#include "core/text/textfile.h"

#include "core/rows/fast_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/decimal_tokens.h"
#include "support/memory_folder.h"
#include "support/rows_read.h"

namespace lakereport {
namespace {

using testing::failing_source;
using testing::tokens_near_rounding_points;

TextReader reader_of(std::string bytes) {
  TextReader r;
  r.open(memory_source(std::move(bytes)), "test.dat");
  return r;
}

std::vector<std::string> all_lines(std::string bytes, std::size_t max_len = 90) {
  TextReader r;
  r.open(memory_source(std::move(bytes)), "test.dat");
  std::vector<std::string> lines;
  do {
    lines.push_back(r.read_line(max_len));
  } while (!r.at_end());
  EXPECT_EQ(r.take_result(), kOk);
  return lines;
}

using Lines = std::vector<std::string>;

struct LineCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

TEST(LineReading, SplitsAtCarriageReturnsOnly) {
  const std::vector<LineCase> cases = {
      {"empty file is one empty line", "", {""}},
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"no final line end", "A\r\nB", {"A", "B"}},
      {"empty line at the end", "A\r\nB\r\n\r\n", {"A", "B", ""}},
      {"lone CR ends a line", "A\rB\rC", {"A", "B", "C"}},
      {"LF alone is an ordinary byte", "A\nB\nC\n", {"A\nB\nC\n"}},
      {"LF after CR LF belongs to the next line", "A\r\n\nB", {"A", "\nB"}},
      {"CR CR LF is an empty line", "A\r\r\nB", {"A", "", "B"}},
      {"Ctrl-Z ends the file", "A\r\nB\x1a" "C\r\nD", {"A", "B"}},
      {"Ctrl-Z after a line end", "A\r\n\x1a" "B", {"A"}},
      {"Ctrl-Z at the start", "\x1a" "A", {""}},
      {"blanks are kept", "  A \r\n\tB\t", {"  A ", "\tB\t"}},
      {"NUL bytes are ordinary", std::string("A\0B\r\n", 5), {std::string("A\0B", 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(all_lines(c.bytes), c.lines);
  }
}

TEST(LineReading, KeepsAtMostNBytesAndSkipsTheRest) {
  const std::string long_line(95, 'x');
  EXPECT_EQ(all_lines(long_line + "\r\nnext\r\n"), (Lines{std::string(90, 'x'), "next"}));
  EXPECT_EQ(all_lines("****name\r\n***\r\n", 4), (Lines{"****", "***"}));
}

TEST(LineReading, ALineLongerThanTheBufferIsCutAndSkipped) {
  const std::string huge(3'000'000, 'y');
  EXPECT_EQ(all_lines("a\r\n" + huge + "\r\nb"), (Lines{"a", std::string(90, 'y'), "b"}));
}

TEST(LineReading, CountsLines) {
  TextReader r = reader_of("a\r\nb\rc\nd\r\n");
  EXPECT_EQ(r.line(), 1);
  r.read_line(90);
  EXPECT_EQ(r.line(), 2);
  r.read_line(90);
  EXPECT_EQ(r.line(), 3);
  EXPECT_EQ(r.read_line(90), "c\nd");
  EXPECT_EQ(r.line(), 4);
  EXPECT_TRUE(r.at_end());
}

TEST(EndOfFile, TestSkipsNothing) {
  TextReader r = reader_of("A\r\n\r\n");
  EXPECT_FALSE(r.at_end());
  EXPECT_FALSE(r.at_end());  // asking twice moves nothing
  EXPECT_EQ(r.read_line(90), "A");
  EXPECT_FALSE(r.at_end());
  EXPECT_EQ(r.read_line(90), "");
  EXPECT_TRUE(r.at_end());
  EXPECT_EQ(r.read_line(90), "");  // reading at the end is no error
  EXPECT_EQ(r.take_result(), kOk);
}

TEST(EndOfFile, AReadFailureSetsTheResultCode) {
  TextReader r;
  r.open(failing_source(""), "x");
  EXPECT_TRUE(r.at_end());
  const int code = r.take_result();
  EXPECT_EQ(error_text(code), "I/O error 5");  // EIO, not "File access denied"
  EXPECT_EQ(r.take_result(), kOk);  // asking clears it
}

TEST(NumberReading, SkipsBlanksAndLineEndsBetweenNumbers) {
  TextReader r = reader_of(" \t100\r\n\r\n  5.5\x01\x1f 7.25 remark\r\nnext");
  EXPECT_EQ(r.read_integer(), 100);
  EXPECT_EQ(r.read_real().to_extended(), 5.5L);
  EXPECT_EQ(r.read_real().to_extended(), 7.25L);
  EXPECT_EQ(r.line(), 3);
  r.skip_line();
  EXPECT_EQ(r.read_line(90), "next");
  EXPECT_EQ(r.take_result(), kOk);
}

TEST(NumberReading, AtTheEndOfTheFileANumberIsZeroAndNoError) {
  TextReader r = reader_of("  -1 \r\n ");
  EXPECT_EQ(r.read_integer(), -1);
  EXPECT_TRUE(r.read_real().is_zero());
  EXPECT_EQ(r.read_integer(), 0);
  EXPECT_EQ(r.take_result(), kOk);
}

TEST(NumberReading, ABadTokenRecordsCode106AndReadingGoesOn) {
  TextReader r = reader_of("1\r\n12.5 3 4\r\n");
  EXPECT_EQ(r.read_integer(), 1);
  EXPECT_EQ(r.read_integer(), 0);
  EXPECT_EQ(r.read_real().to_extended(), 3.0L);  // the next item is read
  try {
    r.check();
    FAIL() << "check raised nothing";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kInvalidNumericInput);
    EXPECT_STREQ(e.what(), "Invalid numeric input");
    EXPECT_EQ(e.place().file, "test.dat");
    EXPECT_EQ(e.place().line, 2);
  }
  EXPECT_NO_THROW(r.check());  // raising cleared it
}

TEST(NumberReading, TokensAreCutAt32And64Bytes) {
  // 33 digits: the first 32 are the token (out of range), the 33rd the next one.
  TextReader r = reader_of(std::string(32, '0') + "7 ");
  EXPECT_EQ(r.read_integer(), 0);
  EXPECT_EQ(r.take_result(), kOk);  // 32 zeros are a valid 0
  EXPECT_EQ(r.read_integer(), 7);
  TextReader s = reader_of("1." + std::string(62, '0') + "25");  // 66 bytes
  EXPECT_EQ(s.read_real().to_extended(), 1.0L);
  EXPECT_EQ(s.read_real().to_extended(), 25.0L);
  EXPECT_EQ(s.take_result(), kOk);
}

TEST(NumberReading, ARealOf2To127OrMoreRaisesOverflowAtOnce) {
  TextReader r = reader_of("\r\n 2e38 1");
  try {
    r.read_real();
    FAIL() << "no overflow raised";
  } catch (const RaisedError& e) {
    EXPECT_STREQ(e.what(), "Floating point overflow");
    EXPECT_EQ(e.place().line, 2);
  }
}

TEST(NumberReading, TokensAcrossBufferBoundaries) {
  // Tokens placed so that some straddle every refill of the reader.
  std::string bytes;
  std::vector<std::int32_t> expected;
  std::mt19937 gen(7);
  while (bytes.size() < 700'000) {
    const auto v = static_cast<std::int32_t>(gen() % 2000000) - 1000000;
    expected.push_back(v);
    bytes += std::to_string(v);
    bytes += (gen() % 3 == 0) ? "\r\n" : " ";
  }
  TextReader r = reader_of(bytes);
  for (const auto v : expected) ASSERT_EQ(r.read_integer(), v);
  EXPECT_TRUE(r.skip_blanks());
  EXPECT_EQ(r.take_result(), kOk);
}

// Reads `bytes` with the fast row path asked first in front of every row
// (and with rows passed before that), and step by step alone: all must
// agree on every value, where each row begins, every error and its place,
// the last line and the result code -- read whole and as delivered in short
// pieces, and asked for many rows, for a few more than the rows read by
// their shape at a time, or for one.
void expect_rows_read_alike(const std::string& bytes) {
  using testing::RowPath;
  const testing::RowsRead steps = testing::read_every_row(memory_source(bytes), RowPath::kSteps);
  const std::tuple<std::size_t, std::size_t, RowPath> ways[] = {
      {0, 256, RowPath::kUsual}, {997, 256, RowPath::kUsual},  {0, 33, RowPath::kUsual},
      {997, 1, RowPath::kUsual}, {0, 256, RowPath::kPassing}, {997, 33, RowPath::kPassing},
      {0, 1, RowPath::kPassing}};
  testing::for_each_row_lanes([&](RowLanes lanes) {
    for (const auto& [piece, batch, path] : ways) {
      SCOPED_TRACE(::testing::Message() << testing::lanes_name(lanes) << " lanes, piece " << piece << ", batch "
                                        << batch << (path == RowPath::kPassing ? ", rows passed first" : ""));
      std::unique_ptr<ByteSource> source = piece == 0 ? memory_source(bytes) : testing::piecewise_source(bytes, piece);
      const testing::RowsRead fast = testing::read_every_row(std::move(source), path, batch);
      ASSERT_EQ(fast.rows.size(), steps.rows.size());
      for (std::size_t i = 0; i < steps.rows.size(); ++i) {
        ASSERT_EQ(fast.rows[i], steps.rows[i]) << "row " << i;
        ASSERT_EQ(fast.starts[i], steps.starts[i]) << "row " << i;
      }
      ASSERT_EQ(fast.errors.size(), steps.errors.size());
      for (std::size_t i = 0; i < steps.errors.size(); ++i) ASSERT_EQ(fast.errors[i], steps.errors[i]) << "error " << i;
      EXPECT_EQ(fast.line, steps.line);
      EXPECT_EQ(fast.result, steps.result);
    }
  });
}

// Rows of one shape are read by it many at a time: a row of another
// spelling, an end row, a blank line or a row whose real is read the exact
// way, wherever it falls in such a run, ends it at that row.
TEST(NumberReading, ARunOfRowsReadByTheirShapeEndsAtAnOddRow) {
  for (const char* odd : {"7 1.5e3 2\r\n", "-1 0 0\r\n", "\r\n", "8 4567.891 1234.50\r", "9 0.1 99999999.9\r\n"}) {
    for (const int at : {0, 31, 32, 33, 69}) {
      SCOPED_TRACE(::testing::Message() << "\"" << odd << "\" at row " << at);
      std::string bytes;
      for (int i = 0; i < 70; ++i) {
        if (i == at) bytes += odd;
        bytes += std::to_string(30000 - i) + " " + std::to_string(4567 + i) + ".891 -" + std::to_string(i) + ".50\r\n";
      }
      expect_rows_read_alike(bytes);
    }
  }
}

TEST(NumberReading, ReadingARowAtOnceMatchesReadingItStepByStep) {
  // Rows in many spellings, good and bad, across buffer refills: read_row
  // must give what the three number reads and the line skip give. (The
  // block_reader fuzz target goes on from rows like these, fuzz/make-corpus.)
  const std::vector<std::string> levels = {"0", "123", "-1", "+7", "2147483647", "-2147483648", "2147483648",
                                           "-2147483649", "00000000000123", "$FF", "12.5", "1e3", "x", "-", ""};
  const std::vector<std::string> reals = {"0",        "4567.891", "-12.3", "0.005", "1.5e3", "1.5E-3", ".5",   "5.",
                                          ".",        "E5",       "-0",    "1e38",  "2e38",  "1,5",    "1e",   "--1",
                                          "12345678901234567890.5", "0.000000000000000000001", "9.996", "1e-39",
                                          "+3",       "1.2.3",    "7e0004", "7e00005", "abc"};
  const std::vector<std::string> gaps = {" ", "  ", "\t", "\r\n", "\r\n\r\n", "\x01", std::string(300, ' ')};
  const std::vector<std::string> tails = {"", " remark 1 2", "\t# note", std::string(600, 'r')};
  std::mt19937 gen(99);
  auto pick = [&](const std::vector<std::string>& v) { return v[gen() % v.size()]; };
  std::string bytes;
  for (int i = 0; i < 4000; ++i) {
    bytes += pick(levels) + pick(gaps) + pick(reals) + pick(gaps) + pick(reals) + pick(tails);
    bytes += (gen() % 5 == 0) ? "\r" : "\r\n";
  }
  expect_rows_read_alike(bytes);
}


TEST(NumberReading, RowsOfPointedNumbersOfEveryLengthMatchReadingThemStepByStep) {
  // Whole and fraction parts of 0 to 12 digits each, so that the point
  // falls on every byte of the first eight and the digits run on beyond
  // them; some with a sign, an exponent or a remark behind.
  std::mt19937 gen(5);
  auto digits = [&](int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>('0' + gen() % 10);
    return d;
  };
  auto pointed = [&] {
    std::string token = (gen() % 5 == 0) ? "-" : (gen() % 9 == 0) ? "+" : "";
    token += digits(static_cast<int>(gen() % 13)) + "." + digits(static_cast<int>(gen() % 13));
    if (gen() % 7 == 0) token.append("e").append(std::to_string(static_cast<int>(gen() % 9) - 4));
    return token;
  };
  std::string bytes;
  for (int i = 0; i < 60000; ++i) {
    bytes += std::to_string(gen() % 100000) + " " + pointed() + ((gen() % 3 == 0) ? "\t" : " ") + pointed();
    if (gen() % 6 == 0) bytes += " remark";
    bytes += (gen() % 9 == 0) ? "\r" : "\r\n";
  }
  expect_rows_read_alike(bytes);
}

TEST(NumberReading, RowsOfNumbersNearRoundingPointsMatchReadingThemStepByStep) {
  // Long tokens, and tokens of the common shape (up to 8 digits on either
  // side of the point), where a conversion in double arithmetic must give
  // way to the exact one.
  // Those of 15 and 16 digits lie within a few units of the 53rd bit of
  // such a point, where a product in double arithmetic may fall on its
  // other side.
  for (const auto& [min_digits, max_digits, max_k] : {std::tuple{1, 19, 19}, std::tuple{1, 16, 8}, std::tuple{15, 16, 8}}) {
    SCOPED_TRACE(::testing::Message() << min_digits << " to " << max_digits << " digits");
    const std::vector<std::string> tokens = tokens_near_rounding_points(11, 60000, max_digits, max_k, min_digits);
    std::string bytes;
    for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
      bytes += std::to_string(i) + " " + tokens[i] + " " + tokens[i + 1] + "\r\n";
    }
    expect_rows_read_alike(bytes);
  }
}

TEST(NumberReading, RowsOfEveryShapeMatchReadingThemStepByStep) {
  // Every kind of row the fast path tells apart by the places of its
  // blanks, points, signs and CR: levels of 0 to 10 digits, reals of 0 to
  // 10 digits on either side of a point or without one, signs, blanks of
  // one to three bytes, remarks, and line ends in and beyond the first 32
  // bytes of a row; now and then a byte that spoils a token. (The
  // block_reader fuzz target goes on from rows like these, fuzz/make-corpus.)
  std::mt19937 gen(17);
  auto below = [&](unsigned n) { return static_cast<unsigned>(gen() % n); };
  auto digits = [&](unsigned n) {
    std::string d;
    for (unsigned i = 0; i < n; ++i) d += static_cast<char>('0' + below(10));
    return d;
  };
  auto sign = [&] {
    const unsigned s = below(8);
    return std::string(s == 0 ? "-" : s == 1 ? "+" : "");
  };
  auto real = [&] {
    std::string token = sign() + digits(below(11));
    if (below(4) != 0) token += "." + digits(below(11));
    return token;
  };
  auto gap = [&] { return std::string(1 + below(3), " \t"[below(2)]); };
  auto spoil = [&](std::string token) {
    // Now and then a byte of another kind, or one of those beside the digits.
    if (!token.empty() && below(50) == 0) token[below(static_cast<unsigned>(token.size()))] = "x.-,e/:"[below(7)];
    return token;
  };
  std::string bytes;
  for (int i = 0; i < 8000; ++i) {
    // Now and then an end row, which the fast path leaves.
    const std::string level = (below(500) == 0 ? "-" : below(8) == 0 ? "+" : "") + digits(below(11));
    bytes += spoil(level) + gap() + spoil(real()) + gap() + spoil(real());
    const unsigned tail = below(6);
    if (tail == 0) bytes += " remark";
    if (tail == 1) bytes += std::string(below(40), ' ');
    bytes += below(7) == 0 ? "\r" : "\r\n";
  }
  testing::for_each_row_lanes([&](RowLanes lanes) {
    SCOPED_TRACE(testing::lanes_name(lanes));
    const testing::RowsRead fast = testing::read_every_row(memory_source(bytes), testing::RowPath::kPassing);
    EXPECT_GT(fast.read_fast, fast.rows.size() / 2) << "most rows take the fast path";
    // Rows of at most 32 bytes and 8 digits a number are passed by their shape.
    if (lanes != RowLanes::kNone) {
      EXPECT_GT(fast.read_passed, fast.rows.size() / 20) << "many rows are passed";
    }
  });
  expect_rows_read_alike(bytes);
}

TEST(NumberReading, RowsOfOneShapeWithAByteChangedMatchReadingThemStepByStep) {
  // Rows of one shape, which are passed by the ranges of their bytes, each
  // behind rows of its shape with one byte changed: at every place of the
  // row, its CR and LF included, to every kind of byte that a row's places
  // tell apart and to those beside them.
  const char* const kinds[] = {"12 4567.891 1234.50\r\n", "7 -3.5 0.25\r\n", "1234567 12345678.1 -0.01\r\n",
                               "5 6 7\r\n", "30000 4567.891 1234.50  \r\n"};
  const char changed[] = {' ', '\t', '\0', '\n', '\r', '.', '-', '+', '/', ':', '0', '9', 'x', '!', '\x1F', '\x7F', '\xFF'};
  std::string bytes;
  for (const std::string kind : kinds) {
    for (std::size_t at = 0; at < kind.size(); ++at) {
      for (const char c : changed) {
        bytes += kind + kind;
        std::string row = kind;
        row[at] = c;
        bytes += row;
      }
    }
  }
  expect_rows_read_alike(bytes);
}

// The marker search against the plain definition: read lines of at most 4
// bytes until one is "****".
struct MarkerHit {
  bool found;
  long line;
};
std::vector<MarkerHit> markers_by_lines(const std::string& bytes) {
  std::vector<MarkerHit> hits;
  TextReader r = reader_of(bytes);
  while (!r.at_end()) {
    if (r.read_line(4) == "****") hits.push_back({true, r.line()});
  }
  return hits;
}
std::vector<MarkerHit> markers_by_search(const std::string& bytes) {
  std::vector<MarkerHit> hits;
  TextReader r = reader_of(bytes);
  while (r.skip_to_marker()) hits.push_back({true, r.line()});
  EXPECT_EQ(r.take_result(), kOk);
  return hits;
}

TEST(NumberReading, RowsOfEverySpellingArePassedAndMatchReadingThemStepByStep) {
  // The spellings of survey tables: fixed-width columns padded with
  // blanks, tabs and changing decimals, exponent form, each number on a
  // line of its own, rows of one width, magnitudes that change from row to
  // row; rows that
  // cross the 64 bytes classified at once, and now and then a bad token,
  // an end row or a row too long for them. Clean rows of each are passed
  // (not left to the step-by-step reading), with every kind of lanes.
  std::mt19937 gen(23);
  auto below = [&](unsigned n) { return static_cast<unsigned>(gen() % n); };
  auto digits = [&](unsigned n) {
    std::string d;
    for (unsigned i = 0; i < n; ++i) d += static_cast<char>('0' + below(10));
    return d;
  };
  auto row_of = [&](int spelling, int level) -> std::string {
    const std::string whole = std::to_string(1 + below(90000));
    switch (spelling) {
      case 0: return std::string(4 + below(3), ' ') + std::to_string(level) + std::string(9, ' ') + whole + ".891" +
                     std::string(7, ' ') + digits(4) + ".50" + std::string(below(12), ' ') + "\r\n";
      case 1: return std::to_string(level) + "\t" + whole + "." + digits(1 + below(5)) + "\t" + digits(3) + "." +
                     digits(1 + below(5)) + "\r\n";
      case 2: return std::to_string(level) + " " + digits(1) + "." + digits(6) + "E" + "+-"[below(2)] + "0" + digits(1) + " " +
                     digits(1) + "." + digits(6) + "e+0" + digits(1) + "\r\n";
      case 3: return std::to_string(level) + "\r\n" + whole + "." + digits(3) + "\r\n" + digits(4) + ".5\r\n";
      case 4: return std::to_string(level) + " 4567." + digits(3) + " -12" + digits(2) + ".5e-0" + digits(1) + "\r\n";
      default: return std::to_string(level) + " " + digits(1 + below(9)) + (below(5) != 0 ? "." + digits(below(5)) : "") +
                      " " + digits(1 + below(9)) + "." + digits(below(5)) + "\r\n";
    }
  };
  const char* const odd[] = {"12,5", "1e99", "x", "-", "2147483648", "$FF", "1.2.3", "7e00005"};
  for (int spelling = 0; spelling < 6; ++spelling) {
    SCOPED_TRACE(::testing::Message() << "spelling " << spelling);
    std::string clean, spoiled;
    for (int i = 0; i < 3000; ++i) {
      const std::string row = row_of(spelling, 30000 - i);
      clean += row;
      if (below(40) == 0) {
        std::string bad = row;
        const std::size_t at = bad.find_first_of("0123456789", below(static_cast<unsigned>(bad.size())));
        if (at != std::string::npos) bad.replace(at, 1, odd[below(8)]);
        spoiled += bad;
      } else {
        // (Now and then also a line end of a CR alone, or a LF alone.)
        std::string odd_end = row;
        odd_end.erase(odd_end.size() - (below(2) == 0 ? 1 : 2), 1);
        spoiled += below(300) == 0   ? "-1 0 0\r\n"
                   : below(300) == 0 ? std::string(70, ' ') + row
                   : below(200) == 0 ? odd_end
                                     : row;
      }
    }
    testing::for_each_row_lanes([&](RowLanes lanes) {
      SCOPED_TRACE(testing::lanes_name(lanes));
      const testing::RowsRead fast = testing::read_every_row(memory_source(clean), testing::RowPath::kPassing);
      EXPECT_EQ(fast.read_passed, fast.rows.size()) << "every clean row is passed";
    });
    expect_rows_read_alike(clean);
    expect_rows_read_alike(spoiled);
  }
}

TEST(NumberReading, RowsOfPlainTokensPassedManyAtOnceMatchReadingThemStepByStep) {
  // Rows of plain decimal tokens are passed 64 bytes at a time, the rows
  // of those 64 bytes checked at once and what a row crossing into the
  // next needs carried over. Each case here lies behind clean rows, moved
  // by 0 to 63 blanks in front, so that it meets the end of the 64 bytes at
  // every place: tokens at their length limits and one beyond, runs of 9
  // and 10 digits, points too many (next to each other or apart), alone, in
  // front or at an end, a fourth token, a point in a level (at once or
  // behind its digits), rows over several lines, blank lines, control
  // bytes, signs and end rows. The cases come one after the other, and each
  // alone (the 64 bytes are counted from where the reading begins).
  const char* const cases[] = {
      "123456789 1.5 2.5\r\n", "1234567890 1.5 2.5\r\n", "9999999999 1 2\r\n", "0000000001 1 2\r\n",
      "1 1234567890123456789 2\r\n", "1 12345678901234567890 2\r\n", "1 123456789.0123456789 2\r\n",
      "1 12345678.1234567891 2\r\n", "1 1.2.3 4\r\n", "1 1.234567.8 9\r\n", "1 . 4\r\n", "1 5. .5\r\n",
      "1 .. 2\r\n", "1 2 3.\r\n", "1 2 .3\r\n", "1 2 3 4\r\n", "1.5 2 3\r\n", "1234567.8 2 3\r\n", ".5 2 3\r\n",
      "1\r\n2\r\n3\r\n", "1 2\r\n\r\n 3\r\n", "\r\n\r\n1 2 3\r\n", "1 2 3\r", "1\t2\x01 3\r\n", "1 2 3 \x7F\r\n",
      "1 2 3\x7F\r\n", "-1 0 0\r\n", "+1 2 3\r\n", "1 -2 3\r\n", "1 2 3e1\r\n",
      "12 34567890123456789012345678901234567890 5\r\n", "1 2\n3\r\n", "1 2 3\n\r\n"};
  const std::string clean = "30000 4567.891 1234.50\r\n29999\t4567.8\t1234.42\r\n29998\r\n4567.7\r\n1234.4\r\n";
  for (unsigned shift = 0; shift < 64; ++shift) {
    SCOPED_TRACE(::testing::Message() << shift << " blanks in front");
    std::string bytes(shift, ' ');
    for (const char* odd : cases) bytes += clean + odd + clean;
    expect_rows_read_alike(bytes);
    for (const char* odd : cases) {
      SCOPED_TRACE(::testing::PrintToString(odd));
      expect_rows_read_alike(std::string(shift, ' ') + clean + odd + clean);
    }
  }
}

TEST(NumberReading, RowsOfPlainTokensReadManyAtOnceHoldTheValuesReadStepByStep) {
  // Rows of plain tokens are placed 64 bytes at a time and their tokens
  // converted after: reals of 1 to 19 digits with the point at every place
  // or none (two of up to 15 bytes at once, longer ones alone), zeros,
  // levels of 1 to 9 digits, and reals within a few units of a point where
  // the 40-bit rounding turns, without signs so that they stay plain.
  std::mt19937 gen(23);
  auto below = [&](unsigned n) { return static_cast<unsigned>(gen() % n); };
  auto digits = [&](unsigned n) {
    std::string d;
    const bool zeros = below(8) == 0;
    for (unsigned i = 0; i < n; ++i) d += zeros ? '0' : static_cast<char>('0' + below(10));
    return d;
  };
  std::vector<std::string> reals;
  for (unsigned n = 1; n <= 19; ++n)
    for (unsigned at = 0; at <= n + 1; ++at) {
      std::string token = digits(n);
      if (at <= n && n < 19) token.insert(at, 1, '.');
      reals.push_back(token);
    }
  for (std::string token : tokens_near_rounding_points(29, 3000, 16, 15)) {
    if (token[0] == '-') token.erase(0, 1);
    reals.push_back(token);
  }
  std::shuffle(reals.begin(), reals.end(), gen);
  const char* const blanks[] = {" ", "\t", "   ", "\r\n"};
  std::string bytes;
  for (std::size_t i = 0; i + 1 < reals.size(); i += 2)
    bytes += digits(1 + below(9)) + blanks[below(4)] + reals[i] + blanks[below(3)] + reals[i + 1] + "\r\n";
  expect_rows_read_alike(bytes);
}

// Rows passed from memory read nothing beyond the end mark's slack, nor
// give other rows, wherever the bytes at hand end: long lines alike (their
// exponents near their ends) and then short lines or empty ones up to the end.
TEST(NumberReading, RowsPassedFromMemoryStayWithinTheBytesAndTheirSlack) {
  const std::string line = "1" + std::string(30, ' ') + "2.5" + std::string(22, ' ') + "3.25e-1\r\n";
  for (const char* tail : {"\r\n", "\r\n\r\n", "\r\nx", "7 8 9\r\n", "\r", ""}) {
    std::string bytes;
    for (int i = 0; i < 6; ++i) bytes += line;
    bytes += tail;
    testing::for_each_row_lanes([&](RowLanes lanes) {
      for (std::size_t size = bytes.size() - std::min<std::size_t>(bytes.size(), 140); size <= bytes.size(); ++size) {
        SCOPED_TRACE(::testing::Message() << testing::lanes_name(lanes) << ", " << size << " bytes of "
                                          << ::testing::PrintToString(bytes));
        // Exactly the bytes, the end mark and the slack behind it.
        std::vector<char> at_hand(size + kFastRowSlack, '\0');
        std::copy_n(bytes.data(), size, at_hand.data());
        at_hand[size] = 'x';
        RowPassing passing;
        const UsualRows passed = pass_usual_rows(at_hand.data(), at_hand.data() + size, 64, passing);
        // The lines whose CR and the byte behind it lie in front of the end.
        const std::size_t whole = std::min<std::size_t>(6, size / line.size()) +
                                  (std::string(tail) == "7 8 9\r\n" && size == bytes.size() ? 1 : 0);
        EXPECT_EQ(passed.count, whole);
      }
    });
  }
}

TEST(MarkerSearch, WhichLinesAreMarkers) {
  const std::vector<std::pair<std::string, std::vector<long>>> cases = {
      {"****\r\n", {2}},
      {"**** Lake Alder\r\n1 2 3\r\n", {2}},
      {"*****\r\n", {2}},
      {" ****\r\n***\r\n\r\n**\r\n*\r\n", {}},
      {"****", {1}},
      {"***", {}},
      {"x\r\n****\r\n", {3}},
      {"x\r****\r", {3}},
      {"x\n****\r\n", {}},         // a LF alone opens no line
      {"x\r\n\n****\r\n", {}},     // the second LF is part of the next line
      {"x\r\r\n****\r\n", {4}},    // CR, then CR LF: an empty line between
      {"a*\r\n*b**\r\n****x*\r\n", {4}},
      {"x\r\n***\x1a*\r\n", {}},  // Ctrl-Z ends the file inside the asterisks
  };
  for (const auto& [bytes, lines] : cases) {
    SCOPED_TRACE(bytes);
    const auto hits = markers_by_search(bytes);
    std::vector<long> got;
    for (const auto& h : hits) got.push_back(h.line);
    EXPECT_EQ(got, lines);
    EXPECT_EQ(hits.size(), markers_by_lines(bytes).size());
  }
}

TEST(MarkerSearch, AgreesWithLineByLineReadingOnRandomBytes) {
  // Random text dense in asterisks and line-end bytes, long enough to cross
  // several buffer refills, with a very long line thrown in.
  const char alphabet[] = {'*', '*', '*', '\r', '\n', 'x', ' ', '1'};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 gen(seed);
    std::string bytes;
    while (bytes.size() < 900'000) {
      if (gen() % 50000 == 0) bytes += std::string(300'000, 'z');
      bytes += alphabet[gen() % sizeof alphabet];
    }
    const auto a = markers_by_search(bytes);
    const auto b = markers_by_lines(bytes);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].line, b[i].line) << "marker " << i;
  }
}

TEST(MarkerSearch, StopsAtACtrlZWhereverItLies) {
  // Blocks over several buffers, a Ctrl-Z put at many places: in a block,
  // in a marker line, right behind one, and far behind the last marker the
  // search finds. The search finds the markers in front of it, and the
  // lines read after a marker found stop at it.
  std::string blocks;
  for (int b = 0; b < 40; ++b) {
    blocks += "**** block " + std::to_string(b) + "\r\n";
    for (int i = 0; i < 400; ++i) blocks += std::to_string(i) + " 1.5 2.5 *\r\n";
    blocks += "-1\r\n";
  }
  std::mt19937 gen(3);
  std::vector<std::size_t> places = {0, 1, 4, blocks.find("\r\n") + 1, blocks.find("\r\n") + 2, blocks.size() - 1};
  for (int i = 0; i < 40; ++i) places.push_back(gen() % blocks.size());
  for (const std::size_t at : places) {
    SCOPED_TRACE(at);
    std::string bytes = blocks;
    bytes.insert(at, 1, '\x1a');
    bytes += "**** after the end\r\n";
    ASSERT_EQ(markers_by_search(bytes).size(), markers_by_lines(bytes).size());
    for (const std::size_t piece : {std::size_t{1000}, std::size_t{1} << 20}) {
      TextReader search;
      search.open(testing::piecewise_source(bytes, piece), "test.dat");
      TextReader lines = reader_of(bytes);
      while (search.skip_to_marker()) {
        while (lines.read_line(4) != "****") {
        }
        for (int k = 0; k < 3; ++k) ASSERT_EQ(search.read_line(90), lines.read_line(90));
      }
      EXPECT_TRUE(search.at_end());
      EXPECT_EQ(search.take_result(), kOk);
    }
  }
}

TEST(MarkerSearch, KeepsReadingAfterTheMarkerLine) {
  TextReader r = reader_of("junk\r\n**** A\r\n10 1.5 2.5\r\n-1\r\n**** B\r\n");
  ASSERT_TRUE(r.skip_to_marker());
  EXPECT_EQ(r.read_integer(), 10);
  r.skip_line();
  ASSERT_TRUE(r.skip_to_marker());
  EXPECT_EQ(r.line(), 6);
  EXPECT_FALSE(r.skip_to_marker());
}

}  // namespace
}  // namespace lakereport
