/*
 * Turns a range of values into a chart axis and thins a curve for drawing. A scale starts from a
 * wanted step, which is rounded up to the 1-2-5 series, and then both ends are moved outwards to
 * multiples of it. Ticks and labels are computed afterwards from the scale alone, so the decimals
 * follow its step. The thinning is separate and works in one pass over the points.
 */
#include "batch/plot_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lakereport {

namespace {

// The first step of 1, 2, 5, 10, 20, ... (times powers of ten) that is at
// least `wanted`.
double step_at_least(double wanted) {
  // Written as a negation so that NaN, like zero and negatives, gives 1 and never reaches log10.
  if (!(wanted > 0)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(wanted)));
  // For 0.3 the power is 0.1, and 0.5 is the first product large enough. The tolerance keeps a
  // rounding error in `wanted` from skipping to the next step.
  for (const double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= wanted * (1 - 1e-12)) return m * power;
  return 10 * power;
}

void widen_empty_range(double& min, double& max) {
  if (min < max) return;
  if (min == 0) {
    max = 1;
    return;
  }
  const double d = std::fabs(min) / 10;
  min -= d;
  max += d;
}

AxisScale scale_with_step(double min, double max, double step) {
  AxisScale s;
  s.step = step;
  s.low = std::floor(min / step) * step;
  s.high = std::ceil(max / step) * step;
  if (!(s.low < s.high)) s.high = s.low + step;
  return s;
}

// "1.5×10³⁶": three significant digits at most, the power in superscript.
std::string scientific(double value) {
  if (value == 0) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.2e", std::fabs(value));
  std::string mantissa(text, std::strchr(text, 'e'));
  const int exponent = std::atoi(std::strchr(text, 'e') + 1);
  while (mantissa.back() == '0') mantissa.pop_back();
  if (mantissa.back() == '.') mantissa.pop_back();
  static const char* const kSuperscript[] = {"\u2070", "\u00B9", "\u00B2", "\u00B3", "\u2074",
                                             "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  std::string power = exponent < 0 ? "\u207B" : "";
  for (const char digit : std::to_string(std::abs(exponent))) power += kSuperscript[digit - '0'];
  return (value < 0 ? std::string(kMinusSign) : std::string()) + mantissa + "\u00D710" + power;
}

}  // namespace

std::string grouped_digits(std::string digits) {
  // Without a point, find gives npos and the minimum makes the whole text the whole part.
  const std::size_t whole = std::min(digits.find('.'), digits.size());
  if (whole > 4)
    for (std::size_t i = whole; i > 3; i -= 3) digits.insert(i - 3, kThinSpace);
  return digits;
}

std::vector<double> AxisScale::ticks() const {
  std::vector<double> out;
  const double first = std::ceil(low / step - 1e-9);
  const double last = std::floor(high / step + 1e-9);
  // Multiplying by k avoids the error that repeated adding would build up; a k of negative zero
  // becomes plain 0.
  for (double k = first; k <= last && out.size() < 1000; ++k) out.push_back(k == 0 ? 0.0 : k * step);
  return out;
}

std::string AxisScale::label(double value) const {
  char text[64];
  const double magnitude = std::max(std::fabs(low), std::fabs(high));
  if (magnitude >= 1e12 || step < 1e-6) return scientific(value);
  // A step of 0.05 has a floored logarithm of -2, hence two decimals; a step of 20 gives -1, held
  // at 0.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value));
  const std::string digits = grouped_digits(text);
  // A value that rounds to zero is shown without a sign; the minus sign is
  // the typographic one.
  const bool zero = digits.find_first_not_of("0.") == std::string::npos;
  return (value < 0 && !zero ? std::string(kMinusSign) : std::string()) + digits;
}

AxisScale round_scale(double min, double max, int most_ticks, double least_step) {
  widen_empty_range(min, max);
  // `most_ticks` divides the range, so the ticks can outnumber it: 0 to 97 with 5 wants 19.4,
  // takes 20 and has six ticks, 0 to 100.
  const double step = step_at_least(std::max((max - min) / std::max(1, most_ticks), least_step));
  return scale_with_step(min, max, step);
}

AxisScale coarser_scale(const AxisScale& scale, double min, double max) {
  widen_empty_range(min, max);
  // The factor 1.5 moves exactly one step on: 1 to 2, 2 to 5, 5 to 10.
  return scale_with_step(min, max, step_at_least(scale.step * 1.5));
}

std::vector<PlotPoint> reduce_to_strips(const std::vector<PlotPoint>& line, double strip) {
  std::vector<PlotPoint> out;
  out.reserve(std::min<std::size_t>(line.size(), 4096));
  std::size_t start = 0;
  while (start < line.size()) {
    const double band = std::floor(line[start].y / strip);
    std::size_t left = start;
    std::size_t right = start;
    std::size_t end = start + 1;
    for (; end < line.size() && std::floor(line[end].y / strip) == band; ++end) {
      if (line[end].x < line[left].x) left = end;
      if (line[end].x > line[right].x) right = end;
    }
    std::size_t kept[4] = {start, left, right, end - 1};
    // Sorting the indices restores the line's order and puts equal ones side by side, so a point
    // with several roles is written once.
    std::sort(std::begin(kept), std::end(kept));
    for (std::size_t k = 0; k < 4; ++k)
      if (k == 0 || kept[k] != kept[k - 1]) out.push_back(line[kept[k]]);
    start = end;
  }
  return out;
}

}  // namespace lakereport
