// Which temporary files a run removes as left by killed runs: only those
// whose name proves that their process has ended.
#include "core/report_files/temp_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lakereport {
namespace {

using testing::names_in;
using testing::TempDir;
using testing::write_file;

// The parts of a name made by temp_file_name, without ".lakereport-" and ".tmp".
std::vector<std::string> parts_of(std::string name) {
  // Expects a name with both the prefix and the suffix: ".lakereport-a-b.tmp" gives "a" and "b".
  name = name.substr(std::string(".lakereport-").size());
  name.resize(name.size() - std::string(".tmp").size());
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const auto dash = name.find('-', at);
    // Behind the last dash `dash` is npos, and substr then takes all that is left.
    parts.push_back(name.substr(at, dash - at));
    if (dash == std::string::npos) return parts;
    at = dash + 1;
  }
}

// The inverse of parts_of, so a name taken apart can be put together again with a part changed.
std::string name_of(const std::vector<std::string>& parts) {
  std::string name = ".lakereport-";
  for (std::size_t i = 0; i < parts.size(); ++i) name += (i ? "-" : "") + parts[i];
  return name + ".tmp";
}

TEST(TempNames, OnlyFilesOfEndedProcessesAreRemoved) {
  const std::vector<std::string> own = parts_of(temp_file_name(""));
  // As the cases below use them, the parts are the machine, its boot, the process namespace, the
  // process id, its start time and a last part that tells names apart.
  ASSERT_EQ(own.size(), 6u);
  EXPECT_EQ(own[3], std::to_string(::getpid()));
  // An "x" is a part that the system does not tell. A name holding one is kept, so the cases that
  // expect a removal could not hold.
  for (std::size_t i = 0; i < 5; ++i)
    if (own[i] == "x") GTEST_SKIP() << "this system does not tell part " << i << " of the name";
  // A process id that no process has: beyond the largest one the system gives.
  const std::string no_process = "999999999";
  // Changes one part of this process's own name, so that the outcome of a case hangs on that part
  // alone.
  const auto with = [&](std::size_t part, const std::string& value) {
    std::vector<std::string> parts = own;
    parts[part] = value;
    return name_of(parts);
  };
  struct Case {
    const char* what;
    std::string name;
    bool removed;
  };
  // A removal needs the same machine, and then an earlier boot, or an id in this namespace that is
  // unused or was started at another time. Adding "0" behind the start time gives another
  // well-formed number (123 becomes 1230), while "0" in front gives a form not made here, and that
  // file stays.
  const Case cases[] = {
      {"this process", name_of(own), false},
      {"an earlier boot of this machine", with(1, "0123456789abcdef"), true},
      {"an ended process of this boot", with(3, no_process), true},
      {"this process id, started at another time", with(4, own[4] + "0"), true},
      {"another machine", with(0, "0123456789abcdef"), false},
      {"another process namespace", name_of({own[0], own[1], "1", no_process, "1", "abcdefghij"}), false},
      {"a part not told", with(4, "x"), false},
      {"a name of another form", ".lakereport-abcdefghij.tmp", false},
      {"an ended process's name with a last part not made here",
       name_of({own[0], own[1], own[2], no_process, own[4], "notes"}), false},
      {"a name that does not end in .tmp", with(3, no_process) + ".keep", false},
      {"an ended process's id not written as this program writes it", with(3, "0" + no_process), false},
      {"a start time not written as this program writes it", with(4, "0" + own[4]), false},
      {"an ended process's id with a sign", with(3, "+" + no_process), false},
  };
  TempDir dir;
  // All files lie in the folder together, so one call must sort them out.
  for (const auto& c : cases) write_file(dir / c.name, "bytes");
  write_file(dir / "report.txt", "bytes");
  remove_stale_temp_files(dir.path().string());
  const std::vector<std::string> names = names_in(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A name missing from the listing was removed; that must agree with the case.
    EXPECT_EQ(std::find(names.begin(), names.end(), c.name) == names.end(), c.removed) << c.name;
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "report.txt"), names.end());
}

}  // namespace
}  // namespace lakereport
