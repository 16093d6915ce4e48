// A panel's value scale: its range, its grid step, and a value's y.
#pragma once

namespace qxchart {

// The natural logarithm from frexp and a series in plain arithmetic, so
// that every build draws the same picture.
double natural_log(double x);

// The value range of a panel and its grid lines: a step of 1, 2 or 5
// times a power of ten, found without the library's logarithms.
struct Scale {
  double low = 0, high = 1;  // in drawn units (log10 of the value on a log
                             // scale)
  double step = 0;           // 0: no grid lines
  int decimals = 0;
  bool log = false;

  double drawn(double value) const {
    return log ? natural_log(value) / 2.30258509299404568402 : value;
  }

  // The y of `value` in a panel `height` high whose top is at `top`.
  double y_of(double top, double height, double value) const {
    return top + height - (drawn(value) - low) / (high - low) * height;
  }
};

// The scale of values from `low` to `high` in a panel `height` high, with
// a margin above and below; on a log scale, no step (the grid is drawn at
// the multiples of powers of ten). `low > high`: nothing to draw.
Scale make_scale(double low, double high, double height, bool log);

}  // namespace qxchart
