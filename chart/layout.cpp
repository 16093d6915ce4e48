/*
 * Divides a chart's height between the price block and the panels below it, and sets the width
 * over which BarPositions spreads the bars.
 */
#include "chart/layout.h"

#include <algorithm>

namespace qxchart {

Layout layout_of(int asked_height, size_t strip_count, size_t panel_count) {
  const double strips = static_cast<double>(strip_count);
  const double panels = static_cast<double>(panel_count);
  constexpr double kLeastPrice = 40, kLeastPanel = 16;
  const double fixed = kTitle + kAxis +
                       (1 + strips + panels) * (kLegend + kGap) +
                       strips * kStrip;
  Layout layout;
  layout.height = std::max<double>(asked_height,
                                   fixed + kLeastPrice + panels * kLeastPanel);
  const double room = layout.height - fixed;
  layout.price = panels == 0 ? room : std::max(room * 0.45, room - panels * 90);
  layout.panel = 0;
  if (panels > 0) {
    // With room 120 and 5 panels the price first gets 54, leaving 13.2 a panel; raising these to
    // 16 cuts the price to 40.
    layout.panel = std::max(kLeastPanel, (room - layout.price) / panels);
    layout.price = room - layout.panel * panels;
  }
  return layout;
}

BarPositions::BarPositions(size_t count, int chart_width)
    : count_(count),
      plot_width_(std::max(40.0, chart_width - kLeft - kRight)) {}

}  // namespace qxchart
