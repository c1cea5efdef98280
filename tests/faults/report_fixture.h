// The data folder and report folder that the report fault tests share, and
// the batch command run on them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_support.h"

namespace lakereport::faults {

inline const std::string kOldReport = "an earlier report\r\nthat must survive\r\n";
inline const std::string kNoDat = "\"lake.txt\" must be in the same directory";
inline const std::string kNoList = "\"lakes.lst\" must placed in the same folder";

class ReportFaults : public ::testing::Test {
 protected:
  // The file size limit applies to the command's standard error too (a file
  // here): the limits used leave room for its messages, not for a report.
  void SetUp() override {
    fs::create_directory(data_dir());
    fs::create_directory(out_dir());
    write_file(data_dir() / "lakes.lst", "North\r\nSouth\r\n");
    std::string dat = "**** North\r\n";
    for (int i = 0; i < 30; ++i) dat += std::to_string(200 - i) + " " + std::to_string(i) + ".25 " + std::to_string(3 * i) + "\r\n";
    dat += "-1 0 0\r\n**** South\r\n7 1.5 2.5\r\n-1 0 0\r\n";
    write_file(data_dir() / "lake.dat", dat);
  }

  fs::path data_dir() const { return scratch_ / "data"; }
  fs::path out_dir() const { return scratch_ / "out"; }
  fs::path report() const { return out_dir() / "report.txt"; }

  std::vector<std::string> args_for(const fs::path& out) const {
    return {"--dir", data_dir().string(), "--lake", "1", "--seed", "7", "--out", out.string()};
  }
  Outcome create(const fs::path& out, std::optional<rlim_t> limit = std::nullopt) {
    return run_batch(args_for(out), scratch_.path(), limit);
  }
  Outcome create(const fs::path& out, const ChildSetup& setup) { return run_batch(args_for(out), scratch_.path(), setup); }
  // The report of lake 1 as written when nothing goes wrong.
  std::string good_report() {
    const fs::path p = scratch_ / "good.txt";
    const Outcome r = create(p);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bytes = read_file(p);
    fs::remove(p);
    return bytes;
  }

  TempDir scratch_;
};

}  // namespace lakereport::faults
