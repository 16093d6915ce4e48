// Draws the price and each export's output as a self-contained SVG chart.
#pragma once

#include <string>
#include <vector>

#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/reading.h"
#include "tools/qxcalc/run.h"

namespace qxcalc {

// The chart, options.chart_width by options.chart_height pixels: the close
// on top with the moving averages of a price (EMA, DMA) drawn over it; a
// thin strip under it for each 0/1 signal (VRXG, VOLXG) with a mark where
// it is 1; every other export in a panel of its own below, on its own
// scale, with a reference line where one has meaning. Every panel has the
// date grid (years, quarters, months, days or hours by the span), dates
// are labelled along the bottom, each series' last value is labelled at
// its right end, and each panel's legend stands above it. A position that
// was not written, or that holds no finite number, leaves a gap; a value
// alone between gaps is a dot. With more bars than pixels, each pixel
// column draws the lowest and highest value of its bars. Panels carry
// class="panel" and data-series (their colours) for tests.
// The chart's height: options.chart_height, or more when that leaves too
// little room for the panels.
int chart_height(const Options& options);

// Why --log cannot draw the bars (a close at or below 0), or empty.
std::string log_scale_fault(const Options& options, const Bars& bars);

std::string make_chart(const Options& options, const Bars& bars,
                       const std::vector<JobOutcome>& outcomes);

}  // namespace qxcalc
