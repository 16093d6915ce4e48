#include "tools/qxcalc/chart.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "tools/qxcalc/text.h"

namespace qxcalc {
namespace {

constexpr double kWidth = 1000;
constexpr double kLeft = 76;
constexpr double kRight = 24;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kTitleHeight = 52;
constexpr double kPriceHeight = 280;
constexpr double kPanelHeight = 140;
constexpr double kPanelGap = 24;
constexpr double kAxisHeight = 44;

constexpr const char* kColours[] = {"#c0392b", "#27864a", "#7d3c98",
                                    "#d35400", "#16819c", "#8c564b",
                                    "#c2408f", "#5d6d7e", "#9a9a1c"};

// One line to draw: values[i] counts where written is null or true.
struct Line {
  std::string label;
  const char* colour;
  const float* values;
  const std::vector<uint8_t>* written;
};

void append_number(std::string& out, double value) {
  append_fixed(out, value, 1);
}

void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

// The value range of a panel and its grid lines: a step of 1, 2 or 5
// times a power of ten, found without the library's logarithms so that
// every build draws the same picture.
struct Scale {
  double low = 0, high = 1;
  double step = 0;  // 0: no grid lines
  int decimals = 0;
};

Scale make_scale(double low, double high) {
  Scale scale;
  if (!(low <= high)) return scale;  // nothing to draw
  double span = high - low;
  if (span == 0) span = std::max(std::fabs(low), 1.0) / 10;
  scale.low = low - span / 20;
  scale.high = high + span / 20;
  double target = (scale.high - scale.low) / 4;
  if (!std::isfinite(target) || target == 0) return scale;
  double step = 1;
  int exponent = 0;
  for (int guard = 0; step * 10 <= target && guard < 400; ++guard) {
    step *= 10;
    ++exponent;
  }
  for (int guard = 0; step > target && guard < 400; ++guard) {
    step /= 10;
    --exponent;
  }
  if (step * 5 <= target)
    step *= 5;
  else if (step * 2 <= target)
    step *= 2;
  scale.step = step;
  scale.decimals = exponent < 0 ? -exponent : 0;
  return scale;
}

class Chart {
 public:
  Chart(const Options& options, const Bars& bars) : bars_(bars) {
    count_ = bars.records.size();
    panels_ = options.jobs.size();
    height_ = kTitleHeight + kPriceHeight +
              panels_ * (kPanelGap + kPanelHeight) + kAxisHeight;
    svg_ += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    attribute("width", kWidth);
    attribute("height", height_);
    svg_ += " viewBox=\"0 0 ";
    append_number(svg_, kWidth);
    svg_ += ' ';
    append_number(svg_, height_);
    svg_ +=
        "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    title(options.input);
  }

  void panel(double top, double height, const Line& line) {
    double low = INFINITY, high = -INFINITY;
    for (size_t i = 0; i < count_; ++i) {
      if (!plotted(line, i)) continue;
      low = std::min(low, static_cast<double>(line.values[i]));
      high = std::max(high, static_cast<double>(line.values[i]));
    }
    Scale scale = make_scale(low, high);
    frame(top, height, scale);
    if (low <= high) path(top, height, scale, line);
    legend(top, line, low <= high);
  }

  std::string finish() {
    axis();
    svg_ += "</svg>\n";
    return std::move(svg_);
  }

 private:
  static bool plotted(const Line& line, size_t i) {
    return (!line.written || (*line.written)[i]) &&
           std::isfinite(line.values[i]);
  }

  double x_of(size_t i) const {
    if (count_ < 2) return kLeft + kPlotWidth / 2;
    return kLeft + static_cast<double>(i) * kPlotWidth /
                       static_cast<double>(count_ - 1);
  }

  static double y_of(double top, double height, const Scale& scale,
                     double value) {
    return top + height -
           (value - scale.low) / (scale.high - scale.low) * height;
  }

  // ` name="value"`
  void attribute(const char* name, double value) {
    svg_ += ' ';
    svg_ += name;
    svg_ += "=\"";
    append_number(svg_, value);
    svg_ += '"';
  }

  // <name a="1.0" b="2.0"... attributes/>
  void element(const char* name,
               std::initializer_list<std::pair<const char*, double>> numbers,
               std::string_view attributes) {
    svg_ += '<';
    svg_ += name;
    for (const auto& [key, value] : numbers) attribute(key, value);
    svg_ += attributes;
    svg_ += "/>\n";
  }

  void line(double x1, double y1, double x2, double y2,
            std::string_view attributes) {
    element("line", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}},
            attributes);
  }

  void rect(double x, double y, double width, double height,
            std::string_view attributes) {
    element("rect", {{"x", x}, {"y", y}, {"width", width}, {"height", height}},
            attributes);
  }

  void text(double x, double y, const char* anchor, std::string_view words,
            const char* extra = "") {
    svg_ += "<text";
    attribute("x", x);
    attribute("y", y);
    svg_ += " text-anchor=\"";
    svg_ += anchor;
    svg_ += '"';
    svg_ += extra;
    svg_ += '>';
    append_escaped(svg_, words);
    svg_ += "</text>\n";
  }

  void title(const std::string& input) {
    std::string words = input == "-" ? "standard input" : input;
    if (count_ > 0) {
      words += ": ";
      words += date_label(0);
      words += " to ";
      words += date_label(count_ - 1);
    }
    words += " (" + std::to_string(count_) + " bars)";
    text(kLeft, 30, "start", words, " font-size=\"15\" font-weight=\"bold\"");
  }

