// Writes a "lakes.lst" and a "lake.dat" of a given size into a folder, for
// the whole-process benchmarks: `gen_lake_data DIR LAKES ROWS` writes LAKES
// blocks of ROWS rows each (CR LF line ends) and a list of min(LAKES, 100)
// names.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_lake_data DIR LAKES ROWS\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long lakes = std::strtol(argv[2], nullptr, 10);
  const long rows = std::strtol(argv[3], nullptr, 10);
  std::FILE* list = std::fopen((dir + "/lakes.lst").c_str(), "wb");
  std::FILE* dat = std::fopen((dir + "/lake.dat").c_str(), "wb");
  if (!list || !dat) {
    std::perror(dir.c_str());
    return 1;
  }
  for (long lake = 1; lake <= lakes; ++lake) {
    if (lake <= 100) std::fprintf(list, "Reservoir %ld\r\n", lake);
    std::fprintf(dat, "**** Reservoir %ld\r\n", lake);
    // A table at 1 cm steps: level in cm above the bottom, volume and area
    // shrinking with it towards the bottom and staying positive, as a
    // surveyed table does (its first row is always `ROWS 4567.891 1234.50`).
    const double volume_step = 4567.891 / static_cast<double>(rows + 1);
    const double area_step = 1234.5 / static_cast<double>(rows + 1);
    for (long i = 0; i < rows; ++i) {
      const long level = rows - i;
      const double volume = 4567.891 - static_cast<double>(i) * volume_step;
      const double area = 1234.5 - static_cast<double>(i) * area_step;
      std::fprintf(dat, "%ld %.3f %.2f\r\n", level, volume, area);
    }
    std::fputs("-1 0 0\r\n", dat);
  }
  return (std::fclose(list) == 0 && std::fclose(dat) == 0) ? 0 : 1;
}
