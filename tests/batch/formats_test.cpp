// lakereport-batch --format csv and json: the report's rows with every value
// exact, read back by a real JSON parser, and the seed said so that the same
// report can be made again.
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
using lakereport::testing::BatchRun;
using lakereport::testing::read_file;
using lakereport::testing::run_batch_on;
using lakereport::testing::run_batch_process;
using lakereport::testing::write_file;

// Runs the batch program on a folder of two lakes and checks its csv and json reports by their
// bytes and their parsed values. The fixture writes that folder anew for each test, and batch()
// starts the program on it. The two formats are held against each other, against a run repeated
// with the seed the first one told, and against the files of --all. The CheckJson tests do without
// the fixture: they rebuild the text findings of --check from its JSON and parse a finding about a
// Latin-1 token.
class Formats : public ::testing::Test {
 protected:
  void SetUp() override {
    // A pond of three rows (padded), whose values the text report rounds
    // away, and a lake of 25 rows (thinned at random) with a Latin-1 name.
    fs::create_directory(dir_ / "data");
    write_file(dir_ / "data" / "lakes.lst", "Pond\r\nCaf\xe9\r\n");
    // The rows stand from the highest level to the lowest, and the row of level -1 ends the block.
    // The last data row, level 10, is the one the report repeats to fill its 20 rows.
    std::string dat = "**** Pond\r\n12 10.773 0.004\r\n11 0.5 0.125\r\n10 0.004 1000\r\n-1 0 0\r\n**** Cafe\r\n";
    // Row i is level 100 + i, volume i.5 and area 3i, so the first is 101, 1.5 and 3. With 25 rows
    // for a report of 20, the seed decides which ones are left out.
    for (int i = 1; i <= 25; ++i) dat += std::to_string(100 + i) + " " + std::to_string(i) + ".5 " + std::to_string(3 * i) + "\r\n";
    write_file(dir_ / "data" / "lake.dat", dat + "-1 0 0\r\n");
  }
  BatchResult batch(std::vector<std::string> args) { return run_batch_on(dir_ / "data", std::move(args), dir_.path()); }
  lakereport::testing::TempDir dir_;
};

