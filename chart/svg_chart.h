// Draws bars and the series computed over them as a self-contained SVG
// chart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/date_grid.h"  // bar_label
#include "reader/bars_csv.h"

namespace qxchart {

using qxreader::Bars;

// Where a series is drawn: over the price, as a 0/1 signal in a thin strip
// under it, or in a panel of its own.
enum class Place { kOverPrice, kSignalStrip, kPanel };

// One series: values[i] counts where written is null or written[i] is
// true.
struct Series {
  std::string label;
  const float* values = nullptr;
  const std::vector<uint8_t>* written = nullptr;
  Place place = Place::kPanel;
  std::optional<double> reference;  // a level of its own, for a panel
};

struct ChartRequest {
  std::string source;  // what the title names the bars by
  int width = 1280;
  int height = 760;
  bool log = false;  // a logarithmic price scale
};

// The chart, request.width by request.height pixels: the close on top with
// the series placed over the price drawn over it; a thin strip under it
// for each 0/1 signal with a mark where it is 1; every other series in a
// panel of its own below, on its own scale, with its reference line. Every
// panel has the date grid (years, quarters, months, days or hours by the
// span), dates are labelled along the bottom, each series' last value is
// labelled at its right end, and each panel's legend stands above it. A
// position that was not written, or that holds no finite number, leaves a
// gap; a value alone between gaps is a dot. With more bars than pixels,
// each pixel column draws the lowest and highest value of its bars. Names
// are escaped, and bytes that XML does not allow replaced, so the chart is
// well-formed XML whatever they hold. Panels carry class="panel" and
// data-series (their colours) for tests.
std::string draw_chart(const ChartRequest& request, const Bars& bars,
                       const std::vector<Series>& series);

// The chart's height for series placed so: `asked_height`, or more when
// that leaves too little room for the panels.
int chart_height(int asked_height, const std::vector<Place>& places);

}  // namespace qxchart