  std::string date_label(size_t i) const {
    if (bars_.date_header.empty()) return "bar " + std::to_string(i);
    return std::string(bars_.date(i));
  }

  // Bars at which the shared axis has a labelled tick.
  std::vector<size_t> ticks() const {
    std::vector<size_t> at;
    const size_t intervals = 6;
    for (size_t k = 0; k <= intervals && count_ > 0; ++k) {
      size_t i = (count_ - 1) * k / intervals;
      if (at.empty() || at.back() != i) at.push_back(i);
    }
    return at;
  }

  void frame(double top, double height, const Scale& scale) {
    panel_tops_.push_back(top);
    panel_heights_.push_back(height);
    if (scale.step > 0) {
      double first = std::ceil(scale.low / scale.step);
      for (int k = 0; k < 100 && (first + k) * scale.step <= scale.high; ++k) {
        double value = (first + k) * scale.step;
        double y = y_of(top, height, scale, value);
        line(kLeft, y, kLeft + kPlotWidth, y, " stroke=\"#e3e3e3\"");
        std::string label;
        append_fixed(label, value == 0 ? 0.0 : value, scale.decimals);
        text(kLeft - 6, y + 4, "end", label);
      }
    }
    for (size_t i : ticks())
      line(x_of(i), top, x_of(i), top + height, " stroke=\"#eeeeee\"");
    rect(kLeft, top, kPlotWidth, height, " fill=\"none\" stroke=\"#555555\"");
  }

  // The line through every plotted value, broken where a value is
  // missing; each pixel column draws its lowest and highest value.
  void path(double top, double height, const Scale& scale, const Line& line) {
    svg_ +=
        "<path fill=\"none\" stroke-width=\"1.2\" stroke-linejoin=\"round\""
        " stroke-linecap=\"round\" stroke=\"";
    svg_ += line.colour;
    svg_ += "\" d=\"";
    bool pen_up = true;
    int segment = 0;           // points in the current piece of line
    size_t first = 0;          // its first bar
    std::vector<size_t> lone;  // bars that stand alone between gaps
    long column = -1;
    size_t low = 0, high = 0;  // bars of the column's extremes
    bool have = false;
    auto point = [&](size_t i) {
      svg_ += pen_up ? 'M' : 'L';
      append_number(svg_, x_of(i));
      svg_ += ',';
      append_number(svg_, y_of(top, height, scale, line.values[i]));
      if (pen_up) first = i;
      pen_up = false;
      ++segment;
    };
    auto flush = [&] {
      if (!have) return;
      point(std::min(low, high));
      if (low != high) point(std::max(low, high));
      have = false;
    };
    auto lift = [&] {
      flush();
      if (segment == 1) lone.push_back(first);
      pen_up = true;
      segment = 0;
    };
    for (size_t i = 0; i < count_; ++i) {
      if (!plotted(line, i)) {
        lift();
        continue;
      }
      long here = static_cast<long>(x_of(i) - kLeft);
      if (here != column) flush();
      column = here;
      if (!have) {
        low = high = i;
        have = true;
      }
      if (line.values[i] < line.values[low]) low = i;
      if (line.values[i] > line.values[high]) high = i;
    }
    lift();
    svg_ += "\"/>\n";
    for (size_t i : lone) {
      element("circle",
              {{"cx", x_of(i)},
               {"cy", y_of(top, height, scale, line.values[i])},
               {"r", 2}},
              std::string(" fill=\"") + line.colour + '"');
    }
  }

  void legend(double top, const Line& series, bool drawn) {
    const std::string label =
        drawn ? series.label : series.label + " (no value written)";
    double y = top + 16;
    rect(kLeft + 8, top + 5, 40 + 7.2 * static_cast<double>(label.size()), 17,
         " fill=\"white\" fill-opacity=\"0.85\"");
    line(kLeft + 12, y - 4, kLeft + 36, y - 4,
         std::string(" stroke-width=\"2.5\" stroke=\"") + series.colour + '"');
    text(kLeft + 42, y, "start", label);
  }

  // Date labels under the last panel.
  void axis() {
    double bottom = panel_tops_.back() + panel_heights_.back();
    std::vector<size_t> at = ticks();
    for (size_t k = 0; k < at.size(); ++k) {
      const char* anchor = k == 0               ? "start"
                           : k + 1 == at.size() ? "end"
                                                : "middle";
      text(x_of(at[k]), bottom + 18, anchor, date_label(at[k]));
    }
  }

  const Bars& bars_;
  size_t count_ = 0;
  size_t panels_ = 0;
  double height_ = 0;
  std::string svg_;
  std::vector<double> panel_tops_, panel_heights_;
};

}  // namespace

std::string make_chart(const Options& options, const Bars& bars,
                       const std::vector<Outcome>& outcomes) {
  std::vector<float> closes(bars.records.size());
  for (size_t i = 0; i < closes.size(); ++i) closes[i] = bars.records[i].close;
  Chart chart(options, bars);
  chart.panel(kTitleHeight, kPriceHeight,
              Line{"close", "#1f4e79", closes.data(), nullptr});
  double top = kTitleHeight + kPriceHeight;
  for (size_t k = 0; k < outcomes.size(); ++k) {
    top += kPanelGap;
    chart.panel(top, kPanelHeight,
                Line{options.jobs[k].label,
                     kColours[k % (sizeof kColours / sizeof kColours[0])],
                     outcomes[k].values.data(), &outcomes[k].written});
    top += kPanelHeight;
  }
  return chart.finish();
}

}  // namespace qxcalc
