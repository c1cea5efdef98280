#include "core/system/thinning.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include "core/rows/lanes.h"
#include "core/system/lakereport.h"

namespace lakereport {

namespace {

constexpr std::uint32_t kMultiplier = 134775813U;

// The multiplicative inverse of an odd number modulo 2^32, by Newton's
// iteration: x = a is right in its low 3 bits (a * a = 1 mod 8) and every
// step doubles the number of right bits, so four steps give 48 >= 32.
constexpr std::uint32_t inverse_modulo_2_32(std::uint32_t a) {
  std::uint32_t x = a;
  for (int i = 0; i < 4; ++i) x *= 2U - a * x;
  return x;
}

constexpr std::uint32_t kInverseMultiplier = inverse_modulo_2_32(kMultiplier);
static_assert(kMultiplier * kInverseMultiplier == 1U);

constexpr std::uint32_t step_forward(std::uint32_t state) { return state * kMultiplier + 1U; }
constexpr std::uint32_t step_back(std::uint32_t state) { return (state - 1U) * kInverseMultiplier; }
static_assert(step_back(step_forward(0U)) == 0U && step_back(step_forward(0xFFFFFFFFU)) == 0xFFFFFFFFU);

// A step of the generator, x -> factor * x + shift modulo 2^32, is an
// affine map; so is any number of steps, which gives the state after n steps
// at once.
struct Steps {
  std::uint32_t factor;
  std::uint32_t shift;
  constexpr std::uint32_t operator()(std::uint32_t state) const { return factor * state + shift; }
  // These steps, then `more`.
  constexpr Steps then(Steps more) const { return {more.factor * factor, more.factor * shift + more.shift}; }
  constexpr Steps times(std::uint32_t n) const {
    Steps result{1U, 0U};
    for (Steps square = *this; n != 0; n >>= 1, square = square.then(square)) {
      if (n & 1U) result = result.then(square);
    }
    return result;
  }
};
constexpr Steps kStepForward{kMultiplier, 1U};
constexpr Steps kStepBack{kInverseMultiplier, 0U - kInverseMultiplier};
static_assert(kStepForward.times(3)(7U) == step_forward(step_forward(step_forward(7U))));
static_assert(kStepBack.times(2)(kStepForward.times(2)(7U)) == 7U);

// floor(state * n / 2^32): the value of a draw whose step left `state`.
constexpr std::uint32_t scale(std::uint32_t state, std::uint32_t n) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * n) >> 32);
}

// The row that a pass over `count` rows removes, given the state that the
// pass's draw left: the draw from 0 to count, clamped to 2 .. count - 1
// (by selections, which the compiler makes vector minima and maxima in
// RemovedRows; with std::min and std::max it keeps them one by one).
constexpr std::uint32_t removed_row(std::uint32_t state, std::uint32_t count) {
  const std::uint32_t r = scale(state, count + 1U);
  const std::uint32_t at_least_2 = r < 2U ? 2U : r;
  return at_least_2 > count - 1U ? count - 1U : at_least_2;
}

// The positions of the twenty rows carried past the rows removed, in the
// lanes in use (none, SSE2, AVX2).
struct Carry {
  template <typename Lanes>
  static void run(std::uint32_t* position, const std::uint32_t* removed, std::size_t count) {
    Lanes::template carry<kReportRows>(position, removed, count);
  }
};

// The rows removed by `n` passes (a multiple of kChains) from the pass
// over `count` rows on, removed[i] by the pass over count + i, each drawn
// from the state that chain[i % kChains] holds at its turn: the chains
// step back kChains passes at a time, all at once (built for the lanes in
// use, where the compiler makes a step of all of them a few vector
// operations).
constexpr std::uint32_t kChains = 8;
struct RemovedRows {
  template <typename Lanes>
  static void run(std::uint32_t* __restrict removed, std::uint32_t* __restrict chain_states, std::uint32_t count,
                  std::uint32_t n) {
    constexpr Steps kChainsBack = kStepBack.times(kChains);
    std::uint32_t chain[kChains], held[kChains];
    for (std::uint32_t c = 0; c < kChains; ++c) chain[c] = chain_states[c], held[c] = count + c;
    for (std::uint32_t i = 0; i < n; i += kChains) {
      for (std::uint32_t c = 0; c < kChains; ++c) {
        removed[i + c] = removed_row(chain[c], held[c]);
        chain[c] = kChainsBack(chain[c]);
        held[c] += kChains;
      }
    }
    for (std::uint32_t c = 0; c < kChains; ++c) chain_states[c] = chain[c];
  }
};

