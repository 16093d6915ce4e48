/*
 * Draws the chart's blocks as SVG. The constructor fixes the bar positions and date ticks that all
 * blocks share and writes the title; panel and strip then each add a legend and a framed group at
 * the height they are given, and finish puts the date labels under the last one. SVG paints in
 * document order, so the order of the calls within a block decides what covers what: grid first,
 * then data, then tags and frame.
 */
#include "chart/panes.h"

#include <algorithm>
#include <cmath>

namespace qxchart {
namespace {

// Without a `written` mask every finite value counts. NaN and infinities are gaps, which keeps
// them out of the ranges and the path.
bool plotted(const Line& line, size_t i) {
  return (!line.written || (*line.written)[i]) && std::isfinite(line.values[i]);
}

// Four significant digits or so, for labels.
void append_value(std::string& out, double value) {
  const double size = std::fabs(value);
  const int decimals = size >= 1000 ? 0 : size >= 100 ? 1 : size >= 1 ? 2 : 4;
  append_fixed(out, value, decimals);
}

}  // namespace

// ticks_ is computed from x_, and svg_ from width_, so the class must declare x_ before ticks_ and
// width_ before svg_: members are initialised in order of declaration. The title reads x_ and
// writes to svg_, so it waits for the body.
Canvas::Canvas(const std::string& source, int width, double height,
               const Bars& bars)
    : bars_(bars),
      width_(width),
      x_(bars.records.size(), width),
      ticks_(date_ticks(bars, x_.plot_width())),
      svg_(width_, height) {
  title(source);
}

void Canvas::panel(double top, double height, const std::vector<Line>& lines,
                   std::optional<double> reference, bool log) {
  const size_t count = x_.count();
  const double plot_width = x_.plot_width();
  // An empty range to start from: if no value is plotted, low stays above high and `drawn` comes
  // out false.
  double low = INFINITY, high = -INFINITY;
  for (const Line& line : lines)
    for (size_t i = 0; i < count; ++i) {
      // A logarithmic scale has no place for zero or less. path and last_plotted apply the same
      // test, so the range, the line and the tag agree on which values exist.
      if (!plotted(line, i) || (log && !(line.values[i] > 0))) continue;
      low = std::min(low, static_cast<double>(line.values[i]));
      high = std::max(high, static_cast<double>(line.values[i]));
    }
  const bool drawn = low <= high;
  // Widens the range so that the reference line falls inside the panel even when no value comes
  // near it.
  if (reference && drawn) {
    low = std::min(low, *reference);
    high = std::max(high, *reference);
  }
  const Scale scale = make_scale(low, high, height, log && drawn);
  legend(top - kLegend, lines, drawn);
  // Opens a group that the closing tag at the end of this function must match.
  open_panel(top, height, lines);
  grid(top, height, scale);
  if (reference && drawn) {
    const double y = scale.y_of(top, height, *reference);
    svg_.line(kLeft, y, kLeft + plot_width, y,
              " stroke=\"#888888\" stroke-dasharray=\"5,4\"");
  }
  std::vector<Tag> tags;
  if (drawn) {
    for (const Line& series : lines) {
      path(top, height, scale, series);
      if (std::optional<size_t> last = last_plotted(series, scale)) {
        std::string value;
        append_value(value, series.values[*last]);
        tags.push_back({scale.y_of(top, height, series.values[*last]), value,
                        series.colour});
      }
    }
  }
  if (reference && drawn) {
    std::string value;
    append_fixed(value, *reference, 0);  // 0, 70, 100
    const double y = scale.y_of(top, height, *reference);
    // The reference label gives way when a value tag's centre lies within 14 pixels, the height of
    // a tag. This has to come before value_tags, which takes the tags over.
    bool clear = true;
    for (const Tag& tag : tags) clear = clear && std::fabs(tag.y - y) > 14;
    if (clear)
      svg_.text(kLeft + plot_width + 6, y + 4, "start", value,
                " fill=\"#777777\"");
  }
  value_tags(top, height, std::move(tags));
  svg_.rect(kLeft, top, plot_width, height,
            " fill=\"none\" stroke=\"#555555\"");
  svg_.raw("</g>\n");
}

void Canvas::strip(double top, const Line& signal) {
  const size_t count = x_.count();
  const double plot_width = x_.plot_width();
  legend(top - kLegend, {signal}, true);
  open_panel(top, kStrip, {signal});
  svg_.rect(kLeft, top, plot_width, kStrip, " fill=\"#f4f4f4\"");
  // One column more than the width, because the last bar stands exactly at plot_width.
  const size_t columns = static_cast<size_t>(plot_width) + 1;
  std::vector<uint32_t> ones(columns), bars(columns);
  for (size_t i = 0; i < count; ++i) {
    const size_t column =
        std::min(columns - 1, static_cast<size_t>(x_.x_of(i) - kLeft));
    ++bars[column];
    // Only a plotted value of exactly 1 is an event; other values count as bars without one.
    ones[column] += plotted(signal, i) && signal.values[i] == 1.0f;
  }
  double most = 0;
  for (size_t c = 0; c < columns; ++c)
    if (bars[c] > 0)
      most = std::max(most, static_cast<double>(ones[c]) / bars[c]);
  // A few bars a column: every event a full mark.
  const bool dense = count > 8 * columns;
  for (size_t c = 0; c < columns; ++c) {
    // Also keeps the division below from meaning 0 / 0: a column with an event has bars, and then
    // `most` is above zero.
    if (ones[c] == 0) continue;
    const double share =
        dense ? static_cast<double>(ones[c]) / bars[c] / most : 1.0;
    // In a dense strip a column with events on 2 of 10 bars, where the busiest has 4 of 10, gets
    // share 0.5 and a mark 6 pixels high out of 12. Rare events still show as 2 pixels.
    const double height = std::max(2.0, (kStrip - 2) * share);
    svg_.rect(
        std::min(kLeft + static_cast<double>(c) - 1, kLeft + plot_width - 2),
        top + kStrip - 1 - height, 2, height,
        std::string(" fill=\"") + signal.colour + '"');
  }
  // Drawn after the marks, so that the date lines stay visible across them.
  for (const Tick& tick : ticks_)
    svg_.line(x_.x_of(tick.bar), top, x_.x_of(tick.bar), top + kStrip,
              " stroke=\"#ffffff\" stroke-opacity=\"0.6\"");
  svg_.rect(kLeft, top, plot_width, kStrip,
            " fill=\"none\" stroke=\"#555555\"");
  svg_.raw("</g>\n");
}

// Date labels under the last block, none over another.
std::string Canvas::finish(double bottom) {
  // Lets the first label reach up to 40 pixels left of the plot area.
  double free_from = kLeft - 40;
  for (const Tick& tick : ticks_) {
    const double x = x_.x_of(tick.bar);
    // An estimate from the character count: "09:00" is taken as 32 pixels wide, so half is 16.
    const double half = kCharWidth * static_cast<double>(tick.label.size()) / 2;
    if (x - half < free_from || x + half > width_ - 2) continue;
    svg_.line(x, bottom, x, bottom + 4, " stroke=\"#555555\"");
    svg_.text(x, bottom + 16, "middle", tick.label, " fill=\"#333333\"");
    // Moves on only for a label that was written, so a skipped one does not block the next.
    free_from = x + half + 10;
  }
  return svg_.finish();
}

std::optional<size_t> Canvas::last_plotted(const Line& line,
                                           const Scale& scale) const {
  // Testing before decrementing lets the unsigned index reach 0, and skips the loop when there are
  // no bars.
  for (size_t i = x_.count(); i-- > 0;)
    if (plotted(line, i) && (!scale.log || line.values[i] > 0)) return i;
  return std::nullopt;
}

// <g class="panel" data-series="#c0392b #27864a" ...> around a block, with
// its plot area, for tests that look at the picture.
void Canvas::open_panel(double top, double height,
                        const std::vector<Line>& lines) {
  svg_.raw("<g class=\"panel\" data-series=\"");
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) svg_.raw(" ");
    // Colours go in as they are and must hold nothing that needs escaping in an attribute; the
    // label is free text and is escaped.
    svg_.raw(lines[k].colour);
  }
  svg_.raw("\" data-label=\"");
  svg_.escaped(lines.empty() ? "" : lines[0].label);
  svg_.raw("\"");
  svg_.attribute("data-x", kLeft);
  svg_.attribute("data-y", top);
  svg_.attribute("data-width", x_.plot_width());
  svg_.attribute("data-height", height);
  svg_.raw(">\n");
}

