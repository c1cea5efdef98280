// The picture drawn by lakereport-batch as a real process: within a limit
// on its address space (as `ulimit -v`), noise blocks of any length draw
// or end with the out-of-memory message and keep the old files, never with
// a signal; the pictures of doc/ are drawn byte for byte from examples/.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "faults/fault_support.h"

namespace lakereport {
namespace {

using faults::ChildSetup;
using faults::Outcome;
using faults::run_batch;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

namespace fs = std::filesystem;

constexpr rlim_t kMegabyte = rlim_t{1} << 20;

// A folder with one lake whose block has `rows` rows of noise: level,
// volume and area random on every row.
fs::path noise_folder(const fs::path& scratch, int rows) {
  const fs::path dir = scratch / ("noise-" + std::to_string(rows));
  fs::create_directory(dir);
  std::mt19937 gen(static_cast<unsigned>(rows));
  std::uniform_int_distribution<int> level(0, 99999);
  std::uniform_int_distribution<int> thousandths(0, 9999999);
  std::string dat = "**** Noise\r\n";
  for (int i = 0; i < rows; ++i) {
    const int volume = thousandths(gen), area = thousandths(gen);
    dat += std::to_string(level(gen)) + " " + std::to_string(volume / 1000) + "." + std::to_string(volume % 1000) + " " +
           std::to_string(area / 100) + "." + std::to_string(area % 100) + "\r\n";
  }
  write_file(dir / "lakes.lst", "Noise\r\n");
  write_file(dir / "lake.dat", dat + "-1 0 0\r\n");
  return dir;
}

// The first bytes of each format's files.
std::string signature(const std::string& format) {
  if (format == "png") return "\x89PNG\r\n\x1a\n";
  if (format == "pdf") return "%PDF-";
  return "<?xml";
}

class PlotProcess : public ::testing::Test {
 protected:
  // The create command with a picture, the report and the picture holding
  // "old" before it runs.
  Outcome draw(const fs::path& data, const std::string& format, std::optional<rlim_t> limit) {
    write_file(report(), "old report");
    write_file(picture(format), "old picture");
    ChildSetup setup;
    setup.address_space_limit = limit;
    return run_batch({"--dir", data.string(), "--lake", "1", "--seed", "1", "--out", report().string(), "--plot",
                      picture(format).string()},
                     scratch_.path(), setup);
  }
  fs::path report() const { return scratch_ / "report.txt"; }
  fs::path picture(const std::string& format) const { return scratch_ / ("curves." + format); }

  TempDir scratch_;
};

TEST_F(PlotProcess, ANoisyBlockUnderAMemoryLimitIsDrawnOrRefusedWithTheOldFilesKept) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps far more than the limits";
#endif
  const fs::path data = noise_folder(scratch_.path(), 3000);
  for (const std::string format : {"png", "svg", "pdf"}) {
    bool refused = false;
    for (rlim_t megabytes = 16; megabytes <= 900; megabytes += megabytes < 100 ? 4 : 400) {
      SCOPED_TRACE(format + " under " + std::to_string(megabytes) + " MB");
      const Outcome r = draw(data, format, megabytes * kMegabyte);
      ASSERT_EQ(r.signal, 0) << r.err;
      if (r.status == 0) {
        EXPECT_EQ(read_file(picture(format)).rfind(signature(format), 0), 0U);
        EXPECT_NE(read_file(report()), "old report");
        continue;
      }
      EXPECT_EQ(r.status, 1);
      EXPECT_LT(megabytes, 100U) << r.err;
      // Too little to start the picture module, to read, or to draw.
      refused = refused || r.err == "lakereport-batch: cannot draw the picture: out of memory.\n";
      EXPECT_TRUE(r.err.rfind("lakereport-batch: cannot draw the picture: ", 0) == 0 ||
                  r.err.rfind("lakereport-batch: Out of memory for lake 1", 0) == 0)
          << r.err;
      EXPECT_EQ(read_file(report()), "old report");
      EXPECT_EQ(read_file(picture(format)), "old picture");
    }
    EXPECT_TRUE(refused) << format << ": no limit stopped the drawing itself";
  }
}

TEST_F(PlotProcess, NoiseBlocksOfAnyLengthDrawWithinTheSameMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps far more than the limit";
#endif
  // The drawing's memory does not grow with the block: ten times the rows,
  // the same limit, and the pictures' sizes do not grow either.
  for (const std::string format : {"png", "svg", "pdf"}) {
    std::vector<std::size_t> sizes;
    for (const int rows : {1000, 10000, 100000}) {
      SCOPED_TRACE(format + ", " + std::to_string(rows) + " rows");
      const Outcome r = draw(noise_folder(scratch_.path(), rows), format, 96 * kMegabyte);
      ASSERT_EQ(r.signal, 0);
      ASSERT_EQ(r.status, 0) << r.err;
      sizes.push_back(read_file(picture(format)).size());
      EXPECT_LT(sizes.back(), 1000000U);
    }
    EXPECT_LT(sizes[2], 2 * sizes[1]) << format;
    fs::remove_all(scratch_ / "noise-1000");
    fs::remove_all(scratch_ / "noise-10000");
    fs::remove_all(scratch_ / "noise-100000");
  }
}

TEST_F(PlotProcess, ThePicturesOfDocAreDrawnFromTheExamples) {
  for (const auto& [lake, name] : {std::pair{"1", "alder.svg"}, std::pair{"4", "dunmore.svg"}}) {
    SCOPED_TRACE(name);
    const fs::path out = scratch_ / name;
    const Outcome r = run_batch({"--dir", LAKEREPORT_EXAMPLES, "--lake", lake, "--seed", "1", "--out",
                                 (scratch_ / "report.txt").string(), "--plot", out.string()},
                                scratch_.path(), ChildSetup{});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(out) == read_file(fs::path(LAKEREPORT_DOC) / name));
  }
}

}  // namespace
}  // namespace lakereport
