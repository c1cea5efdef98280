// lakereport turns the observation table of one lake into a 22-line report.
// At start-up FormCreate (lakes.cpp) reads the names file "lakes.lst" into
// LakeNames and ComboBox1; ComboBox1Change records the chosen lake. The
// create command, Button1Click, runs three stages: ReadLakeBlock
// (extract.cpp) finds the lake's block in the database "lake.dat" and loads
// its rows into RowTable, FitRowsToTwenty (thinning.h) thins or pads them to
// exactly twenty rows, and WriteReport (report.h) asks for the output file
// and writes the fixed-width report. The handlers keep the system's state in
// WorkingData, reach the window through Window (window.h) and the files, the
// clock and the report writer through the Environment (environment.h) that
// the front end (the window, the page or the batch command) supplies.
//
// Below the system, in src/core: the text reader (core/text/textfile.h)
// reads both files from byte sources (core/base/byte_source.h), tokens by
// the number grammar (core/numbers/) and rows by their bytes (core/rows/);
// a block's rows are read in core/block/block_rows.h, and the report is
// written by core/report_files/report_file.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/block/block_rows.h"
#include "core/numbers/real48.h"
#include "core/rows/row.h"
#include "core/system/environment.h"
#include "core/system/thinning.h"
#include "core/system/window.h"
#include "core/text/textfile.h"

namespace lakereport {

/// The names file and the database, in the folder the Environment names.
inline constexpr char kLakesFile[] = "lakes.lst";
inline constexpr char kDatabaseFile[] = "lake.dat";

inline constexpr int kMaxLakes = 100;
inline constexpr std::size_t kMaxNameLength = 90;
inline constexpr int kReportRows = 20;

/// The program's working data: the system's state. They live as long as the
/// program and keep their contents between events; the services the
/// handlers use come with the Environment (environment.h).
struct WorkingData {
  /// Slot n (1 to 100) holds line n of "lakes.lst"; slot 0, no lake, is empty.
  std::array<std::string, kMaxLakes + 1> LakeNames;
  /// ComboBox1's selected index + 1; 0 when no item is selected.
  std::int32_t SelectedLake = 0;
  /// The name last chosen, written into the report's title line.
  std::string ReportLakeName;
  /// Slots numbered from 1 (slot 0 is unused): rows 1 to RowCount, then
  /// the block's end row, for a block of fewer than kRowsHeld rows; only
  /// slot 0 for a longer block, whose rows `kept_block` tells where to read
  /// again. After FitRowsToTwenty, rows 1 to 20.
  std::vector<Row> RowTable;
  /// The number of data rows in RowTable (the end row does not count).
  std::int32_t RowCount = 0;
  /// Set when FitRowsToTwenty padded the table with copies of its last row.
  bool RepeatNote = false;
  /// The state of the pseudo-random generator.
  std::uint32_t generator_state = 0;

  /// The database and the row marks of a long block from ReadLakeBlock to
  /// the end of the command; none for a block held in RowTable.
  std::shared_ptr<KeptBlock> kept_block;
};

/// The message FormCreate shows when "lakes.lst" holds more lines than
/// LakeNames has slots; the list then holds the first 100 names.
inline constexpr const char* kMoreThan100Lakes =
    "\"lakes.lst\" holds more than 100 lakes: only the first 100 are listed";

/// Start-up: fills LakeNames and ComboBox1 from "lakes.lst".
void FormCreate(WorkingData& data, const Environment& environment, Window& window);
/// A change of ComboBox1: sets SelectedLake, shows the name in Label5 and
/// copies it into ReportLakeName.
void ComboBox1Change(WorkingData& data, Window& window);
/// The create command: ReadLakeBlock, FitRowsToTwenty, WriteReport.
void Button1Click(WorkingData& data, const Environment& environment, Window& window);

/// Stage 1: reads the selected lake's block into RowTable and RowCount and
/// shows RowCount in Label6. False when it ended the command with a message.
/// A block too long for RowTable keeps the database open in `kept_block`,
/// so that the thinning can read its survivors again.
bool ReadLakeBlock(WorkingData& data, const Environment& environment, Window& window);
/// Stage 2, FitRowsToTwenty, brings the rows to exactly twenty (thinning.h).
///
/// Stage 3: asks for the output file and has the environment write the
/// report (see report.h).
void WriteReport(const WorkingData& data, const Environment& environment, Window& window);

}  // namespace lakereport