void Canvas::title(const std::string& source) {
  const size_t count = x_.count();
  std::string words = source;
  if (count > 0) {
    words += ": ";
    words += bar_label(bars_, 0);
    words += " to ";
    words += bar_label(bars_, count - 1);
  }
  words += " (" + std::to_string(count) + (count == 1 ? " bar)" : " bars)");
  svg_.text(kLeft, 22, "start", words,
            " font-size=\"14\" font-weight=\"bold\"");
}

void Canvas::grid(double top, double height, const Scale& scale) {
  if (scale.log) {
    // Multiples of the powers of ten in range: 1 to 9 within a decade or
    // two, 1, 2 and 5 up to three, powers alone beyond.
    const double low = scale.low, high = scale.high;
    const std::vector<double> factors =
        high - low < 1.2   ? std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}
        : high - low < 3.5 ? std::vector<double>{1, 2, 5}
                           : std::vector<double>{1};
    // Finds the power of ten just below the range, so that its multiples are tried too: from 25 to
    // 350 it starts at 10 and draws 30 to 90, then 100, 200 and 300. The guards bound the loops
    // whatever the scale returns.
    double power = 1;
    int exponent = 0;
    for (int guard = 0; scale.drawn(power) > low && guard < 400; ++guard) {
      power /= 10;
      --exponent;
    }
    for (int guard = 0; scale.drawn(power * 10) < low && guard < 400; ++guard) {
      power *= 10;
      ++exponent;
    }
    for (int guard = 0; scale.drawn(power) <= high && guard < 80; ++guard) {
      for (double factor : factors) {
        const double value = power * factor;
        const double drawn = scale.drawn(value);
        if (drawn < low || drawn > high) continue;
        // Below 1 each power needs one more decimal: multiples of 0.01 have exponent -2 and two
        // decimals.
        grid_line(top, height, scale, value, exponent < 0 ? -exponent : 0);
      }
      power *= 10;
      ++exponent;
    }
  } else if (scale.step > 0) {
    // The first multiple of the step inside the range: low 97 and step 5 give 20, so 100.
    // Multiplying each time, rather than adding the step, keeps rounding errors from building up.
    const double first = std::ceil(scale.low / scale.step);
    for (int k = 0; k < 100 && (first + k) * scale.step <= scale.high; ++k)
      grid_line(top, height, scale, (first + k) * scale.step, scale.decimals);
  }
  for (const Tick& tick : ticks_)
    svg_.line(x_.x_of(tick.bar), top, x_.x_of(tick.bar), top + height,
              " stroke=\"#e6e6e6\"");
}

