// The date grid: at which bars the vertical lines and the date labels
// stand, and what the labels say.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "reader/bars_csv.h"

namespace qxchart {

using qxreader::Bars;

struct Tick {
  size_t bar;
  std::string label;
};

// The first bar of each hour, day, week, month, quarter or year (or of
// every few), at the finest spacing that leaves a label about every 86
// pixels of `plot_width`; bars at even intervals when the dates are not
// calendar dates, or have none.
std::vector<Tick> date_ticks(const Bars& bars, double plot_width);

// Bar i as the chart labels it: its date, or "bar i" without dates.
std::string bar_label(const Bars& bars, size_t i);

}  // namespace qxchart
