/*
 * Pads a value range and picks a round grid step for it. make_scale converts log bounds first, so
 * that the margins are even in drawn units.
 */
#include "chart/scale.h"

#include <algorithm>
#include <cmath>

namespace qxchart {
namespace {

void set_step(Scale& scale, double target) {
  if (!std::isfinite(target) || target <= 0) return;
  double step = 1;
  int exponent = 0;
  for (int guard = 0; step * 10 <= target && guard < 400; ++guard) {
    step *= 10;
    ++exponent;
  }
  for (int guard = 0; step > target && guard < 400; ++guard) {
    step /= 10;
    --exponent;
  }
  if (step * 5 <= target)
    step *= 5;
  else if (step * 2 <= target)
    step *= 2;
  scale.step = step;
  scale.decimals = exponent < 0 ? -exponent : 0;
}

}  // namespace

double natural_log(double x) {
  int exponent = 0;
  const double mantissa = std::frexp(x, &exponent);  // [0.5, 1)
  // ln(mantissa) is 2(s + s^3/3 + s^5/5 + ...); s2 is at most 1/9, so the terms shrink fast.
  const double s = (mantissa - 1) / (mantissa + 1);  // [-1/3, 0)
  const double s2 = s * s;
  double sum = 0, power = s;
  for (int k = 1; k < 60; k += 2) {
    sum += power / k;
    power *= s2;
  }
  return 2 * sum + exponent * 0.69314718055994530942;
}

Scale make_scale(double low, double high, double height, bool log) {
  Scale scale;
  scale.log = log;
  // Written negated so that a NaN bound also ends here.
  if (!(low <= high)) return scale;  // nothing to draw
  if (log) {
    low = scale.drawn(low);
    high = scale.drawn(high);
  }
  double span = high - low;
  // Without a span of its own, a flat range would make y_of divide by zero: 50 to 50 becomes 49.75
  // to 50.25.
  if (span == 0) span = std::max(std::fabs(low), 1.0) / 10;
  scale.low = low - span / 20;
  scale.high = high + span / 20;
  const double lines = std::max(1.0, std::min(8.0, height / 32));
  if (!log) set_step(scale, (scale.high - scale.low) / lines);
  return scale;
}

}  // namespace qxchart