void Canvas::grid_line(double top, double height, const Scale& scale,
                       double value, int decimals) {
  const double y = scale.y_of(top, height, value);
  svg_.line(kLeft, y, kLeft + x_.plot_width(), y, " stroke=\"#e6e6e6\"");
  std::string label;
  // Negative zero equals zero, so this drops its sign before it can reach the label.
  append_fixed(label, value == 0 ? 0.0 : value, decimals);
  svg_.text(kLeft - 6, y + 4, "end", label, " fill=\"#444444\"");
}

// The line through every plotted value, broken where a value is missing;
// each pixel column draws its lowest and highest value; a value alone
// between gaps is a dot.
void Canvas::path(double top, double height, const Scale& scale,
                  const Line& line) {
  std::string d;
  bool pen_up = true;
  int segment = 0;           // points in the current piece of line
  size_t first = 0;          // its first bar
  std::vector<size_t> lone;  // bars that stand alone between gaps
  long column = -1;
  size_t low = 0, high = 0;  // bars of the column's extremes
  bool have = false;
  // Appends bar i to the path, starting a new piece after a gap and remembering where it began.
  auto point = [&](size_t i) {
    d += pen_up ? 'M' : 'L';
    append_fixed(d, x_.x_of(i), 1);
    d += ',';
    append_fixed(d, scale.y_of(top, height, line.values[i]), 1);
    if (pen_up) first = i;
    pen_up = false;
    ++segment;
  };
  // Writes the column's extremes in bar order, so that the line never runs backwards. Values 5, 9,
  // 2, 4 at bars 10 to 13 give points at bars 11 and 12; a flat column gives one.
  auto flush = [&] {
    if (!have) return;
    point(std::min(low, high));
    if (low != high) point(std::max(low, high));
    have = false;
  };
  // Ends a piece. The flush comes first because it may add the points that decide whether the
  // piece is a lone one. Equal values within one column also make a single point and so become a
  // dot.
  auto lift = [&] {
    flush();
    if (segment == 1) lone.push_back(first);
    pen_up = true;
    segment = 0;
  };
  for (size_t i = 0; i < x_.count(); ++i) {
    if (!plotted(line, i) || (scale.log && !(line.values[i] > 0))) {
      lift();
      continue;
    }
    const long here = x_.column_of(i);
    // Must precede the update of low and high, which still belong to the column just left.
    if (here != column) flush();
    column = here;
    if (!have) {
      low = high = i;
      have = true;
    }
    if (line.values[i] < line.values[low]) low = i;
    if (line.values[i] > line.values[high]) high = i;
  }
  // Writes out the last column, which no later bar would flush.
  lift();
  svg_.raw(
      "<path fill=\"none\" stroke-width=\"1.3\" stroke-linejoin=\"round\""
      " stroke-linecap=\"round\" stroke=\"");
  svg_.raw(line.colour);
  svg_.raw("\" d=\"");
  svg_.raw(d);
  svg_.raw("\"/>\n");
  // A path piece that is only a move draws nothing, hence the circles.
  for (size_t i : lone) {
    svg_.element("circle",
                 {{"cx", x_.x_of(i)},
                  {"cy", scale.y_of(top, height, line.values[i])},
                  {"r", 2.2}},
                 std::string(" fill=\"") + line.colour + '"');
  }
}

