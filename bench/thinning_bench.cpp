// FitRowsToTwenty on blocks of 10^3 to 10^7 rows. The block is rebuilt before
// every run with the timer paused, so only the stage itself is measured.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/system/lakereport.h"
#include "core/system/thinning.h"

namespace {

using namespace lakereport;

// A window that ignores everything: the cost measured is the stage's own.
class NullWindow : public Window {
 public:
  int combo_item_index() override { return 0; }
  void append_combo_item(const std::string&) override {}
  void set_caption(Caption, const std::string& text) override { benchmark::DoNotOptimize(text.data()); }
  void show_label5() override {}
  std::optional<std::string> execute_save_dialog() override { return std::nullopt; }
  void show_message(const std::string&, const FilePlace&, MessageKind) override {}
  void show_error_report(const std::string&, const FilePlace&) override {}
};

std::vector<Row> block(std::int64_t rows) {
  std::vector<Row> table(static_cast<std::size_t>(rows) + 2);
  for (std::size_t k = 1; k < table.size(); ++k) table[k].level = static_cast<std::int32_t>(k);
  table.back().level = -1;
  return table;
}

void BM_FitRowsToTwenty(benchmark::State& state) {
  const std::int64_t rows = state.range(0);
  const std::vector<Row> read = block(rows);
  WorkingData data;
  std::uint32_t seed = 12345U;
  Environment environment;
  environment.seed_clock = [&seed] { return seed; };
  NullWindow window;
  for (auto _ : state) {
    state.PauseTiming();
    data.RowTable = read;
    data.RowCount = static_cast<std::int32_t>(rows);
    data.RepeatNote = false;
    seed = seed * 69069U + 1U;  // a different generator state every run
    state.ResumeTiming();

    FitRowsToTwenty(data, environment, window);
    benchmark::DoNotOptimize(data.RowTable.data());
    benchmark::ClobberMemory();
  }
  state.SetComplexityN(rows);
  state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_FitRowsToTwenty)
    ->RangeMultiplier(10)
    ->Range(1000, 10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
