// qxcalc's --chart: where each export is drawn (the moving averages of a
// price over it, the 0/1 signals VRXG and VOLXG in strips, every other
// export in a panel with the reference line where one has meaning), drawn
// by the chart library.
#pragma once

#include <string>
#include <vector>

#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/reading.h"
#include "tools/qxcalc/run.h"

namespace qxcalc {

// The chart's height: options.chart_height, or more when that leaves too
// little room for the panels.
int chart_height(const Options& options);

// Why --log cannot draw the bars (a close at or below 0), or empty.
std::string log_scale_fault(const Options& options, const Bars& bars);

// The chart of the close and each export's output, options.chart_width by
// chart_height(options) pixels.
std::string make_chart(const Options& options, const Bars& bars,
                       const std::vector<JobOutcome>& outcomes);

}  // namespace qxcalc
