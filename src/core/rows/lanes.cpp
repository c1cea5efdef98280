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

}  // namespace

RowLanes row_lanes() { return chosen_row_lanes(); }

bool use_row_lanes(RowLanes lanes) {
  if (lanes > best_row_lanes()) return false;
  chosen_row_lanes() = lanes;
  return true;
}

}  // namespace lakereport
