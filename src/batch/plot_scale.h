// The arithmetic of a chart: round tick steps, their labels, and a curve
// reduced to what the resolution of the picture can show.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lakereport {

inline constexpr const char* kThinSpace = "\u2009";
inline constexpr const char* kMinusSign = "\u2212";

/// Digits, with an optional fraction, with thin spaces between groups of
/// three digits of the whole part when it has five digits or more:
/// "1234.5" stays, "12345" becomes "12 345".
std::string grouped_digits(std::string digits);

/// A scale from `low` to `high` (low < high) with a tick at every multiple
/// of `step` between them; both ends are multiples of `step`, and `step` is
/// 1, 2 or 5 times a power of ten.
struct AxisScale {
  double low = 0;
  double high = 1;
  double step = 1;
  /// The ticks from low to high.
  std::vector<double> ticks() const;
  /// A tick's value as its label, in UTF-8: as many decimals as the step
  /// needs, thin spaces between groups of three digits from 10 000 up, a
  /// minus sign (U+2212) before a negative value and none before a value
  /// shown as 0. From 10^12 up, or with a step below 10^-6, at most three
  /// significant digits times a power of ten instead ("1.5×10³⁶").
  std::string label(double value) const;
};

/// The scale of the first step of the 1-2-5 series that is at least
/// (max - min) / most_ticks and at least `least_step`, with both ends
/// rounded outwards to that step. An empty range (min == max) is widened
/// first: to 0..1 when it is 0, otherwise by a tenth of the value's
/// magnitude on either side.
AxisScale round_scale(double min, double max, int most_ticks, double least_step = 0);

/// The next coarser scale of the series over the same values (for labels
/// that do not fit).
AxisScale coarser_scale(const AxisScale& scale, double min, double max);

/// A point of the drawing, in the picture's units.
struct PlotPoint {
  double x = 0;
  double y = 0;
};

/// The polyline `line` as a picture with strips `strip` units high shows it:
/// each run of consecutive points within one horizontal strip is reduced to
/// its first point, its leftmost and rightmost points and its last point, in
/// their order. Every point returned is one of `line`'s, so the extremes of
/// every strip are kept exactly.
std::vector<PlotPoint> reduce_to_strips(const std::vector<PlotPoint>& line, double strip);

}  // namespace lakereport
