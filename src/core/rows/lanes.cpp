/*
 * Picks the kind of lanes at first use and keeps it in one static, which use_row_lanes() may
 * replace; with_lanes reads it at each call, so a change holds from the next kernel on.
 */
#include "core/rows/lanes.h"

namespace lakereport {

namespace {

// The widest kind of lanes that the processor and the build have.
RowLanes best_row_lanes() {
  if (Avx2Lanes::kKind == RowLanes::kAvx2 && Avx2Lanes::available()) return RowLanes::kAvx2;
  return Sse2Lanes::kKind;
}

RowLanes& chosen_row_lanes() {
  static RowLanes lanes = best_row_lanes();
  return lanes;
}

struct FindLineEnds {
  template <typename Lanes>
  static std::size_t run(const char* p, std::size_t n, LineMasks* out) {
    // The masks of the run with the Ctrl-Z are stored too, though not counted.
    for (std::size_t g = 0; g < n; ++g, p += 64)
      if ((out[g] = Lanes::line_masks_of(p)).end != 0) return g;
    return n;
  }
};

}  // namespace

std::size_t line_ends_of(const char* p, std::size_t n, LineMasks* out) { return with_lanes<FindLineEnds>(p, n, out); }

RowLanes row_lanes() { return chosen_row_lanes(); }

bool use_row_lanes(RowLanes lanes) {
  // Relies on RowLanes being ordered narrowest first.
  if (lanes > best_row_lanes()) return false;
  chosen_row_lanes() = lanes;
  return true;
}

}  // namespace lakereport
