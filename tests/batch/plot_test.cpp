// The picture of a block: round scales, the curve reduced to the picture's
// resolution, and whole pictures drawn from blocks read by the create
// command -- the SVG parsed back to find the report's rows and the block's
// rows on it, the same bytes from the same data, the PNG's size.
#include "batch/plot.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "batch/plot_scale.h"
#include "core/system/report.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"

namespace lakereport {
namespace {

namespace fs = std::filesystem;

TEST(AxisScale, StepsOfOneTwoOrFiveWithTheEndsRoundedOutwards) {
  struct Case {
    double min, max;
    int most_ticks;
    double least_step;
    double low, high, step;
  };
  const std::vector<Case> cases = {
      {201, 214, 8, 1, 200, 214, 2},
      {0, 10.773, 8, 0, 0, 12, 2},
      {310, 1349.6, 8, 0, 200, 1400, 200},
      {87, 106, 8, 1, 85, 110, 5},
      {-3.7e6, 4567.9, 8, 0, -4e6, 5e5, 5e5},
      {0.001, 0.0042, 8, 0, 0.001, 0.0045, 0.0005},
      {5, 5, 8, 1, 4, 6, 1},         // one level: widened by a tenth, steps of 1 m at least
      {0, 0, 8, 0, 0, 1, 0.2},       // all zero: 0 to 1
      {-2, -2, 8, 0, -2.2, -1.8, 0.05},
      {1e36, 1.5e36, 8, 0, 1e36, 1.5e36, 1e35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + " to " + std::to_string(c.max));
    const AxisScale s = round_scale(c.min, c.max, c.most_ticks, c.least_step);
    EXPECT_DOUBLE_EQ(s.step, c.step);
    EXPECT_NEAR(s.low, c.low, c.step * 1e-9);
    EXPECT_NEAR(s.high, c.high, c.step * 1e-9);
  }
  const AxisScale coarser = coarser_scale(round_scale(0, 10.773, 8), 0, 10.773);
  EXPECT_DOUBLE_EQ(coarser.step, 5);
  EXPECT_DOUBLE_EQ(coarser.high, 15);
}

TEST(AxisScale, TicksAndLabels) {
  const AxisScale s = round_scale(-0.3, 0.45, 8);  // steps of 0.1
  const std::vector<double> ticks = s.ticks();
  ASSERT_EQ(ticks.size(), 9U);
  EXPECT_EQ(s.label(ticks[0]), "\u22120.3");
  EXPECT_EQ(s.label(ticks[3]), "0.0");
  EXPECT_EQ(s.label(ticks[8]), "0.5");
  EXPECT_EQ(s.label(-0.0), "0.0");

  struct Case {
    AxisScale scale;
    double value;
    const char* label;
  };
  const std::vector<Case> cases = {
      {{0, 2000, 500}, 1500, "1500"},
      {{0, 20000, 5000}, 15000, "15\u2009000"},
      {{-4e6, 5e5, 5e5}, -3.5e6, "\u22123\u2009500\u2009000"},
      {{0, 1e7, 2e6}, 1e7, "10\u2009000\u2009000"},
      {{0, 0.01, 0.002}, 0.004, "0.004"},
      {{10000, 10001, 0.5}, 10000.5, "10\u2009000.5"},
      {{1e36, 1.5e36, 1e35}, 1.2e36, "1.2\u00D710\u00B3\u2076"},
      {{-2e37, 1e38, 2e37}, -2e37, "\u22122\u00D710\u00B3\u2077"},
      {{0, 1e-6, 2e-7}, 4e-7, "4\u00D710\u207B\u2077"},
      {{0, 1e-6, 2e-7}, 0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.scale.label(c.value), c.label) << c.value;
  EXPECT_EQ(grouped_digits("1234"), "1234");
  EXPECT_EQ(grouped_digits("10000000"), "10\u2009000\u2009000");
}

TEST(ReduceToStrips, KeepsEachStripsEndsAndExtremesInOrder) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> jitter(-30, 30);
  std::vector<PlotPoint> line;
  for (int i = 0; i < 20000; ++i) line.push_back({300 + jitter(gen) + (i % 4000 == 7 ? 400 : 0), 400 - i * 0.01});
  line.push_back({10, 200});  // a jump back down and up again
  line.push_back({700, 400});
  const double strip = 0.25;
  const std::vector<PlotPoint> kept = reduce_to_strips(line, strip);
  EXPECT_LE(kept.size(), 4 * (200 / strip + 2) + 2);

  // Every point kept is one of the line's, in the line's order; per run
  // of points in one strip, its first, last, leftmost and rightmost stay.
  std::size_t at = 0;
  for (const PlotPoint& p : kept) {
    while (at < line.size() && (line[at].x != p.x || line[at].y != p.y)) ++at;
    ASSERT_LT(at, line.size()) << "a point that is not on the line, or out of order";
  }
  for (std::size_t start = 0; start < line.size();) {
    std::size_t end = start;
    double least = line[start].x, most = line[start].x;
    while (end < line.size() && std::floor(line[end].y / strip) == std::floor(line[start].y / strip)) {
      least = std::min(least, line[end].x);
      most = std::max(most, line[end].x);
      ++end;
    }
    auto has = [&](double x, double y) {
      return std::any_of(kept.begin(), kept.end(), [&](const PlotPoint& p) { return p.x == x && p.y == y; });
    };
    ASSERT_TRUE(has(line[start].x, line[start].y));
    ASSERT_TRUE(has(line[end - 1].x, line[end - 1].y));
    ASSERT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const PlotPoint& p) { return p.x == least; }));
    ASSERT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const PlotPoint& p) { return p.x == most; }));
    start = end;
  }
}

