// The chart's blocks drawn into SVG: the title, a panel of lines on one
// scale, a signal's strip, and the date labels along the bottom.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/date_grid.h"
#include "chart/layout.h"
#include "chart/scale.h"
#include "chart/svg_writer.h"

namespace qxchart {

// One series to draw: values[i] counts where written is null or true.
struct Line {
  std::string label;
  const char* colour;
  const float* values;
  const std::vector<uint8_t>* written;
};

class Canvas {
 public:
  // A chart `width` by `height` of `bars`, titled with `source`, the span
  // of the dates and the number of bars.
  Canvas(const std::string& source, int width, double height, const Bars& bars);

  // A panel of lines on one scale, with an optional reference line; `log`
  // draws it on a logarithmic scale.
  void panel(double top, double height, const std::vector<Line>& lines,
             std::optional<double> reference, bool log);

  // A thin strip with a mark in each pixel column where the signal is 1:
  // a full mark per event while there are few bars to a column; with more
  // than eight, as tall as the share of the column's bars that are 1
  // against the largest share of any column, the density of events.
  void strip(double top, const Line& signal);

  // The date labels under the last block, whose bottom is at `bottom`; the
  // whole document.
  std::string finish(double bottom);

 private:
  struct Tag {
    double y;
    std::string value;
    const char* colour;
  };

  void title(const std::string& source);
  void open_panel(double top, double height, const std::vector<Line>& lines);
  void grid(double top, double height, const Scale& scale);
  void grid_line(double top, double height, const Scale& scale, double value,
                 int decimals);
  void path(double top, double height, const Scale& scale, const Line& line);
  void legend(double top, const std::vector<Line>& lines, bool drawn);
  void value_tags(double top, double height, std::vector<Tag> tags);
  std::optional<size_t> last_plotted(const Line& line,
                                     const Scale& scale) const;

  const Bars& bars_;
  double width_;
  BarPositions x_;
  std::vector<Tick> ticks_;
  SvgWriter svg_;
};

}  // namespace qxchart
