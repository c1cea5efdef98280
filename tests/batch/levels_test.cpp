// lakereport-batch --at and --table: the volume and area at levels between
// the rows of a block, against values worked out by hand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using lakereport::testing::BatchResult;
using lakereport::testing::read_file;
using lakereport::testing::run_batch_on;
using lakereport::testing::write_file;

// Asks the batch program for the volume and area at given levels and compares what it writes with
// numbers worked out by hand. The fixture writes four lakes: lake 1 serves the runs that succeed,
// while the others hold blocks that have to be refused. The tests keep two kinds of failure apart
// by exit status: 1 where the data cannot answer for a level, 2 where the command line does not
// read.
class Levels : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lake 1 falls from 30 to 10 m in three rows whose values are exact in
    // binary; lake 2's levels turn back on line 9; lake 3 repeats one; lake
    // 4 has its end row alone.
    fs::create_directory(dir_ / "data");
    write_file(dir_ / "data" / "lakes.lst", "Falling\r\nTurning\r\nFlat\r\nEmpty\r\n");
    write_file(dir_ / "data" / "lake.dat",
               "**** Falling\r\n30 3 300\r\n20 1 100\r\n10 0.5 50\r\n-1 0 0\r\n"
               "**** Turning\r\n10 1 1\r\n12 2 2\r\n11 3 3\r\n-1 0 0\r\n"
               "**** Flat\r\n10 1 1\r\n10 2 2\r\n-1 0 0\r\n"
               "**** Empty\r\n-1 5 6\r\n");
  }
  BatchResult batch(std::vector<std::string> args) { return run_batch_on(dir_ / "data", std::move(args), dir_.path()); }
  lakereport::testing::TempDir dir_;
};

TEST_F(Levels, ExactRowsBetweenRowsAndBothEnds) {
  // Between two rows the values go in proportion to the level: 12.5 is 0.25 of the way from 10 to
  // 20, so its volume is 0.5 + 0.25 * 0.5 = 0.625 and its area 50 + 0.25 * 50 = 62.5.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"20", "20,1,100\n"},        // a row's own level: its values
      {"25", "25,2,200\n"},        // halfway between 30 and 20
      {"12.5", "12.5,0.625,62.5\n"},  // a quarter of the way from 10 to 20
      {"30", "30,3,300\n"},        // the ends
      {"10", "10,0.5,50\n"},
      {"10,30,25", "10,0.5,50\n30,3,300\n25,2,200\n"},  // in the order asked
  };
  for (const auto& [at, rows] : cases) {
    SCOPED_TRACE(at);
    const BatchResult r = batch({"--lake", "1", "--at", at, "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "level,volume,area\n" + rows);
  }
  EXPECT_EQ(batch({"-l", "Falling", "--table", "10:30:5", "--format", "csv"}).out,
            "level,volume,area\n10,0.5,50\n15,0.75,75\n20,1,100\n25,2,200\n30,3,300\n");
  // With FROM above TO the table counts down by the same positive step, and both ends still belong
  // to it.
  EXPECT_EQ(batch({"-l", "1", "--table", "30:10:10", "--format", "csv"}).out,
            "level,volume,area\n30,3,300\n20,1,100\n10,0.5,50\n");
}

TEST_F(Levels, TextInTheReportsStyleAndJsonParsed) {
  const BatchResult text = batch({"--lake", "1", "--at", "12.5,30"});
  EXPECT_EQ(text.status, 0) << text.err;
  // The text has two decimals and CRLF line ends. 0.625 is an exact tie and shows as 0.63, rounded
  // up, where printf's %.2f would give the even 0.62.
  EXPECT_EQ(text.out,
            "name of reservoire  Falling  (interpolated between the rows of its block)\r\n"
            "  level(m) volume(mln.m^3) area (Th.m^2)  \r\n"
            "     12.50            0.63         62.50\r\n"
            "     30.00            3.00        300.00\r\n");
  const BatchResult json = batch({"--lake", "1", "--at", "12.5", "--format", "json"});
  const nlohmann::json table = nlohmann::json::parse(json.out);
  EXPECT_EQ(table["lake"], 1);
  EXPECT_EQ(table["name"], "Falling");
  EXPECT_EQ(table["interpolated"], true);
  ASSERT_EQ(table["rows"].size(), 1U);
  EXPECT_EQ(table["rows"][0]["level"].get<double>(), 12.5);
  EXPECT_EQ(table["rows"][0]["volume"].get<double>(), 0.625);
  EXPECT_EQ(table["rows"][0]["area"].get<double>(), 62.5);
}

TEST_F(Levels, ALevelOutsideTheBlockOrABlockOutOfOrderIsRefusedAndNothingIsWritten) {
  const fs::path out = dir_ / "levels.csv";
  // The file exists beforehand, so a refusal that came after the output was emptied would show as
  // lost content. In the first case level 20 is inside the block and 9.99 is not, and still no row
  // is written.
  write_file(out, "kept\n");
  const std::string range = "lakereport-batch: lake 1 \"Falling\": level ";
  const std::string runs = " is outside its block, whose levels run from 10 to 30\n";
  const std::string dat = (dir_ / "data" / "lake.dat").string();
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-l", "1", "--at", "20,9.99"}, range + "9.99" + runs},
      {{"-l", "1", "--at", "30.5"}, range + "30.5" + runs},
      {{"-l", "1", "--table", "0:30:10"}, range + "0" + runs},
      {{"-l", "2", "--at", "11"}, dat + ":9: level 11 does not continue the rising levels: 12 comes before it\n"},
      {{"-l", "3", "--at", "10"}, dat + ":13: level 10 equals the level before it\n"},
      {{"-l", "4", "--at", "0"},
       "lakereport-batch: lake 4 \"Empty\": level 0 is outside its block, which holds no data rows\n"},
  };
  // args is a copy, since the cases are const and --out is added to each. args[3] is the level or
  // range asked for.
  for (auto [args, err] : cases) {
    SCOPED_TRACE(args[3]);
    args.insert(args.end(), {"--out", out.string()});
    const BatchResult r = batch(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(read_file(out), "kept\n");
  }
}

TEST_F(Levels, LevelsThatDoNotReadAreUsageErrors) {
  // An empty item between two commas is an error and is not skipped. 0:1000:0.0001 would give some
  // 10 million levels, ten times the limit.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-l", "1", "--at", "x"}, "--at: \"x\" is not a level in metres (such as 123.45)"},
      {{"-l", "1", "--at", "10,,20"}, "--at: \"\" is not a level in metres (such as 123.45)"},
      {{"-l", "1", "--table", "10:20"}, "--table: \"10:20\" is not FROM:TO:STEP in metres (such as 120:130:0.5)"},
      {{"-l", "1", "--table", "10:20:0"}, "--table: the step of \"10:20:0\" must be above 0"},
      {{"-l", "1", "--table", "0:1000:0.0001"}, "--table: \"0:1000:0.0001\" gives more than 1000000 levels"},
      {{"-l", "1", "--at", "1", "--table", "1:2:1"}, "--at and --table cannot be given together"},
      {{"-a", "--out-dir", "x", "--at", "1"}, "--at needs --lake"},
      {{"-c", "-l", "1", "--table", "1:2:1"}, "--check and --table cannot be given together"},
  };
  for (const auto& [args, line] : cases) {
    SCOPED_TRACE(line);
    const BatchResult r = batch(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "lakereport-batch: " + line);
  }
}

}  // namespace
