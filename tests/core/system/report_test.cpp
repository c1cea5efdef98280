// The report: its fields, lines and whole text, and WriteReport writing it
// to the file the save dialog gives.
#include "core/system/report.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/system/lakereport.h"
#include "core/text/textfile.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"

namespace lakereport {
namespace {

using testing::kOld;
using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A value as "lake.dat" would store it.
Real48 stored(const std::string& token) {
  // EXPECT is used because ASSERT cannot stand in a function that returns a value. A token that
  // does not parse or does not fit marks the test as failed, names the token, and still hands a
  // Real48 back.
  long double value = 0;
  EXPECT_TRUE(parse_real_token(token, value)) << token;
  Real48 r;
  EXPECT_TRUE(Real48::from_extended(value, r)) << token;
  return r;
}

// Volume comes before area, as in the report line. Both are strings, so swapping them still
// compiles. They are passed as text so that they go through the same parser and Real48 rounding as
// the tokens of the real-field tests.
Row row(std::int32_t level, const std::string& volume, const std::string& area) {
  return Row{level, stored(volume), stored(area)};
}

// The last line gets its line end too, so an expected report closes with "\r\n" and not with bare
// text.
std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Working data whose RowTable holds `rows` as rows 1 to 20.
WorkingData table_of(const std::vector<Row>& rows, std::string name = "Lake", bool note = false) {
  WorkingData data;
  // Slot 0 is a filler, which makes the table index equal the row number: rows[0] lands in
  // RowTable[1]. Without it every row would be read one place off.
  data.RowTable.assign(1, Row{});
  data.RowTable.insert(data.RowTable.end(), rows.begin(), rows.end());
  // The count leaves out slot 0, so 20 rows give a table of 21 entries and a RowCount of 20.
  data.RowCount = static_cast<std::int32_t>(rows.size());
  data.ReportLakeName = std::move(name);
  data.RepeatNote = note;
  return data;
}

struct IntegerCase {
  std::int64_t value;
  std::size_t width;
  std::string text;
};

// The width is a minimum and a minus sign takes one of its places: -42 just fills three
// characters, while 1000 in three is written whole, not cut.
TEST(IntegerField, FillsAndWidens) {
  const std::vector<IntegerCase> cases = {
      {1, 3, "  1"},
      {20, 3, " 20"},
      {123, 10, "       123"},
      {0, 10, "         0"},
      {-5, 3, " -5"},
      {-42, 3, "-42"},
      {1000, 3, "1000"},                        // too wide: written whole
      {1234567890, 10, "1234567890"},           // ten digits fill the field
      {INT32_MIN, 10, "-2147483648"},
      {INT32_MAX, 10, "2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(integer_field(c.value, c.width), c.text);
  }
}

struct RealCase {
  const char* token;  // as read from "lake.dat"
  std::size_t width;
  const char* text;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// failing case. Without it the struct would be shown as raw bytes.
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.token << " in " << c.width; }

// The fixture holds nothing of its own. It ties the RealCase parameter to the one test body that
// both instantiations below run.
class RealFieldTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealFieldTest, WritesTheStoredValue) {
  const RealCase& c = GetParam();
  // The expected text belongs to the Real48 value, not to the token. With 40 significant bits,
  // neighbours above 2^40 lie 2 apart, so 1234567890123 is stored as 1234567890124. Above 2^43
  // they lie 16 apart, so 12345678901234.5 becomes 12345678901232.
  EXPECT_EQ(real_field(stored(c.token), c.width), c.text);
}

// These values all lie below 2^120 in size, where two decimals are written however long the number
// gets. A nonzero value keeps its sign even when it rounds to zero, so -0.004 gives -0.00, while a
// stored zero has no sign to show.
INSTANTIATE_TEST_SUITE_P(
    FixedNotation, RealFieldTest,
    ::testing::Values(
        RealCase{"4567.891", 16, "         4567.89"},
        RealCase{"0.005", 14, "          0.01"},  // stored just above 0.005
        RealCase{"0.015", 14, "          0.02"},
        RealCase{"0", 14, "          0.00"},
        RealCase{"-0", 16, "            0.00"},  // a stored zero is never negative
        RealCase{"1e-38", 14, "          0.00"},
        RealCase{"-12.3", 16, "          -12.30"},
        RealCase{"-0.004", 14, "         -0.00"},
        // half away from zero on the decimal digits, not on the binary value
        RealCase{"0.125", 16, "            0.13"},
        RealCase{"-0.125", 16, "           -0.13"},
        RealCase{"0.375", 14, "          0.38"},
        RealCase{"2.675", 16, "            2.67"},  // stored just below
        RealCase{"0.995", 14, "          0.99"},    // stored just below
        RealCase{"9.996", 16, "           10.00"},  // the carry adds a digit
        RealCase{"-9.996", 14, "        -10.00"},
        RealCase{"99999.999", 8, "100000.00"},
        // 13 integer digits fill 16 characters; 14 widen the field to 17
        RealCase{"1234567890123", 16, "1234567890124.00"},
        RealCase{"12345678901234.5", 16, "12345678901232.00"},
        RealCase{"4567.891", 3, "4567.89"},
        // 18 significant digits are exact, further digits are written as 0
        RealCase{"144115188075855872", 16, "144115188075855872.00"},      // 2^57
        RealCase{"1152921504606846976", 16, "1152921504606846980.00"},    // 2^60
        RealCase{"18446744073709551616", 16, "18446744073709551600.00"},  // 2^64
        // the largest value below 2^120, 2^120 - 2^80: still fixed, 37 digits
        RealCase{"1329227995783706947084192431105638400", 16, "1329227995783706950000000000000000000.00"},
        RealCase{"-1329227995783706947084192431105638400", 14, "-1329227995783706950000000000000000000.00"}));

// From 2^120 on, the exponent form is used. The sign place, the point and the six characters of
// "E+0036" take 8 places, so the width less 8 gives the significant digits: 16 leaves 8, 14 leaves
// 6 and 20 leaves 12. The result is held between 2 and 18 digits. Width 9 therefore still writes 2
// digits and grows to 10 characters, and width 30 writes 18 digits behind leading blanks.
INSTANTIATE_TEST_SUITE_P(
    ExponentForm, RealFieldTest,
    ::testing::Values(
        RealCase{"1.5e36", 16, " 1.5000000E+0036"},
        RealCase{"1.5e36", 14, " 1.50000E+0036"},
        RealCase{"-1.5e36", 16, "-1.5000000E+0036"},
        RealCase{"-1.5e36", 14, "-1.50000E+0036"},
        RealCase{"1329227995784915872903807060280344576", 16, " 1.3292280E+0036"},  // 2^120
        RealCase{"1329227995784915872903807060280344576", 14, " 1.32923E+0036"},
        RealCase{"9.99999999e37", 16, " 1.0000000E+0038"},  // rounding carries into the exponent
        RealCase{"1.5e36", 9, " 1.5E+0036"},                // never fewer than 2 digits
        RealCase{"1.5e36", 20, " 1.50000000000E+0036"},
        RealCase{"1.5e36", 30, "     1.50000000000055428E+0036"}));  // never more than 18

TEST(RealField, LargestValueInExponentForm) {
  // The bytes are given directly to reach the ends of the range exactly, without depending on the
  // token parser. The first byte is the exponent; the top bit of the last byte is the sign, clear
  // here and set in the value below.
  const Real48 largest = Real48::from_bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});  // 2^127 - 2^87
  EXPECT_EQ(real_field(largest, 16), " 1.7014118E+0038");
  const Real48 smallest = Real48::from_bytes({0x01, 0, 0, 0, 0, 0x80});  // -2^-128
  EXPECT_EQ(real_field(smallest, 14), "         -0.00");
}

