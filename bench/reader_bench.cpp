// In-process benchmarks of the hot paths: token conversion, row reading,
// skipping blocks and formatting report fields.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/block/block_rows.h"
#include "core/curve/block_curve.h"
#include "core/check/check_decimals.h"
#include "core/system/report.h"
#include "core/text/textfile.h"

namespace lakereport {
namespace {

std::string rows_text(int rows) {
  std::string text;
  for (int i = 0; i < rows; ++i) {
    text += std::to_string(rows - i) + " " + std::to_string(4567 + i % 1000) + "." + std::to_string(100 + i % 900) +
            " " + std::to_string(1 + i % 97) + ".5e3\r\n";
  }
  return text;
}

void BM_StoreRealToken(benchmark::State& state) {
  const std::vector<std::string> tokens = {"4567.891", "1.5e3", "123", "0.005", "-12.3", "98765.4321"};
  std::size_t i = 0;
  for (auto _ : state) {
    Real48 r;
    benchmark::DoNotOptimize(store_real_token(tokens[i++ % tokens.size()], r));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_StoreRealToken);

// Row by row, step by step: the reference reading.
void BM_ReadRowsStepByStep(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string text = rows_text(rows);
  for (auto _ : state) {
    TextReader reader;
    reader.open(memory_source(text), "lake.dat");
    Row row;
    for (int i = 0; i < rows; ++i) reader.read_row(row);
    benchmark::DoNotOptimize(row);
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadRowsStepByStep)->Arg(100000)->Unit(benchmark::kMillisecond);

// The fast row path, as a block is read.
void BM_ReadUsualRows(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string text = rows_text(rows);
  for (auto _ : state) {
    TextReader reader;
    reader.open(memory_source(text), "lake.dat");
    Row batch[256];
    std::size_t read = 0;
    while (const std::size_t n = reader.read_usual_rows(batch, 256)) read += n;
    benchmark::DoNotOptimize(read);
    benchmark::DoNotOptimize(batch[0]);
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadUsualRows)->Arg(100000)->Unit(benchmark::kMillisecond);

// Rows as a surveyed table has them (and bench/gen_lake_data writes them):
// a level in cm, a volume of three decimals and an area of two.
std::string table_text(int rows) {
  std::string text;
  char line[64];
  for (int i = 0; i < rows; ++i) {
    const double volume = 4567.891 - i * (4567.891 / (rows + 1));
    const double area = 1234.5 - i * (1234.5 / (rows + 1));
    text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "%d %.3f %.2f\r\n", rows - i, volume, area)));
  }
  return text;
}

// The rows of a long block that nobody watches: read by their shape, or
// only checked and passed. The rows counted per second.
template <bool kPass>
void BM_TableRows(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string text = table_text(rows);
  for (auto _ : state) {
    TextReader reader;
    reader.open(memory_source(text), "lake.dat");
    Row batch[256];
    std::size_t read = 0;
    for (;;) {
      const std::size_t n = kPass ? reader.pass_usual_rows(256) : reader.read_usual_rows(batch, 256);
      if (n == 0) break;
      read += n;
    }
    if (read != static_cast<std::size_t>(rows)) state.SkipWithError("not every row was read");
    benchmark::DoNotOptimize(batch[0]);
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_TableRows<false>)->Name("BM_TableRowsRead")->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableRows<true>)->Name("BM_TableRowsPassed")->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same rows as one long block of "lake.dat" is read for the create
// command: with nobody watching, for the picture's curve (which takes them
// by their bytes), and for a curve that takes every row as a Row.
enum class Watched { kNot, kByBytes, kAsRows };
template <Watched kWatched>
void BM_TableBlock(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string text = "**** A\r\n" + table_text(rows) + "-1 0 0\r\n";
  struct AsRows : RowObserver {
    BlockCurve curve;
    void observe(const Row* batch, std::size_t count) override { curve.observe(batch, count); }
  };
  for (auto _ : state) {
    TextReader reader;
    reader.open(memory_source(text), "lake.dat");
    reader.skip_to_marker();
    std::vector<Row> table;
    BlockRows read;
    BlockCurve curve;
    AsRows as_rows;
    RowObserver* const observer = kWatched == Watched::kByBytes ? static_cast<RowObserver*>(&curve)
                                  : kWatched == Watched::kAsRows ? &as_rows
                                                                 : nullptr;
    read_block_rows(reader, 1, table, observer, read);
    if (read.count != static_cast<std::uint64_t>(rows)) state.SkipWithError("not every row was read");
    benchmark::DoNotOptimize(curve.rows_seen() + as_rows.curve.rows_seen());
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_TableBlock<Watched::kNot>)->Name("BM_TableBlock")->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableBlock<Watched::kByBytes>)
    ->Name("BM_TableBlockForTheCurve")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableBlock<Watched::kAsRows>)
    ->Name("BM_TableBlockForACurveOfRows")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// The same rows checked by --check: compared with the row in front by
// their bytes (a table of one direction gives no warning).
void BM_TableRowsChecked(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string text = table_text(rows);
  struct Count : RowFindings {
    long warnings = 0;
    void warn(long, std::string_view) override { ++warnings; }
    void spread(long, long) override { ++warnings; }
  };
  for (auto _ : state) {
    TextReader reader;
    reader.open(memory_source(text), "lake.dat");
    reader.scan_lines();
    BlockRules rules;
    Count out;
    std::size_t checked = 0;
    for (std::size_t n = 1; n > 0; checked += n) n = check_decimal_rows(reader, reader.lines(), rules, out);
    if (checked != static_cast<std::size_t>(rows) || out.warnings != 0) state.SkipWithError("not every row was checked");
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_TableRowsChecked)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SkipToMarker(benchmark::State& state) {
  const std::string text = "**** A\r\n" + rows_text(400000) + "-1 0 0\r\n**** B\r\n";
  for (auto _ : state) {
    TextReader reader;
    reader.open(memory_source(text), "lake.dat");
    reader.skip_to_marker();
    benchmark::DoNotOptimize(reader.skip_to_marker());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SkipToMarker)->Unit(benchmark::kMillisecond);

void BM_RealField(benchmark::State& state) {
  std::vector<Real48> values;
  for (const char* token : {"4567.891", "0.005", "-12.3", "1234567.5", "2.675"}) {
    Real48 r;
    store_real_token(token, r);
    values.push_back(r);
  }
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(real_field(values[i++ % values.size()], 16));
}
BENCHMARK(BM_RealField);

}  // namespace
}  // namespace lakereport

BENCHMARK_MAIN();
