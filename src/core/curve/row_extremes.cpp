/*
 * Runs the scan for extremes on the Lanes type that with_lanes supplies, passing the caller's
 * array by reference to be filled.
 */
#include "core/curve/row_extremes.h"

#include "core/rows/lanes.h"

namespace lakereport {

namespace {

struct FindExtremes {
  template <typename Lanes>
  static void run(const Row* rows, std::size_t n, std::size_t (&at)[kExtremes]) {
    Lanes::row_extremes(rows, n, at);
  }
};

}  // namespace

void find_extremes(const Row* rows, std::size_t n, std::size_t (&at)[kExtremes]) {
  with_lanes<FindExtremes>(rows, n, at);
}

}  // namespace lakereport
