// Where things go on the chart: the margins and the heights of its blocks,
// the heights of the panels, and each bar's x.
#pragma once

#include <cstddef>

namespace qxchart {

constexpr double kLeft = 64;        // the value labels
constexpr double kRight = 76;       // the last values
constexpr double kTitle = 34;       // the title line
constexpr double kLegend = 17;      // the legend line above each block
constexpr double kGap = 7;          // between blocks
constexpr double kStrip = 14;       // a signal's strip
constexpr double kAxis = 26;        // the date labels
constexpr double kCharWidth = 6.4;  // of the 11-pixel font, for layout

// The heights of the whole chart, of the price panel and of each lower
// panel: the price takes about half of the room left after the strips and
// the other panels share the rest, none lower than it can be read; the
// chart grows taller than asked when that does not fit.
struct Layout {
  double height, price, panel;
};

Layout layout_of(int asked_height, size_t strips, size_t panels);

// The bars spread evenly across the plot area, the first at its left edge
// and the last at its right; a single bar in the middle.
class BarPositions {
 public:
  BarPositions(size_t count, int chart_width);

  double x_of(size_t i) const {
    if (count_ < 2) return kLeft + plot_width_ / 2;
    return kLeft + static_cast<double>(i) * plot_width_ /
                       static_cast<double>(count_ - 1);
  }
  // The pixel column of bar i, counted from the plot area's left edge.
  long column_of(size_t i) const { return static_cast<long>(x_of(i) - kLeft); }

  size_t count() const { return count_; }
  double plot_width() const { return plot_width_; }

 private:
  size_t count_;
  double plot_width_;
};

}  // namespace qxchart