TEST_F(Formats, CsvHoldsTheReportsRowsExactlyWithLineFeeds) {
  std::string expected = "level,volume,area\n";
  // The report has 20 rows and the block 3, so 17 copies of the last row join the one read: 18
  // lines of level 10. They come first because the report's levels rise.
  for (int i = 0; i < 18; ++i) expected += "10,0.004,1000\n";
  expected += "11,0.5,0.125\n12,10.773,0.004\n";
  const BatchResult r = batch({"--lake", "1", "--seed", "1", "--format", "csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected);
}

TEST_F(Formats, JsonIsParsedAndHoldsTheSameValuesAsTheCsv) {
  for (const char* lake : {"1", "2"}) {
    SCOPED_TRACE(lake);
    // Both runs take seed 7; without it lake 2 could be thinned differently in each, and the rows
    // would not match.
    const BatchResult json = batch({"--lake", lake, "--seed", "7", "--format", "json"});
    const BatchResult csv = batch({"--lake", lake, "--seed", "7", "--format", "csv"});
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(json.out.back(), '\n');
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["lake"], std::stoi(lake));
    EXPECT_EQ(report["seed"], 7);
    EXPECT_EQ(report["name"], std::string(lake) == "1" ? "Pond" : "Caf\xc3\xa9");
    EXPECT_EQ(report["rows_read"], std::string(lake) == "1" ? 3 : 25);
    EXPECT_EQ(report["last_row_repeated"], std::string(lake) == "1");
    ASSERT_EQ(report["rows"].size(), 20U);
    std::string lines = "level,volume,area\n";
    for (const auto& row : report["rows"]) {
      // The parser dumps a whole double as 1000.0 where the CSV has 1000, so a trailing .0 is cut.
      // The level is dumped as it is: it has to be an integer in the JSON too.
      const auto number = [](const nlohmann::json& value) {
        // The CSV's text of the same double: the shortest that reads back.
        return value.dump().ends_with(".0") ? value.dump().substr(0, value.dump().size() - 2) : value.dump();
      };
      lines += row["level"].dump() + "," + number(row["volume"]) + "," + number(row["area"]) + "\n";
    }
    EXPECT_EQ(lines, csv.out);
  }
}

TEST_F(Formats, TheSeedThatTheClockGaveMakesTheSameReportAgain) {
  for (const char* format : {"text", "csv"}) {
    SCOPED_TRACE(format);
    const BatchResult first = batch({"--lake", "2", "--format", format});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(first.err.rfind("lakereport-batch: seed ", 0), 0U) << first.err;
    // The text before the seed has 23 characters, and the line feed after it makes 24 that do not
    // belong to the seed.
    const std::string seed = first.err.substr(23, first.err.size() - 24);
    const BatchResult again = batch({"--lake", "2", "--format", format, "--seed", seed});
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(batch({"--lake", "2", "--format", format, "--quiet"}).err, "");
  }
  // JSON holds the seed in the report itself, so nothing is said of it on standard error.
  const BatchResult json = batch({"--lake", "2", "--format", "json"});
  EXPECT_EQ(json.err, "");
  const auto seed = nlohmann::json::parse(json.out)["seed"].get<std::uint32_t>();
  EXPECT_EQ(batch({"--lake", "2", "--format", "json", "--seed", std::to_string(seed)}).out, json.out);
}

TEST_F(Formats, AllWritesAFileOfTheFormatForEachLake) {
  const fs::path out = dir_ / "out";
  const BatchResult csv = batch({"--all", "--out-dir", out.string(), "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::string first = "lakereport-batch: lake 1 \"Pond\": seed ";
  EXPECT_EQ(csv.err.rfind(first, 0), 0U) << csv.err;
  EXPECT_NE(csv.err.find("\nlakereport-batch: lake 2 \"Caf\xc3\xa9\": seed "), std::string::npos) << csv.err;
  // The --all run took its seed from the clock, yet it can be compared with a run of seed 1: lake
  // 1 has fewer than 20 rows, so none is picked at random.
  EXPECT_EQ(read_file(out / "lake-001.csv"), batch({"--lake", "1", "--seed", "1", "--format", "csv"}).out);
  const BatchResult json = batch({"--all", "--out-dir", out.string(), "--format", "json", "--seed", "3"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.err, "lakereport-batch: 2 reports written to " + out.string() + "\n");
  EXPECT_EQ(nlohmann::json::parse(read_file(out / "lake-002.json"))["name"], "Caf\xc3\xa9");
  EXPECT_FALSE(fs::exists(out / "lake-001.txt"));
}

TEST_F(Formats, AnUnknownFormatOrOneWithCheckIsAUsageError) {
  const BatchResult xml = batch({"--lake", "1", "--format", "xml"});
  EXPECT_EQ(xml.status, 2);
  EXPECT_EQ(xml.err.substr(0, xml.err.find('\n')), "lakereport-batch: --format: \"xml\" is not a format: text, csv or json");
  const BatchResult check = batch({"--check", "--format", "csv"});
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.err.substr(0, check.err.find('\n')),
            "lakereport-batch: --check writes its findings as text or json, not csv");
}

}  // namespace

namespace {

// --check --format json: the same findings as the text, as JSON Lines.
TEST(CheckJson, EveryFindingAnObjectThenTheSummary) {
  const std::string dir = std::string(LAKEREPORT_FIXTURES) + "/check-kinds";
  lakereport::testing::TempDir scratch;
  const BatchResult text = run_batch_process(BatchRun({"--dir", dir, "--check"}), scratch.path());
  const BatchResult json = run_batch_process(BatchRun({"--dir", dir, "--check", "--format", "json"}), scratch.path());
  EXPECT_EQ(json.status, text.status);
  EXPECT_EQ(json.status, 1);
  std::vector<nlohmann::json> objects;
  // Each line is parsed by itself. The position moves past its line feed and equals the size after
  // the last one, which ends the loop; output without a final line feed fails the assertion.
  for (std::size_t at = 0; at < json.out.size();) {
    const std::size_t end = json.out.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "every line ends in LF";
    objects.push_back(nlohmann::json::parse(json.out.substr(at, end - at)));
    at = end + 1;
  }
  ASSERT_GE(objects.size(), 2U);
  // Each finding says what its text line says.
  std::string lines;
  for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
    const nlohmann::json& finding = objects[i];
    ASSERT_EQ(finding.size(), 4U) << finding.dump();
    lines += finding["file"].get<std::string>();
    // A line of 0 marks a finding that belongs to no single line; its text names the file alone
    // before the severity.
    if (finding["line"].get<long>() > 0) lines += ":" + std::to_string(finding["line"].get<long>());
    lines += ": " + finding["severity"].get<std::string>() + ": " + finding["message"].get<std::string>() + "\n";
  }
  const nlohmann::json& summary = objects.back();
  const std::string counted = std::to_string(summary["errors"].get<long>()) + " errors, " +
                              std::to_string(summary["warnings"].get<long>()) + " warnings in " +
                              std::to_string(summary["lakes"].get<long>()) + " lakes\n";
  // The rebuilt text is compared as a whole, so the order of the findings has to agree as well.
  EXPECT_EQ(lines + counted, text.out);
}

}  // namespace

namespace {

// A token of Latin-1 bytes in a finding is written as the window shows it:
// the JSON stays valid UTF-8.
TEST(CheckJson, BytesOfTheFilesAreWrittenAsText) {
  lakereport::testing::TempDir scratch;
  write_file(scratch / "lakes.lst", "A\r\n");
  write_file(scratch / "lake.dat", "****\r\n10 1\xe9 1\r\n-1 0 0\r\n");
  const BatchResult json =
      run_batch_process(BatchRun({"--dir", scratch.path().string(), "--check", "--format", "json"}), scratch.path());
  EXPECT_EQ(json.status, 1);
  // Parsing is part of the check: the parser throws on a string that is not valid UTF-8, as one
  // with the bare e9 byte would be.
  const nlohmann::json finding = nlohmann::json::parse(json.out.substr(0, json.out.find('\n')));
  EXPECT_EQ(finding["severity"], "error");
  EXPECT_EQ(finding["line"], 2);
  EXPECT_NE(finding["message"].get<std::string>().find("\"1\xc3\xa9\""), std::string::npos) << finding.dump();
}

}  // namespace