// The <path> elements of an SVG in document order, each as its style and
// its subpaths (the coordinates after each "M"), parsed with expat.
struct SvgPath {
  std::string style;
  std::vector<std::vector<PlotPoint>> subpaths;
};

std::vector<SvgPath> svg_paths(const std::string& svg) {
  std::vector<SvgPath> paths;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &paths);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
    if (std::string(name) != "path") return;
    SvgPath path;
    std::string d;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
      if (std::string(attributes[i]) == "style") path.style = attributes[i + 1];
      if (std::string(attributes[i]) == "d") d = attributes[i + 1];
    }
    std::istringstream in(d);
    std::string token;
    std::vector<double> numbers;
    auto close = [&] {
      std::vector<PlotPoint> points;
      for (std::size_t k = 0; k + 1 < numbers.size(); k += 2) points.push_back({numbers[k], numbers[k + 1]});
      if (points.size() > 1) path.subpaths.push_back(points);  // a lone "M x y" draws nothing
      numbers.clear();
    };
    while (in >> token) {
      if (token == "M") close();
      if (std::isalpha(static_cast<unsigned char>(token[0])) == 0) numbers.push_back(std::stod(token));
    }
    close();
    static_cast<std::vector<SvgPath>*>(data)->push_back(path);
  });
  const bool parsed = XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
  const std::string error = parsed ? "" : XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  EXPECT_TRUE(parsed) << error;
  return paths;
}

// The colours of the two series as cairo writes them into the SVG.
constexpr const char* kVolumeRgb = "rgb(0%,44.7%,69.8%)";
constexpr const char* kAreaRgb = "rgb(83.5%,36.9%,0%)";

// The marks of a series: the subpaths of the first path filled in its
// colour (the marks are drawn before the legend's sample), one a mark, each
// as the centre of its outline.
std::vector<PlotPoint> marks(const std::vector<SvgPath>& paths, const char* rgb) {
  for (const SvgPath& p : paths) {
    if (p.style.find(std::string("fill:") + rgb) == std::string::npos) continue;
    std::vector<PlotPoint> centres;
    for (const auto& sub : p.subpaths) {
      auto [left, right] = std::minmax_element(sub.begin(), sub.end(), [](auto& a, auto& b) { return a.x < b.x; });
      auto [top, bottom] = std::minmax_element(sub.begin(), sub.end(), [](auto& a, auto& b) { return a.y < b.y; });
      centres.push_back({(left->x + right->x) / 2, (top->y + bottom->y) / 2});
    }
    return centres;
  }
  return {};
}

// The vertices of a series' curve: the first path stroked in its colour.
std::vector<PlotPoint> curve(const std::vector<SvgPath>& paths, const char* rgb) {
  for (const SvgPath& p : paths) {
    if (p.style.find(std::string("stroke:") + rgb) == std::string::npos ||
        p.style.find("fill:none") == std::string::npos)
      continue;
    std::vector<PlotPoint> all;
    for (const auto& sub : p.subpaths) all.insert(all.end(), sub.begin(), sub.end());
    return all;
  }
  return {};
}

struct ReportRow {
  int level;
  double volume, area;
};

// The twenty data lines of a report.
std::vector<ReportRow> report_rows(const std::string& report) {
  std::vector<ReportRow> rows;
  std::istringstream in(report);
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 2) continue;
    ReportRow r{};
    int number = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "%d %d %lf %lf", &number, &r.level, &r.volume, &r.area), 4) << line;
    rows.push_back(r);
  }
  EXPECT_EQ(rows.size(), 20U);
  return rows;
}