// The number, level, volume and area take 3, 10, 16 and 14 characters with no separator between
// them, so a line whose values all fit is 43 characters long. The blanks seen between columns are
// only padding.
TEST(DataLine, WorkedExample) {
  EXPECT_EQ(data_line(1, row(123, "4567.891", "0.005")), "  1       123         4567.89          0.01");
}

// A field that overflows is not cut and does not borrow from its neighbour's padding. The later
// fields keep their own widths and start further right, so columns may touch and the line may
// grow.
TEST(DataLine, WideValuesMoveTheRestRight) {
  struct Case {
    int number;
    Row r;
    std::string text;
  };
  const std::vector<Case> cases = {
      {7, row(-5, "-12.3", "-0.004"), "  7        -5          -12.30         -0.00"},
      // 13 integer digits touch the level, a ten-digit level touches the number
      {20, row(1234567890, "1234567890123", "1"), " 2012345678901234567890124.00          1.00"},
      // 14 integer digits: the volume takes 17 characters, the line 44
      {2, row(0, "12345678901234.5", "0.125"), "  2         012345678901232.00          0.13"},
      {1, row(3, "1.5e36", "1.5e36"), "  1         3 1.5000000E+0036 1.50000E+0036"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(data_line(c.number, c.r), c.text);
  }
}

TEST(ReportText, FallingBlockIsWrittenFromRowTwentyUp) {
  std::vector<Row> rows;
  for (int i = 1; i <= 20; ++i) {
    // Levels fall from 130 in row 1 to 35 in row 20. Row 1 being higher than row 2 turns the block
    // round, so row 20 is written first. The numbers in the first column count the lines written,
    // not the table rows.
    const int level = 135 - 5 * i;
    char area[16];
    std::snprintf(area, sizeof area, "%.1f", level / 2.0);
    // The areas end in .0 or .5 and the volumes in .25, all exact in binary, so rounding cannot
    // hide a row that landed in the wrong place.
    rows.push_back(row(level, std::to_string(10 * level) + ".25", area));
  }
  EXPECT_EQ(report_text(table_of(rows, "Lake Baikal")),
            crlf_lines({
                "name of reservoire  Lake Baikal",
                "num  level(m) volume(mln.m^3) area (Th.m^2)  ",
                "  1        35          350.25         17.50",
                "  2        40          400.25         20.00",
                "  3        45          450.25         22.50",
                "  4        50          500.25         25.00",
                "  5        55          550.25         27.50",
                "  6        60          600.25         30.00",
                "  7        65          650.25         32.50",
                "  8        70          700.25         35.00",
                "  9        75          750.25         37.50",
                " 10        80          800.25         40.00",
                " 11        85          850.25         42.50",
                " 12        90          900.25         45.00",
                " 13        95          950.25         47.50",
                " 14       100         1000.25         50.00",
                " 15       105         1050.25         52.50",
                " 16       110         1100.25         55.00",
                " 17       115         1150.25         57.50",
                " 18       120         1200.25         60.00",
                " 19       125         1250.25         62.50",
                " 20       130         1300.25         65.00",
            }));
}

TEST(ReportText, RisingBlockIsWrittenInTableOrder) {
  std::vector<Row> rows;
  for (int i = 1; i <= 20; ++i) {
    char volume[32];
    char area[32];
    // Formatting to three decimals first gives a clean token: the third volume is stored from
    // "370.368" and not from a product carrying binary noise. The odd rows have areas ending in 5
    // at the third decimal, such as 0.015, and here each is written rounded up.
    std::snprintf(volume, sizeof volume, "%.3f", i * 123.456);
    std::snprintf(area, sizeof area, "%.3f", i * 0.005);
    rows.push_back(row(i * i - 1, volume, area));
  }
  const std::string report = report_text(table_of(rows, "Ozero Ladozhskoye"));
  EXPECT_EQ(report, crlf_lines({
                        "name of reservoire  Ozero Ladozhskoye",
                        "num  level(m) volume(mln.m^3) area (Th.m^2)  ",
                        "  1         0          123.46          0.01",
                        "  2         3          246.91          0.01",
                        "  3         8          370.37          0.02",
                        "  4        15          493.82          0.02",
                        "  5        24          617.28          0.03",
                        "  6        35          740.74          0.03",
                        "  7        48          864.19          0.04",
                        "  8        63          987.65          0.04",
                        "  9        80         1111.10          0.05",
                        " 10        99         1234.56          0.05",
                        " 11       120         1358.02          0.06",
                        " 12       143         1481.47          0.06",
                        " 13       168         1604.93          0.07",
                        " 14       195         1728.38          0.07",
                        " 15       224         1851.84          0.08",
                        " 16       255         1975.30          0.08",
                        " 17       288         2098.75          0.09",
                        " 18       323         2222.21          0.09",
                        " 19       360         2345.66          0.10",
                        " 20       399         2469.12          0.10",
                    }));
  // The fixed part is 969 bytes: 22 for the title start with its line end, 47 for the column
  // header with its own, and 20 lines of 43 + 2. The lake name adds 17. This holds only while
  // every data line keeps to 43 characters.
  EXPECT_EQ(report.size(), 969U + 17U);
}

TEST(ReportText, PaddedTableCarriesTheNote) {
  std::vector<Row> rows = {row(10, "1.5", "0.25"), row(20, "2.5", "0.5")};
  // Rows 3 to 20 become copies of one row, the shape a padded short block has.
  rows.resize(20, row(30, "3.75", "-0.004"));
  std::vector<std::string> expected = {
      "name of reservoire  Onega if in the end You see the same digits this mean only repeating of last "
      "observation ",
      "num  level(m) volume(mln.m^3) area (Th.m^2)  ",
      "  1        10            1.50          0.25",
      "  2        20            2.50          0.50",
  };
  for (int n = 3; n <= 20; ++n) expected.push_back(integer_field(n, 3) + "        30            3.75         -0.00");
  const std::string report = report_text(table_of(rows, "Onega", true));
  EXPECT_EQ(report, crlf_lines(expected));
  // On top of the fixed 969 bytes come 5 for "Onega" and 84 for the note, which counts its leading
  // and trailing blank. The note extends the title line and adds no line of its own.
  EXPECT_EQ(report.size(), 969U + 5U + 84U);
}

TEST(ReportText, TitleHoldsTheNameByteForByte) {
  // All twenty rows are equal, yet the cases with `note` false expect no note: the flag decides,
  // not a search for repeated rows.
  const std::vector<Row> rows(20, row(1, "1", "1"));
  struct Case {
    std::string name;
    bool note;
    std::string title;
  };
  // The last name holds a zero byte, so its length, 6, and that of its title, 20 + 6 = 26, are
  // given explicitly. A plain literal would end at the zero byte and lose the rest.
  const std::vector<Case> cases = {
      {"", false, "name of reservoire  "},
      {"", true, "name of reservoire   if in the end You see the same digits this mean only repeating of last "
                 "observation "},
      {" Sevan ", false, "name of reservoire   Sevan "},
      {std::string("a\0b\xFF\n\x1A", 6), false, std::string("name of reservoire  a\0b\xFF\n\x1A", 26)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string report = report_text(table_of(rows, c.name, c.note));
    // The two extra characters take in the line end, which shows that nothing follows the name or
    // the note on the title line.
    EXPECT_EQ(report.substr(0, c.title.size() + 2), c.title + "\r\n");
    EXPECT_EQ(report.size(), 969U + c.name.size() + (c.note ? 84U : 0U));
  }
}

TEST(ReportText, OnlyRowsOneAndTwoChooseTheOrder) {
  struct Case {
    const char* what;
    std::int32_t first, second;
    bool reversed;
  };
  // Row 1 must be strictly higher than row 2 to reverse the order; equal levels keep it. The pair
  // -1 and 1 tells signed from unsigned comparison, as -1 read unsigned would be the larger.
  const std::vector<Case> cases = {
      {"equal levels", 50, 50, false},
      {"row 1 lower", 7, 8, false},
      {"row 1 higher", 8, 7, true},
      {"signed comparison", -1, 1, false},
      {"signed comparison, reversed", 1, -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows 3 to 20 first rise and then fall, whatever rows 1 and 2 do.
    std::vector<Row> rows = {row(c.first, "1", "1"), row(c.second, "2", "2")};
    // Levels run 103 to 110 for rows 3 to 10, then 189 down to 180 for rows 11 to 20, so a choice
    // based on later rows would go wrong in some case. The volume equals the row number, which
    // keeps the rows distinct.
    for (int i = 3; i <= 20; ++i) rows.push_back(row(i <= 10 ? 100 + i : 200 - i, std::to_string(i), "0"));
    std::string expected = std::string(kTitleStart) + "Lake\r\n" + std::string(kColumnHeader) + "\r\n";
    for (int n = 1; n <= 20; ++n) {
      const int r = c.reversed ? 21 - n : n;
      expected += data_line(n, rows[static_cast<std::size_t>(r - 1)]) + "\r\n";
    }
    EXPECT_EQ(report_text(table_of(rows)), expected);
  }
}

// An empty dialog answer stands for Cancel. It is tried both on the first use and after a report
// was written, since an earlier file name could otherwise be used again.
TEST(WriteReport, CancelWritesNothing) {
  TempDir dir;
  WorkingData data = table_of(std::vector<Row>(20, row(1, "1", "1")));
  testing::FakeWindow window;
  const Environment environment;
  window.dialog_answers = {std::nullopt};
  WriteReport(data, environment, window);  // first use
  EXPECT_TRUE(names_in(dir.path()).empty());

  window.dialog_answers = {dir / "out.txt", std::nullopt};
  WriteReport(data, environment, window);
  // The finished report is replaced with other text, so a cancelled call that still wrote to the
  // earlier file would change it and be noticed.
  write_file(dir / "out.txt", kOld);
  WriteReport(data, environment, window);  // after an earlier report
  EXPECT_EQ(read_file(dir / "out.txt"), kOld);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(window.dialogs_shown, 3);
  // Cancelling is no error: neither a message nor an error report may appear.
  EXPECT_TRUE(window.messages.empty());
  EXPECT_TRUE(window.error_reports.empty());
}

TEST(WriteReport, WritesTheReportToTheChosenFile) {
  TempDir dir;
  std::vector<Row> rows = {row(123, "4567.891", "0.005")};
  // Row 2 has level 130, above the 123 of row 1, so the table order is kept and row 1 becomes the
  // first data line checked below.
  rows.resize(20, row(130, "1", "2"));
  WorkingData data = table_of(rows, "Issyk-Kul", true);
  testing::FakeWindow window;
  const Environment environment;
  window.dialog_answers = {dir / "out.txt"};
  WriteReport(data, environment, window);
  const std::string written = read_file(dir / "out.txt");
  EXPECT_EQ(written, report_text(data));
  // The comparison with report_text alone would pass if both were wrong in the same way, so the
  // title and one whole line, with the line ends around it, are also checked against fixed text.
  EXPECT_EQ(written.substr(0, 29), "name of reservoire  Issyk-Kul");
  EXPECT_NE(written.find("\r\n  1       123         4567.89          0.01\r\n"), std::string::npos);
  EXPECT_TRUE(window.error_reports.empty());
}

TEST(WriteReport, OpeningFailureIsShownByTheErrorReport) {
  TempDir dir;
  WorkingData data = table_of(std::vector<Row>(20, row(1, "1", "1")));
  testing::FakeWindow window;
  const Environment environment;
  const std::string path = dir / "missing/out.txt";
  window.dialog_answers = {path};
  // The call runs inside run_guarded, as the test is about what the user gets to see: one error
  // report in the window, not an exception ending the test.
  run_guarded(window, [&] { WriteReport(data, environment, window); });
  // ASSERT stops the test here if the count is wrong, because the lines below index the first
  // entry.
  ASSERT_EQ(window.error_reports.size(), 1U);
  EXPECT_EQ(window.error_reports[0],
            "cannot write \"" + path + "\": the folder \"" + (dir / "missing").string() + "\" does not exist.");
  EXPECT_EQ(window.error_places[0].file, path);
  // The missing folder must not be created on the way to the failure.
  EXPECT_TRUE(names_in(dir.path()).empty());
}

}  // namespace
}  // namespace lakereport