// The positions in the table as read of the twenty rows left after the
// passes over `rows_read` rows, from the state the last pass left.
std::array<std::uint32_t, kReportRows> replay(std::uint32_t rows_read, std::uint32_t state) {
  // Each step back waits for the one before; so the rows removed are worked
  // out for a block of passes in kChains chains at once, chain c taking
  // every kChains-th pass from the c-th on, and then carried into the
  // positions pass by pass.
  constexpr std::uint32_t kBlock = 1024;
  std::array<std::uint32_t, kBlock> removed{};
  std::array<std::uint32_t, kReportRows> position{};
  for (std::uint32_t i = 0; i < kReportRows; ++i) position[i] = i + 1U;
  std::uint32_t count = kReportRows + 1U;  // the rows held at the pass replayed next
  std::array<std::uint32_t, kChains> chain{};
  chain[0] = state;
  for (std::uint32_t c = 1; c < kChains; ++c) chain[c] = step_back(chain[c - 1]);
  for (; rows_read - count + 1U >= kBlock; count += kBlock) {
    with_lanes<RemovedRows>(removed.data(), chain.data(), count, kBlock);
    with_lanes<Carry>(position.data(), removed.data(), std::size_t{kBlock});
  }
  state = chain[0];
  std::size_t rest = 0;
  for (; count <= rows_read; ++count) {
    removed[rest++] = removed_row(state, count);
    state = step_back(state);
  }
  with_lanes<Carry>(position.data(), removed.data(), rest);
  return position;
}

// Thinning of a block of more than twenty rows.
//
// Which row a pass removes depends only on the generator state and on the
// number of rows at that pass (count, count - 1, ..., 21), never on the rows
// themselves, and the state after any number of passes is had at once. So
// no row is touched by the passes. Then, since the generator's step can be
// undone (its multiplier is odd), the draws are replayed from the last pass
// back to the first, carrying the positions of the twenty rows that survive
// back into the table as read: a row at position p after a pass that
// removed row r stood at p before it when p < r, and at p + 1 otherwise.
// Only the twenty survivors are finally moved, or read again from the file
// for a block too long for the table.
//
// Label7 shows the rows held less one at every pass, ending at 20. The
// window repaints only once the command has shown the save dialog, so only
// the last caption is ever seen: it is the one set.
void thin(WorkingData& data, Window& window) {
  const auto rows_read = static_cast<std::uint32_t>(data.RowCount);
  const std::uint32_t passes = rows_read - kReportRows;
  const std::uint32_t state = kStepForward.times(passes)(data.generator_state);
  window.set_caption(Caption::Label7, std::to_string(kReportRows));
  const std::array<std::uint32_t, kReportRows> position = replay(rows_read, state);
  data.generator_state = state;

  std::vector<Row>& rows = data.RowTable;
  if (data.kept_block) {
    std::array<Row, kReportRows> survivors;
    data.kept_block->marks.read_again(data.kept_block->file, position.data(), position.size(), survivors.data());
    rows.assign(1, Row{});
    rows.insert(rows.end(), survivors.begin(), survivors.end());
  } else {
    // position[i] >= i + 1 and the positions rise, so moving the rows
    // forward in place never overwrites a row that is still to be moved.
    for (std::size_t i = 0; i < kReportRows; ++i) rows[i + 1] = rows[position[i]];
    rows.resize(kReportRows + 1);
  }
  data.RowCount = kReportRows;
}

// Padding of a block of twenty rows or fewer with copies of its last row.
void pad(WorkingData& data) {
  std::vector<Row>& rows = data.RowTable;
  const std::int32_t count = data.RowCount < 0 ? 0 : data.RowCount;
  if (count < kReportRows) {
    data.RepeatNote = true;
    // A block without data rows has no last row: it becomes zero rows.
    const Row last = count > 0 ? rows[static_cast<std::size_t>(count)] : Row{};
    rows.resize(kReportRows + 1);
    for (auto i = static_cast<std::size_t>(count) + 1; i <= kReportRows; ++i) rows[i] = last;
  }
  rows.resize(kReportRows + 1);
  data.RowCount = kReportRows;
}

}  // namespace

std::uint32_t utc_milliseconds_since_midnight() {
  using namespace std::chrono;
  const auto now = time_point_cast<milliseconds>(system_clock::now());
  const auto since_midnight = now - floor<days>(now);
  return static_cast<std::uint32_t>(since_midnight.count());
}

std::uint32_t draw(std::uint32_t& state, std::uint32_t n) {
  state = step_forward(state);
  return scale(state, n);
}

void FitRowsToTwenty(WorkingData& data, const Environment& environment, Window& window) {
  data.generator_state = environment.seed_clock();
  if (data.RowCount > kReportRows) {
    thin(data, window);
  } else {
    window.set_caption(Caption::Label7, std::to_string(data.RowCount - 1));
    pad(data);
  }
}

}  // namespace lakereport