// The map from a value to a coordinate fixed by two points of the picture.
struct Affine {
  double scale = 0, offset = 0;
  double back(double coordinate) const { return (coordinate - offset) / scale; }
};
Affine through(double v0, double c0, double v1, double c1) {
  const double scale = (c1 - c0) / (v1 - v0);
  return {scale, c0 - scale * v0};
}

// The marks of a series map back, through the one affine map that takes the
// lowest and the highest report row onto their marks, to the report's rows,
// one mark each (`expected` rows, the distinct ones of a padded report).
// Returns the maps: level to y, value to x.
std::pair<Affine, Affine> expect_marks_are_rows(const std::vector<PlotPoint>& marked,
                                                const std::vector<ReportRow>& expected, bool volume) {
  auto value = [&](const ReportRow& r) { return volume ? r.volume : r.area; };
  EXPECT_EQ(marked.size(), expected.size());
  if (marked.size() != expected.size() || expected.size() < 2) return {};
  auto [lowest, highest] = std::minmax_element(expected.begin(), expected.end(),
                                               [](auto& a, auto& b) { return a.level < b.level; });
  auto [least, most] = std::minmax_element(expected.begin(), expected.end(),
                                           [&](auto& a, auto& b) { return value(a) < value(b); });
  auto [top, bottom] = std::minmax_element(marked.begin(), marked.end(), [](auto& a, auto& b) { return a.y < b.y; });
  auto [left, right] = std::minmax_element(marked.begin(), marked.end(), [](auto& a, auto& b) { return a.x < b.x; });
  const Affine y = through(lowest->level, bottom->y, highest->level, top->y);
  // Volume rises to the right, area to the left.
  const Affine x = volume ? through(value(*least), left->x, value(*most), right->x)
                          : through(value(*least), right->x, value(*most), left->x);
  EXPECT_LT(y.scale, 0) << "the level rises up the picture";
  EXPECT_EQ(x.scale > 0, volume);
  std::vector<bool> used(expected.size());
  for (const PlotPoint& m : marked) {
    EXPECT_GT(m.x, 0);
    EXPECT_LT(m.x, kPictureWidth);
    EXPECT_GT(m.y, 0);
    EXPECT_LT(m.y, kPictureHeight);
    bool found = false;
    for (std::size_t i = 0; i < expected.size() && !found; ++i) {
      if (used[i] || std::fabs(y.back(m.y) - expected[i].level) > 0.01 ||
          std::fabs(x.back(m.x) - value(expected[i])) > 0.01)
        continue;
      used[i] = found = true;
    }
    EXPECT_TRUE(found) << "a mark at level " << y.back(m.y) << " and " << x.back(m.x) << " is no report row";
  }
  return {y, x};
}

// The curve drawn is the polyline through the block's rows (level, value)
// in file order: every row lies on it, and every vertex of it is a row
// (cairo leaves out vertices in line with their neighbours).
void expect_curve_through(const std::vector<PlotPoint>& line, const std::vector<std::pair<double, double>>& rows,
                          const std::pair<Affine, Affine>& map) {
  ASSERT_FALSE(line.empty());
  auto place = [&](const std::pair<double, double>& row) {
    return PlotPoint{map.second.scale * row.second + map.second.offset, map.first.scale * row.first + map.first.offset};
  };
  auto distance_to_segment = [](PlotPoint p, PlotPoint a, PlotPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    const double t = length == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
  };
  std::size_t segment = 0;  // rows come in order along the line
  for (const auto& row : rows) {
    const PlotPoint p = place(row);
    while (segment + 1 < line.size() && distance_to_segment(p, line[segment], line[segment + 1]) > 0.05) ++segment;
    const PlotPoint& b = line[std::min(segment + 1, line.size() - 1)];
    ASSERT_LT(distance_to_segment(p, line[segment], b), 0.05) << "row at level " << row.first << " is off the curve";
  }
  for (const PlotPoint& v : line) {
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
      return std::hypot(place(row).x - v.x, place(row).y - v.y) < 0.05;
    })) << "a vertex that is no row";
  }
}

class Picture : public ::testing::Test {
 protected:
  struct Run {
    WorkingData data;
    BlockCurve curve;
    std::string report;
  };

