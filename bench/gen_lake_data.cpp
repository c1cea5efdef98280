// Writes a "lakes.lst" and a "lake.dat" of a given size into a folder, for
// the whole-process benchmarks: `gen_lake_data DIR LAKES ROWS [SPELLING]
// [findings]` writes LAKES blocks of ROWS rows each (CR LF line ends) and a
// list of min(LAKES, 100) names. SPELLING is how the rows are written:
//
//   usual       `30000 4567.891 1234.50` (the default)
//   fixed       fixed-width columns padded with blanks, 48 bytes a row
//   tabs        separated by tabs, with 1 to 5 decimals that change from row to row
//   exponent    volumes and areas in exponent form, `4.567891E+03`
//   lines       each of a row's three numbers on a line of its own
//   magnitudes  1 to 9 digits before the point and 0 to 4 behind it, changing
//               from row to row (the values then jump about)
//   noise       a random level (0 to 99999), volume (0 to 9999.999) and area
//               (0 to 9999.99) on every row: curves that cross the chart
//               back and forth at every row
//
// With `findings`, the area rises by 0.01 from row to row while the level
// falls, a warning of --check on every row but the first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The same pseudo-random numbers on every machine.
std::uint32_t next_random(std::uint64_t& state) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<std::uint32_t>(state >> 33);
}

// A value of `whole` digits before the point and `decimals` behind it.
void print_magnitude(std::FILE* out, std::uint64_t& state, unsigned whole, unsigned decimals) {
  std::uint64_t bound = 1;
  for (unsigned i = 0; i < whole; ++i) bound *= 10;
  const std::uint64_t integer = bound / 10 + next_random(state) % (bound - bound / 10);
  std::fprintf(out, "%llu", static_cast<unsigned long long>(integer));
  if (decimals != 0) std::fprintf(out, ".%0*u", static_cast<int>(decimals), next_random(state) % 10000 % (decimals == 4 ? 10000U : decimals == 3 ? 1000U : decimals == 2 ? 100U : 10U));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr, "usage: gen_lake_data DIR LAKES ROWS [usual|fixed|tabs|exponent|lines|magnitudes|noise] [findings]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long lakes = std::strtol(argv[2], nullptr, 10);
  const long rows = std::strtol(argv[3], nullptr, 10);
  const std::string spelling = argc > 4 ? argv[4] : "usual";
  const bool findings = argc > 5 && std::strcmp(argv[5], "findings") == 0;
  if (spelling != "usual" && spelling != "fixed" && spelling != "tabs" && spelling != "exponent" &&
      spelling != "lines" && spelling != "magnitudes" && spelling != "noise") {
    std::fprintf(stderr, "gen_lake_data: unknown spelling \"%s\"\n", spelling.c_str());
    return 2;
  }
  std::FILE* list = std::fopen((dir + "/lakes.lst").c_str(), "wb");
  std::FILE* dat = std::fopen((dir + "/lake.dat").c_str(), "wb");
  if (!list || !dat) {
    std::perror(dir.c_str());
    return 1;
  }
  std::uint64_t state = 12345;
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
      const double area = findings ? 1 + static_cast<double>(i) / 100 : 1234.5 - static_cast<double>(i) * area_step;
      if (spelling == "usual") {
        std::fprintf(dat, "%ld %.3f %.2f\r\n", level, volume, area);
      } else if (spelling == "fixed") {
        // Columns of 10, 16 and 14 bytes and 6 blanks behind: rows of 48 bytes.
        std::fprintf(dat, "%10ld%16.3f%14.2f      \r\n", level, volume, area);
      } else if (spelling == "tabs") {
        // Tenths and hundredths written with 1 to 4 and 2 to 5 decimals:
        // the values fall from row to row as in the other spellings.
        const int decimals = 1 + static_cast<int>(next_random(state) % 4);
        std::fprintf(dat, "%ld\t%.*f\t%.*f\r\n", level, decimals, static_cast<double>(rows - i) / 10 + 1,
                     decimals + 1, static_cast<double>(findings ? i : rows - i) / 100 + 0.5);
      } else if (spelling == "exponent") {
        std::fprintf(dat, "%ld %.6E %.6E\r\n", level, volume, area);
      } else if (spelling == "noise") {
        // One at a time: the order of a call's arguments is not fixed.
        std::uint32_t n[5];
        for (std::uint32_t& v : n) v = next_random(state);
        std::fprintf(dat, "%u %u.%03u %u.%02u\r\n", n[0] % 100000, n[1] % 10000, n[2] % 1000, n[3] % 10000, n[4] % 100);
      } else if (spelling == "lines") {
        std::fprintf(dat, "%ld\r\n%.3f\r\n%.2f\r\n", level, volume, area);
      } else {
        std::fprintf(dat, "%ld ", level);
        print_magnitude(dat, state, 1 + next_random(state) % 9, next_random(state) % 5);
        std::fputc(' ', dat);
        print_magnitude(dat, state, 1 + next_random(state) % 9, next_random(state) % 5);
        std::fputs("\r\n", dat);
      }
    }
    std::fputs("-1 0 0\r\n", dat);
  }
  return (std::fclose(list) == 0 && std::fclose(dat) == 0) ? 0 : 1;
}
