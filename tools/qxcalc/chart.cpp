#include "tools/qxcalc/chart.h"

#include <cmath>
#include <string_view>

#include "chart/svg_chart.h"
#include "tools/qxcalc/text.h"

namespace qxcalc {
namespace {

using qxchart::Place;

Place place_of(const Job& job, const Options& options) {
  const std::string_view name = job.indicator->name;
  if (name == "VRXG" || name == "VOLXG") return Place::kStrip;
  if (job.indicator->series_first) {
    for (const char* price : {"close", "open", "high", "low"})
      if (equals_ignoring_case(job.series_column, price))
        return Place::kOverPrice;
    for (const ColumnChoice& choice : options.choices)
      if (choice.role == "close" &&
          equals_ignoring_case(job.series_column, choice.column))
        return Place::kOverPrice;
  }
  return Place::kPanel;
}

// Where the indicator has a level of its own: 100 for the ratios to an
// earlier close, 0 for the changes, 70 for the volume ratio (the level
// under which VRXG looks for its crossings).
std::optional<double> reference_of(const Job& job) {
  const std::string_view name = job.indicator->name;
  if (name == "MTM" || name == "CYOVAR") return 100.0;
  if (name == "VROC" || name == "KSTVAR") return 0.0;
  if (name == "VR") return 70.0;
  return std::nullopt;
}

std::vector<Place> places_of(const Options& options) {
  std::vector<Place> places;
  for (const Job& job : options.jobs) places.push_back(place_of(job, options));
  return places;
}

}  // namespace

std::string log_scale_fault(const Options& options, const Bars& bars) {
  if (options.chart.empty() || !options.log_scale) return "";
  for (size_t i = 0; i < bars.records.size(); ++i) {
    const float close = bars.records[i].close;
    if (std::isnan(close) || close > 0) continue;
    std::string value;
    append_float(value, close);
    return "--log: the close of " + qxchart::bar_label(bars, i) + " is " +
           value +
           ", and a logarithmic scale shows only prices above 0: leave out "
           "--log";
  }
  return "";
}

int chart_height(const Options& options) {
  return qxchart::chart_height(options.chart_height, places_of(options));
}

std::string make_chart(const Options& options, const Bars& bars,
                       const std::vector<Outcome>& outcomes) {
  qxchart::ChartRequest request;
  request.source = options.input == "-" ? "standard input" : options.input;
  request.width = options.chart_width;
  request.height = options.chart_height;
  request.log = options.log_scale;
  std::vector<qxchart::Series> series;
  for (size_t k = 0; k < outcomes.size(); ++k) {
    const Job& job = options.jobs[k];
    series.push_back({job.title(), outcomes[k].values.data(),
                      &outcomes[k].written, place_of(job, options),
                      reference_of(job)});
  }
  return qxchart::draw_chart(request, bars, series);
}

}  // namespace qxcalc
