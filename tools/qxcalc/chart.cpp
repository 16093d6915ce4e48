#include "tools/qxcalc/chart.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "chart/svg_chart.h"
#include "tools/qxcalc/text.h"

namespace qxcalc {
namespace {

using qxchart::Place;

struct Drawing {
  Place place;
  std::optional<double> reference;
};

// How an export's output is drawn, as its indicator says: a signal in a
// strip, a series in a panel with the level of its own where it has one,
// or, for a smoothing of a series, over the price when the series is a
// price.
Drawing drawing_of(const Job& job, const Options& options) {
  const auto& drawing = job.indicator->drawing;
  switch (drawing.place) {
    case qxhost::Place::kSignal:
      return {Place::kSignalStrip, drawing.level};
    case qxhost::Place::kPanel:
      return {Place::kPanel, drawing.level};
    case qxhost::Place::kWithSeries:
      break;
  }
  for (const char* price : {"close", "open", "high", "low"})
    if (equals_ignoring_case(job.series_column, price))
      return {Place::kOverPrice, std::nullopt};
  for (const ColumnChoice& choice : options.choices)
    if (choice.role == "close" &&
        equals_ignoring_case(job.series_column, choice.column))
      return {Place::kOverPrice, std::nullopt};
  return {Place::kPanel, drawing.level};
}

std::vector<Place> places_of(const Options& options) {
  std::vector<Place> places;
  for (const Job& job : options.jobs)
    places.push_back(drawing_of(job, options).place);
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
                       const std::vector<JobOutcome>& outcomes) {
  qxchart::ChartRequest request;
  request.source = options.input == "-" ? "standard input" : options.input;
  request.width = options.chart_width;
  request.height = options.chart_height;
  request.log = options.log_scale;
  std::vector<qxchart::Series> series;
  // The chart takes the written positions as a mask a series.
  std::vector<std::vector<uint8_t>> written(outcomes.size());
  for (size_t k = 0; k < outcomes.size(); ++k) {
    const Job& job = options.jobs[k];
    const Drawing drawing = drawing_of(job, options);
    written[k].resize(outcomes[k].values.size());
    for (size_t i = 0; i < written[k].size(); ++i)
      written[k][i] = outcomes[k].written[static_cast<int64_t>(i)];
    series.push_back({job.title(), outcomes[k].values.data(), &written[k],
                      drawing.place, drawing.reference});
  }
  return qxchart::draw_chart(request, bars, series);
}

}  // namespace qxcalc
