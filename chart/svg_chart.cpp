/*
 * Sorts the series by where they are drawn, then stacks the blocks down the page with a running
 * top. The heights come from the same layout that chart_height reports, so a caller can learn the
 * final height before drawing. The price goes first, then the strips, then the panels, whatever
 * order the series came in.
 */
#include "chart/svg_chart.h"

#include <iterator>
#include <utility>

#include "chart/layout.h"
#include "chart/panes.h"

namespace qxchart {
namespace {

constexpr const char* kPriceColour = "#1f4e79";
constexpr const char* kColours[] = {"#c0392b", "#27864a", "#7d3c98",
                                    "#d35400", "#16819c", "#8c564b",
                                    "#c2408f", "#5d6d7e", "#9a9a1c"};

// Series over the price count as neither strip nor panel, since they share the price panel's room.
Layout layout_for(int asked_height, const std::vector<Place>& places) {
  size_t strips = 0, panels = 0;
  for (const Place place : places) {
    strips += place == Place::kSignalStrip;
    panels += place == Place::kPanel;
  }
  return layout_of(asked_height, strips, panels);
}

}  // namespace

int chart_height(int asked_height, const std::vector<Place>& places) {
  return static_cast<int>(layout_for(asked_height, places).height);
}

std::string draw_chart(const ChartRequest& request, const Bars& bars,
                       const std::vector<Series>& series) {
  // Line keeps a bare pointer into this vector, so it must stay alive and unresized until the
  // panel is drawn.
  std::vector<float> closes(bars.records.size());
  for (size_t i = 0; i < closes.size(); ++i) closes[i] = bars.records[i].close;
  std::vector<Line> price = {
      Line{bars.close_header.empty() ? "close" : bars.close_header,
           kPriceColour, closes.data(), nullptr}};
  std::vector<Line> strips;
  std::vector<std::pair<Line, std::optional<double>>> panels;
  std::vector<Place> places;
  for (size_t k = 0; k < series.size(); ++k) {
    // The colour follows the position among all series, whatever their place, and repeats after
    // nine: series 9 looks like series 0.
    Line line{series[k].label, kColours[k % std::size(kColours)],
              series[k].values, series[k].written};
    places.push_back(series[k].place);
    switch (series[k].place) {
      case Place::kOverPrice:
        price.push_back(line);
        break;
      case Place::kSignalStrip:
        strips.push_back(line);
        break;
      case Place::kPanel:
        panels.push_back({line, series[k].reference});
        break;
    }
  }

  const Layout layout = layout_for(request.height, places);
  Canvas canvas(request.source, request.width, layout.height, bars);
  double top = kTitle + kLegend;
  canvas.panel(top, layout.price, price, std::nullopt, request.log);
  top += layout.price + kGap;
  for (const Line& signal : strips) {
    // Room for the legend, which stands above the block's top.
    top += kLegend;
    canvas.strip(top, signal);
    top += kStrip + kGap;
  }
  for (const auto& [line, reference] : panels) {
    top += kLegend;
    canvas.panel(top, layout.panel, {line}, reference, false);
    top += layout.panel + kGap;
  }
  // The last block added a gap below itself; the labels start from its real bottom.
  return canvas.finish(top - kGap);
}

}  // namespace qxchart