  void SetUp() override {
    std::ofstream(dir_ / "lakes.lst", std::ios::binary) << "Exact\r\nShort\r\nLong\r\nCaf\xE9\r\nCaf\xC3\xA9\r\nNoise\r\n";
    std::string dat = "**** twenty rows, rising\r\n";
    for (int i = 1; i <= 20; ++i)
      dat += std::to_string(100 + i) + " " + std::to_string(i) + ".25 " + std::to_string(2 * i) + ".5\r\n";
    dat += "-1 0 0\r\n**** three rows, falling\r\n50 1.5 10.25\r\n49 1 9.5\r\n48 0.5 9\r\n-1 0 0\r\n";
    dat += "**** 500 rows\r\n";
    for (int i = 0; i < 500; ++i)
      dat += std::to_string(1000 - i) + " " + std::to_string(i * 0.25) + " " + std::to_string(3000 - i * 0.5) + "\r\n";
    dat += "-1 0 0\r\n**** one row\r\n7 1 2\r\n-1 0 0\r\n**** one row\r\n7 1 2\r\n-1 0 0\r\n";
    // Noise: curves that cross the chart back and forth at every row.
    dat += "**** noise\r\n";
    std::mt19937 gen(9);
    for (int i = 0; i < 3000; ++i)
      dat += std::to_string(gen() % 1000) + " " + std::to_string(gen() % 100000) + " " + std::to_string(gen() % 100000) + "\r\n";
    dat += "-1 0 0\r\n";
    std::ofstream(dir_ / "lake.dat", std::ios::binary) << dat;
  }

  // The create command on `lake` with the generator seeded by 12345; the
  // save dialog is cancelled, and the report is the text it would write.
  std::unique_ptr<Run> create(int lake) {
    auto run = std::make_unique<Run>();
    testing::FakeWindow window;
    Environment environment;
    environment.folder = std::make_shared<DataFolder>(dir_.path().string());
    environment.seed_clock = [] { return 12345U; };
    FormCreate(run->data, environment, window);
    window.item_index = lake - 1;
    ComboBox1Change(run->data, window);
    environment.row_observer = &run->curve;
    Button1Click(run->data, environment, window);
    EXPECT_TRUE(window.messages.empty() && window.error_reports.empty());
    run->report = report_text(run->data);
    return run;
  }

  testing::TempDir dir_;
};

TEST_F(Picture, ATwentyRowBlockShowsEveryRowAsCurveAndAsMark) {
  const auto run = create(1);
  const std::vector<SvgPath> paths = svg_paths(draw_block_picture(run->data, run->curve, PictureFormat::Svg));
  const std::vector<ReportRow> rows = report_rows(run->report);
  const auto volume_map = expect_marks_are_rows(marks(paths, kVolumeRgb), rows, true);
  const auto area_map = expect_marks_are_rows(marks(paths, kAreaRgb), rows, false);
  std::vector<std::pair<double, double>> volumes, areas;
  for (int i = 1; i <= 20; ++i) {
    volumes.emplace_back(100 + i, i + 0.25);
    areas.emplace_back(100 + i, 2 * i + 0.5);
  }
  expect_curve_through(curve(paths, kVolumeRgb), volumes, volume_map);
  expect_curve_through(curve(paths, kAreaRgb), areas, area_map);
}

TEST_F(Picture, APaddedReportMarksItsRepeatedRowOnce) {
  const auto run = create(2);
  ASSERT_TRUE(run->data.RepeatNote);
  const std::vector<SvgPath> paths = svg_paths(draw_block_picture(run->data, run->curve, PictureFormat::Svg));
  std::vector<ReportRow> rows = report_rows(run->report);
  // Written rising: rows 1 to 18 of the report are copies of level 48.
  ASSERT_EQ(rows[0].level, 48);
  ASSERT_EQ(rows[17].level, 48);
  rows.erase(rows.begin(), rows.begin() + 17);
  const auto volume_map = expect_marks_are_rows(marks(paths, kVolumeRgb), rows, true);
  expect_marks_are_rows(marks(paths, kAreaRgb), rows, false);
  expect_curve_through(curve(paths, kVolumeRgb), {{50, 1.5}, {49, 1}, {48, 0.5}}, volume_map);
}

TEST_F(Picture, AThinnedBlockMarksTheReportsRowsOnTheWholeCurve) {
  const auto run = create(3);
  const std::vector<SvgPath> paths = svg_paths(draw_block_picture(run->data, run->curve, PictureFormat::Svg));
  const std::vector<ReportRow> rows = report_rows(run->report);
  const auto volume_map = expect_marks_are_rows(marks(paths, kVolumeRgb), rows, true);
  const auto area_map = expect_marks_are_rows(marks(paths, kAreaRgb), rows, false);
  std::vector<std::pair<double, double>> volumes, areas;
  for (int i = 0; i < 500; ++i) {
    volumes.emplace_back(1000 - i, 0.25 * i);
    areas.emplace_back(1000 - i, 3000 - 0.5 * i);
  }
  expect_curve_through(curve(paths, kVolumeRgb), volumes, volume_map);
  expect_curve_through(curve(paths, kAreaRgb), areas, area_map);
}

