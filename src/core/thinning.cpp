/*
 * Supplies the random generator's seed and draws, and brings the block's row count to kReportRows.
 */
#include "thinning.h"

#include <chrono>

#include "lakereport.h"

namespace lakereport {

std::uint32_t utc_milliseconds_since_midnight() {
  using namespace std::chrono;
  const auto now = time_point_cast<milliseconds>(system_clock::now());
  // Flooring to whole UTC days leaves 0 to 86399999, which fits in 32 bits.
  const auto since_midnight = now - floor<days>(now);
  return static_cast<std::uint32_t>(since_midnight.count());
}

std::uint32_t draw(std::uint32_t& state, std::uint32_t n) {
  state = state * 134775813U + 1U;
  // The product needs 64 bits because the result is its high half: state 1 becomes 134775814, and
  // n = 100 then gives 3.
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * n) >> 32);
}

// Placeholder until the linear thinning lands: pads only.
void FitRowsToTwenty(WorkingData& data, Window& window) {
  data.generator_state = data.seed_clock();
  window.set_caption(Caption::Label7, std::to_string(data.RowCount - 1));
  data.RowTable.resize(kReportRows + 1);
  data.RowCount = kReportRows;
}

}  // namespace lakereport