// The legend on its own line above a block, never over the data.
void Canvas::legend(double top, const std::vector<Line>& lines, bool drawn) {
  double x = kLeft;
  for (const Line& series : lines) {
    const std::string label =
        drawn ? series.label : series.label + " (no value written)";
    svg_.line(
        x, top + 9, x + 16, top + 9,
        std::string(" stroke-width=\"2.5\" stroke=\"") + series.colour + '"');
    svg_.text(x + 20, top + 13, "start", label);
    // 34 is the 16-pixel sample, 4 pixels to the text and 14 before the next entry.
    x += 34 + kCharWidth * static_cast<double>(label.size());
  }
}

// The last value of each series at the right end, in its colour, moved
// apart where two would touch.
void Canvas::value_tags(double top, double height, std::vector<Tag> tags) {
  // Sorted from the top down, one pass is enough to push each tag clear of the one above: 50, 52
  // and 60 become 50, 64 and 78.
  std::sort(tags.begin(), tags.end(),
            [](const Tag& a, const Tag& b) { return a.y < b.y; });
  double previous = -INFINITY;
  for (Tag& tag : tags) {
    // std::clamp needs its bounds in order, so the block must be at least 12 pixels high.
    tag.y = std::clamp(tag.y, top + 6, top + height - 6);
    tag.y = std::max(tag.y, previous + 14);
    previous = tag.y;
  }
  for (const Tag& tag : tags) {
    const double x = kLeft + x_.plot_width() + 3;
    svg_.rect(x, tag.y - 7,
              8 + kCharWidth * static_cast<double>(tag.value.size()), 14,
              std::string(" rx=\"2\" fill=\"") + tag.colour + '"');
    svg_.text(x + 4, tag.y + 4, "start", tag.value, " fill=\"white\"");
  }
}

}  // namespace qxchart