TEST_F(Picture, TheSameDataGiveTheSameBytes) {
  // A long smooth block, and noise, whose curves are drawn as an image.
  for (const int lake : {3, 6}) {
    for (const PictureFormat format : {PictureFormat::Svg, PictureFormat::Png, PictureFormat::Pdf}) {
      SCOPED_TRACE(std::string(picture_extension(format)) + " of lake " + std::to_string(lake));
      const auto first = create(lake);
      const auto second = create(lake);
      const std::string a = draw_block_picture(first->data, first->curve, format);
      EXPECT_EQ(a, draw_block_picture(second->data, second->curve, format));
      EXPECT_EQ(a, draw_block_picture(first->data, first->curve, format));
      EXPECT_GT(a.size(), 1000U);
      if (format == PictureFormat::Svg) {
        EXPECT_EQ(a.find("<image") != std::string::npos, lake == 6);
      }
    }
  }
  const auto run = create(3);
  const std::string pdf = draw_block_picture(run->data, run->curve, PictureFormat::Pdf);
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0U);
  EXPECT_EQ(pdf.find("/CreationDate"), std::string::npos);
  EXPECT_EQ(pdf.find("/ModDate"), std::string::npos);
}

TEST_F(Picture, APngOf1200By900Pixels) {
  const auto run = create(1);
  const std::string png = draw_block_picture(run->data, run->curve, PictureFormat::Png);
  ASSERT_GT(png.size(), 24U);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto big_endian = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  EXPECT_EQ(big_endian(16), 1200U);
  EXPECT_EQ(big_endian(20), 900U);
}

TEST_F(Picture, TheTitleIsTheNameAsTheWindowShowsIt) {
  // The PDF's title holds the decoded name: Latin-1 and UTF-8 bytes of
  // "Café" both give U+00E9.
  for (const int lake : {4, 5}) {
    SCOPED_TRACE(lake);
    const auto run = create(lake);
    const std::string pdf = draw_block_picture(run->data, run->curve, PictureFormat::Pdf);
    EXPECT_NE(pdf.find("/Title <FEFF00430061006600E9>"), std::string::npos);
  }
}

TEST(PictureSize, AMillionRowsOfNoiseStayUnderOneMegabyte) {
  // The hardest case for the reduction: every row far from the last.
  WorkingData data;
  data.ReportLakeName = "Noise";
  std::mt19937 gen(3);
  std::uniform_int_distribution<std::int32_t> level(0, 1000000);
  std::uniform_real_distribution<double> value(0, 1e6);
  auto random_row = [&] {
    Row r;
    r.level = level(gen);
    Real48::from_extended(value(gen), r.volume);
    Real48::from_extended(value(gen), r.area);
    return r;
  };
  data.RowTable.assign(1, Row{});
  for (int i = 0; i < kReportRows; ++i) data.RowTable.push_back(random_row());
  BlockCurve curve;
  std::vector<Row> batch(4096);
  for (int b = 0; b < 250; ++b) {
    std::generate(batch.begin(), batch.end(), random_row);
    curve.observe(batch.data(), batch.size());
  }
  const std::string svg = draw_block_picture(data, curve, PictureFormat::Svg);
  EXPECT_LT(svg.size(), 1000000U);
  EXPECT_EQ(marks(svg_paths(svg), kVolumeRgb).size(), 20U);
}

TEST(PictureFormat, FromTheNameOrTheExtension) {
  EXPECT_EQ(picture_format_of("a/b.svg"), PictureFormat::Svg);
  EXPECT_EQ(picture_format_of("b.png"), PictureFormat::Png);
  EXPECT_EQ(picture_format_of("x.y/b.pdf"), PictureFormat::Pdf);
  for (const char* name : {"b.SVG", "b.gif", "svg", "b.svg/", "x.svg/b", ""})
    EXPECT_FALSE(picture_format_of(name).has_value()) << name;
  EXPECT_EQ(picture_format_named("pdf"), PictureFormat::Pdf);
  EXPECT_FALSE(picture_format_named(".pdf").has_value());
}

}  // namespace
}  // namespace lakereport
