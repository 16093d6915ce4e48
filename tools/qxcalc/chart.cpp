#include "tools/qxcalc/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

#include "tools/qxcalc/reading.h"
#include "tools/qxcalc/text.h"

namespace qxcalc {
namespace {

constexpr double kLeft = 64;        // the value labels
constexpr double kRight = 76;       // the last values
constexpr double kTitle = 34;       // the title line
constexpr double kLegend = 17;      // the legend line above each block
constexpr double kGap = 7;          // between blocks
constexpr double kStrip = 14;       // a signal's strip
constexpr double kAxis = 26;        // the date labels
constexpr double kCharWidth = 6.4;  // of the 11-pixel font, for layout

constexpr const char* kPriceColour = "#1f4e79";
constexpr const char* kColours[] = {"#c0392b", "#27864a", "#7d3c98",
                                    "#d35400", "#16819c", "#8c564b",
                                    "#c2408f", "#5d6d7e", "#9a9a1c"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// One series to draw: values[i] counts where written is null or true.
struct Line {
  std::string label;
  const char* colour;
  const float* values;
  const qxhost::WrittenPositions* written;
};

bool plotted(const Line& line, size_t i) {
  return (!line.written || (*line.written)[static_cast<int64_t>(i)]) &&
         std::isfinite(line.values[i]);
}

std::string bar_label(const Bars& bars, size_t i) {
  if (bars.date_header.empty()) return "bar " + std::to_string(i);
  return std::string(bars.date(i));
}

void append_number(std::string& out, double value) {
  append_fixed(out, value, 1);
}

// The length of the well-formed UTF-8 sequence at text[i] of a character
// that XML allows, or 0 (a control character, a byte that does not begin
// or continue such a sequence, U+FFFE and U+FFFF).
size_t xml_character_length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) {
    return static_cast<unsigned char>(text[i + k]);
  };
  const unsigned char first = byte(0);
  if (first < 0x80) return first >= 0x20 && first != 0x7F ? 1 : 0;
  const size_t length = first >= 0xC2 && first <= 0xDF   ? 2
                        : first >= 0xE0 && first <= 0xEF ? 3
                        : first >= 0xF0 && first <= 0xF4 ? 4
                                                         : 0;
  if (length == 0 || length > text.size() - i) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((byte(k) & 0xC0) != 0x80) return 0;
  const unsigned char second = byte(1);
  if ((first == 0xE0 && second < 0xA0) || (first == 0xED && second > 0x9F) ||
      (first == 0xF0 && second < 0x90) || (first == 0xF4 && second > 0x8F))
    return 0;
  if (first == 0xEF && second == 0xBF && byte(2) >= 0xBE) return 0;
  return length;
}

// Text for an SVG element or attribute, well-formed XML whatever bytes it
// holds: markup characters escaped, anything XML does not allow replaced
// by U+FFFD.
void append_escaped(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = xml_character_length(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    switch (text[i]) {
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
      case '\'':
        out += "&#39;";
        break;
      default:
        out.append(text, i, length);
    }
    i += length;
  }
}

// The natural logarithm from frexp and a series in plain arithmetic, so
// that every build draws the same picture.
double natural_log(double x) {
  int exponent = 0;
  const double mantissa = std::frexp(x, &exponent);  // [0.5, 1)
  const double s = (mantissa - 1) / (mantissa + 1);  // [-1/3, 0)
  const double s2 = s * s;
  double sum = 0, power = s;
  for (int k = 1; k < 60; k += 2) {
    sum += power / k;
    power *= s2;
  }
  return 2 * sum + exponent * 0.69314718055994530942;
}

// The value range of a panel and its grid lines: a step of 1, 2 or 5
// times a power of ten, found without the library's logarithms.
struct Scale {
  double low = 0, high = 1;  // in drawn units (log10 of the value on a log
                             // scale)
  double step = 0;           // 0: no grid lines
  int decimals = 0;
  bool log = false;

  double drawn(double value) const {
    return log ? natural_log(value) / 2.30258509299404568402 : value;
  }
};

void set_step(Scale& scale, double target) {
  if (!std::isfinite(target) || target <= 0) return;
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
}

Scale make_scale(double low, double high, double height, bool log) {
  Scale scale;
  scale.log = log;
  if (!(low <= high)) return scale;  // nothing to draw
  if (log) {
    low = scale.drawn(low);
    high = scale.drawn(high);
  }
  double span = high - low;
  if (span == 0) span = std::max(std::fabs(low), 1.0) / 10;
  scale.low = low - span / 20;
  scale.high = high + span / 20;
  const double lines = std::max(1.0, std::min(8.0, height / 32));
  if (!log) set_step(scale, (scale.high - scale.low) / lines);
  return scale;
}

// A date as a calendar day and time of day, for the date grid.
// Eight bytes, as the chart keeps one per bar.
struct Moment {
  int32_t year = 0;
  int8_t month = 0, day = 0, hour = 0, minute = 0;
};

// Days since 1970-01-01 into year, month, day (proleptic Gregorian).
Moment civil(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                               day_of_era / 36524 - day_of_era / 146096) /
                              365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t m = (5 * day_of_year + 2) / 153;
  Moment moment;
  moment.day = static_cast<int8_t>(day_of_year - (153 * m + 2) / 5 + 1);
  moment.month = static_cast<int8_t>(m < 10 ? m + 3 : m - 9);
  moment.year = static_cast<int32_t>(year_of_era + era * 400 +
                                     (moment.month <= 2 ? 1 : 0));
  return moment;
}

// The moment of a bar's date read in `form`, or nothing.
std::optional<Moment> moment_of(const Bars& bars, size_t i, DateForm form) {
  const std::optional<DateKey> key = date_key(form, bars.date(i), "");
  if (!key) return std::nullopt;
  Moment m;
  int64_t nanos = key->nanos;
  if (form == DateForm::kCount) {
    // Whole seconds, or milliseconds past 10^11 seconds.
    const int64_t seconds =
        key->day >= 100000000000 ? key->day / 1000 : key->day;
    m = civil(seconds / 86400);
    nanos += seconds % 86400 * 1000000000;
  } else if (form != DateForm::kTimeOnly) {
    m.year = static_cast<int32_t>(key->day / 10000);
    m.month = static_cast<int8_t>(key->day / 100 % 100);
    m.day = static_cast<int8_t>(key->day % 100);
  }
  m.hour = static_cast<int8_t>(nanos / 3600000000000 % 25);
  m.minute = static_cast<int8_t>(nanos / 60000000000 % 60);
  return m;
}

// A spacing of the date grid: every `step` hours, days, months or years.
enum class Unit { kHour, kDay, kWeek, kMonth, kYear };
struct Level {
  Unit unit;
  int64_t step;
};
constexpr Level kLevels[] = {
    {Unit::kHour, 1},   {Unit::kHour, 2},   {Unit::kHour, 3},
    {Unit::kHour, 6},   {Unit::kHour, 12},  {Unit::kDay, 1},
    {Unit::kDay, 2},    {Unit::kWeek, 1},   {Unit::kWeek, 2},
    {Unit::kMonth, 1},  {Unit::kMonth, 3},  {Unit::kYear, 1},
    {Unit::kYear, 2},   {Unit::kYear, 5},   {Unit::kYear, 10},
    {Unit::kYear, 20},  {Unit::kYear, 50},  {Unit::kYear, 100},
    {Unit::kYear, 200}, {Unit::kYear, 500}, {Unit::kYear, 1000}};

int64_t days_of(const Moment& m) {
  return days_from_civil(m.year, m.month, m.day);
}

int64_t bucket(const Moment& m, const Level& level) {
  const int64_t day = (int64_t{m.year} * 100 + m.month) * 100 + m.day;
  // Floor division, so that days before 1970 fall into their own buckets.
  auto floor_div = [](int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
  };
  switch (level.unit) {
    case Unit::kHour:
      return day * 100 + m.hour / level.step;
    case Unit::kDay:
      return floor_div(days_of(m), level.step);
    case Unit::kWeek:
      // 1970-01-01 was a Thursday; weeks start on Mondays.
      return floor_div(days_of(m) + 3, 7 * level.step);
    case Unit::kMonth:
      return (m.year * 12 + m.month - 1) / level.step;
    case Unit::kYear:
      break;
  }
  return m.year / level.step;
}

struct Tick {
  size_t bar;
  std::string label;
};

class Chart {
 public:
  Chart(const Options& options, const Bars& bars, double height)
      : options_(options), bars_(bars) {
    count_ = bars.records.size();
    width_ = options.chart_width;
    height_ = height;
    plot_width_ = std::max(40.0, width_ - kLeft - kRight);
    svg_ += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    attribute("width", width_);
    attribute("height", height_);
    svg_ += " viewBox=\"0 0 ";
    append_number(svg_, width_);
    svg_ += ' ';
    append_number(svg_, height_);
    svg_ +=
        "\" font-family=\"sans-serif\" font-size=\"11\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    title();
    ticks_ = date_ticks();
  }

  // A panel of lines on one scale, with an optional reference line; the
  // first line decides whether the scale may be logarithmic.
  void panel(double top, double height, const std::vector<Line>& lines,
             std::optional<double> reference, bool log) {
    double low = INFINITY, high = -INFINITY;
    for (const Line& line : lines)
      for (size_t i = 0; i < count_; ++i) {
        if (!plotted(line, i) || (log && !(line.values[i] > 0))) continue;
        low = std::min(low, static_cast<double>(line.values[i]));
        high = std::max(high, static_cast<double>(line.values[i]));
      }
    const bool drawn = low <= high;
    if (reference && drawn) {
      low = std::min(low, *reference);
      high = std::max(high, *reference);
    }
    const Scale scale = make_scale(low, high, height, log && drawn);
    legend(top - kLegend, lines, drawn);
    open_panel(top, height, lines);
    grid(top, height, scale);
    if (reference && drawn) {
      const double y = y_of(top, height, scale, *reference);
      line(kLeft, y, kLeft + plot_width_, y,
           " stroke=\"#888888\" stroke-dasharray=\"5,4\"");
    }
    std::vector<std::pair<double, std::pair<std::string, const char*>>> tags;
    if (drawn) {
      for (const Line& series : lines) {
        path(top, height, scale, series);
        if (std::optional<size_t> last = last_plotted(series, scale)) {
          std::string value;
          append_value(value, series.values[*last]);
          tags.push_back({y_of(top, height, scale, series.values[*last]),
                          {value, series.colour}});
        }
      }
    }
    if (reference && drawn) {
      std::string value;
      append_fixed(value, *reference, 0);  // 0, 70, 100
      const double y = y_of(top, height, scale, *reference);
      bool clear = true;
      for (const auto& tag : tags)
        clear = clear && std::fabs(tag.first - y) > 14;
      if (clear)
        text(kLeft + plot_width_ + 6, y + 4, "start", value,
             " fill=\"#777777\"");
    }
    value_tags(top, height, tags);
    rect(kLeft, top, plot_width_, height, " fill=\"none\" stroke=\"#555555\"");
    svg_ += "</g>\n";
  }

  // A thin strip with a mark in each pixel column where the signal is 1:
  // a full mark per event while there are few bars to a column; with more
  // than eight, as tall as the share of the column's bars that are 1
  // against the largest share of any column, the density of events.
  void strip(double top, const Line& signal) {
    legend(top - kLegend, {signal}, true);
    open_panel(top, kStrip, {signal});
    rect(kLeft, top, plot_width_, kStrip, " fill=\"#f4f4f4\"");
    const size_t columns = static_cast<size_t>(plot_width_) + 1;
    std::vector<uint32_t> ones(columns), bars(columns);
    for (size_t i = 0; i < count_; ++i) {
      const size_t column =
          std::min(columns - 1, static_cast<size_t>(x_of(i) - kLeft));
      ++bars[column];
      ones[column] += plotted(signal, i) && signal.values[i] == 1.0f;
    }
    double most = 0;
    for (size_t c = 0; c < columns; ++c)
      if (bars[c] > 0)
        most = std::max(most, static_cast<double>(ones[c]) / bars[c]);
    // A few bars a column: every event a full mark.
    const bool dense = count_ > 8 * columns;
    for (size_t c = 0; c < columns; ++c) {
      if (ones[c] == 0) continue;
      const double share =
          dense ? static_cast<double>(ones[c]) / bars[c] / most : 1.0;
      const double height = std::max(2.0, (kStrip - 2) * share);
      rect(
          std::min(kLeft + static_cast<double>(c) - 1, kLeft + plot_width_ - 2),
          top + kStrip - 1 - height, 2, height,
          std::string(" fill=\"") + signal.colour + '"');
    }
    for (const Tick& tick : ticks_)
      line(x_of(tick.bar), top, x_of(tick.bar), top + kStrip,
           " stroke=\"#ffffff\" stroke-opacity=\"0.6\"");
    rect(kLeft, top, plot_width_, kStrip, " fill=\"none\" stroke=\"#555555\"");
    svg_ += "</g>\n";
  }

  std::string finish(double bottom) {
    axis(bottom);
    svg_ += "</svg>\n";
    return std::move(svg_);
  }

 private:
  double x_of(size_t i) const {
    if (count_ < 2) return kLeft + plot_width_ / 2;
    return kLeft + static_cast<double>(i) * plot_width_ /
                       static_cast<double>(count_ - 1);
  }

  static double y_of(double top, double height, const Scale& scale,
                     double value) {
    return top + height -
           (scale.drawn(value) - scale.low) / (scale.high - scale.low) * height;
  }

  std::optional<size_t> last_plotted(const Line& line,
                                     const Scale& scale) const {
    for (size_t i = count_; i-- > 0;)
      if (plotted(line, i) && (!scale.log || line.values[i] > 0)) return i;
    return std::nullopt;
  }

  // Four significant digits or so, for labels.
  static void append_value(std::string& out, double value) {
    const double size = std::fabs(value);
    const int decimals = size >= 1000 ? 0 : size >= 100 ? 1 : size >= 1 ? 2 : 4;
    append_fixed(out, value, decimals);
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
            std::string_view extra = "") {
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

  // <g class="panel" data-series="#c0392b #27864a" ...> around a block,
  // with its plot area, for tests that look at the picture.
  void open_panel(double top, double height, const std::vector<Line>& lines) {
    svg_ += "<g class=\"panel\" data-series=\"";
    for (size_t k = 0; k < lines.size(); ++k) {
      if (k > 0) svg_ += ' ';
      svg_ += lines[k].colour;
    }
    svg_ += "\" data-label=\"";
    append_escaped(svg_, lines.empty() ? "" : lines[0].label);
    svg_ += '"';
    attribute("data-x", kLeft);
    attribute("data-y", top);
    attribute("data-width", plot_width_);
    attribute("data-height", height);
    svg_ += ">\n";
  }

  void title() {
    std::string words =
        options_.input == "-" ? "standard input" : options_.input;
    if (count_ > 0) {
      words += ": ";
      words += date_label(0);
      words += " to ";
      words += date_label(count_ - 1);
    }
    words += " (" + std::to_string(count_) + (count_ == 1 ? " bar)" : " bars)");
    text(kLeft, 22, "start", words, " font-size=\"14\" font-weight=\"bold\"");
  }

  std::string date_label(size_t i) const { return bar_label(bars_, i); }

  // The date grid: the first bar of each hour, day, month, quarter or year
  // (or of every few), at the finest spacing that leaves room for labels;
  // bars at even intervals when the dates are not calendar dates.
  std::vector<Tick> date_ticks() const {
    std::vector<Tick> ticks;
    if (count_ == 0) return ticks;
    const size_t room =
        std::max<size_t>(2, static_cast<size_t>(plot_width_ / 86));
    // The boundaries of every spacing, counted in one pass over the dates
    // in the first calendar form that reads them all; the dates are read
    // again rather than kept, to spare memory.
    constexpr size_t kLevelCount = sizeof kLevels / sizeof kLevels[0];
    std::optional<DateForm> form;
    size_t boundaries[kLevelCount] = {};
    DateForm forms[2];
    const int n =
        bars_.date_header.empty() ? 0 : date_forms(bars_.date(0), forms);
    for (int k = 0; k < n && !form; ++k) {
      std::fill(std::begin(boundaries), std::end(boundaries), 0);
      std::optional<Moment> before = moment_of(bars_, 0, forms[k]);
      for (size_t i = 1; i < count_ && before; ++i) {
        const std::optional<Moment> m = moment_of(bars_, i, forms[k]);
        if (!m) before.reset();
        for (size_t l = 0; l < kLevelCount && m; ++l)
          boundaries[l] +=
              bucket(*m, kLevels[l]) != bucket(*before, kLevels[l]);
        if (m) before = m;
      }
      if (before) form = forms[k];
    }
    if (!form) {
      const size_t intervals = std::min<size_t>(room, 6);
      for (size_t k = 0; k <= intervals; ++k) {
        const size_t i = (count_ - 1) * k / intervals;
        if (ticks.empty() || ticks.back().bar != i)
          ticks.push_back({i, date_label(i)});
      }
      return ticks;
    }
    for (size_t l = 0; l < kLevelCount; ++l) {
      if (boundaries[l] == 0 || boundaries[l] > room) continue;
      Moment before = *moment_of(bars_, 0, *form);
      for (size_t i = 1; i < count_; ++i) {
        const Moment m = *moment_of(bars_, i, *form);
        if (bucket(m, kLevels[l]) != bucket(before, kLevels[l]))
          ticks.push_back({i, tick_label(m, before, kLevels[l])});
        before = m;
      }
      return ticks;
    }
    ticks.push_back({0, date_label(0)});
    return ticks;
  }

  static std::string tick_label(const Moment& m, const Moment& before,
                                const Level& level) {
    const std::string month =
        m.month >= 1 && m.month <= 12 ? kMonths[m.month - 1] : "?";
    switch (level.unit) {
      case Unit::kHour:
        if (m.day != before.day || m.month != before.month)
          return month + " " + std::to_string(m.day);
        return std::string(1, static_cast<char>('0' + m.hour / 10)) +
               static_cast<char>('0' + m.hour % 10) + ":00";
      case Unit::kDay:
      case Unit::kWeek:
        return month + " " + std::to_string(m.day);
      case Unit::kMonth:
        if (m.year != before.year) return std::to_string(m.year);
        return month;
      case Unit::kYear:
        break;
    }
    return std::to_string(m.year);
  }

  void grid(double top, double height, const Scale& scale) {
    if (scale.log) {
      // Multiples of the powers of ten in range: 1 to 9 within a decade or
      // two, 1, 2 and 5 up to three, powers alone beyond.
      const double low = scale.low, high = scale.high;
      const std::vector<double> factors =
          high - low < 1.2   ? std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}
          : high - low < 3.5 ? std::vector<double>{1, 2, 5}
                             : std::vector<double>{1};
      double power = 1;
      int exponent = 0;
      for (int guard = 0; scale.drawn(power) > low && guard < 400; ++guard) {
        power /= 10;
        --exponent;
      }
      for (int guard = 0; scale.drawn(power * 10) < low && guard < 400;
           ++guard) {
        power *= 10;
        ++exponent;
      }
      for (int guard = 0; scale.drawn(power) <= high && guard < 80; ++guard) {
        for (double factor : factors) {
          const double value = power * factor;
          const double drawn = scale.drawn(value);
          if (drawn < low || drawn > high) continue;
          grid_line(top, height, scale, value, exponent < 0 ? -exponent : 0);
        }
        power *= 10;
        ++exponent;
      }
    } else if (scale.step > 0) {
      const double first = std::ceil(scale.low / scale.step);
      for (int k = 0; k < 100 && (first + k) * scale.step <= scale.high; ++k)
        grid_line(top, height, scale, (first + k) * scale.step, scale.decimals);
    }
    for (const Tick& tick : ticks_)
      line(x_of(tick.bar), top, x_of(tick.bar), top + height,
           " stroke=\"#e6e6e6\"");
  }

  void grid_line(double top, double height, const Scale& scale, double value,
                 int decimals) {
    const double y = y_of(top, height, scale, value);
    line(kLeft, y, kLeft + plot_width_, y, " stroke=\"#e6e6e6\"");
    std::string label;
    append_fixed(label, value == 0 ? 0.0 : value, decimals);
    text(kLeft - 6, y + 4, "end", label, " fill=\"#444444\"");
  }

  // The line through every plotted value, broken where a value is
  // missing; each pixel column draws its lowest and highest value.
  void path(double top, double height, const Scale& scale, const Line& line) {
    svg_ +=
        "<path fill=\"none\" stroke-width=\"1.3\" stroke-linejoin=\"round\""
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
      if (!plotted(line, i) || (scale.log && !(line.values[i] > 0))) {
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
               {"r", 2.2}},
              std::string(" fill=\"") + line.colour + '"');
    }
  }

  // The legend on its own line above a block, never over the data.
  void legend(double top, const std::vector<Line>& lines, bool drawn) {
    double x = kLeft;
    for (const Line& series : lines) {
      const std::string label =
          drawn ? series.label : series.label + " (no value written)";
      line(
          x, top + 9, x + 16, top + 9,
          std::string(" stroke-width=\"2.5\" stroke=\"") + series.colour + '"');
      text(x + 20, top + 13, "start", label);
      x += 34 + kCharWidth * static_cast<double>(label.size());
    }
  }

  // The last value of each series at the right end, in its colour, moved
  // apart where two would touch.
  void value_tags(
      double top, double height,
      std::vector<std::pair<double, std::pair<std::string, const char*>>>
          tags) {
    std::sort(tags.begin(), tags.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    double previous = -INFINITY;
    for (auto& tag : tags) {
      tag.first = std::clamp(tag.first, top + 6, top + height - 6);
      tag.first = std::max(tag.first, previous + 14);
      previous = tag.first;
    }
    for (const auto& [y, label] : tags) {
      const double x = kLeft + plot_width_ + 3;
      rect(x, y - 7, 8 + kCharWidth * static_cast<double>(label.first.size()),
           14, std::string(" rx=\"2\" fill=\"") + label.second + '"');
      text(x + 4, y + 4, "start", label.first, " fill=\"white\"");
    }
  }

  // Date labels under the last block, none over another.
  void axis(double bottom) {
    double free_from = kLeft - 40;
    for (const Tick& tick : ticks_) {
      const double x = x_of(tick.bar);
      const double half =
          kCharWidth * static_cast<double>(tick.label.size()) / 2;
      if (x - half < free_from || x + half > width_ - 2) continue;
      line(x, bottom, x, bottom + 4, " stroke=\"#555555\"");
      text(x, bottom + 16, "middle", tick.label, " fill=\"#333333\"");
      free_from = x + half + 10;
    }
  }

  const Options& options_;
  const Bars& bars_;
  size_t count_ = 0;
  double width_ = 0, height_ = 0, plot_width_ = 0;
  std::vector<Tick> ticks_;
  std::string svg_;
};

enum class Place { kOverPrice, kSignalStrip, kPanel };

Place place_of(const Job& job, const Options& options) {
  switch (job.indicator->drawing.place) {
    case qxhost::Place::kSignal:
      return Place::kSignalStrip;
    case qxhost::Place::kPanel:
      return Place::kPanel;
    case qxhost::Place::kWithSeries:
      break;
  }
  for (const char* price : {"close", "open", "high", "low"})
    if (equals_ignoring_case(job.series_column, price))
      return Place::kOverPrice;
  for (const ColumnChoice& choice : options.choices)
    if (choice.role == "close" &&
        equals_ignoring_case(job.series_column, choice.column))
      return Place::kOverPrice;
  return Place::kPanel;
}

// Where the indicator has a level of its own (the volume ratio's 70, under
// which VRXG looks for its crossings).
std::optional<double> reference_of(const Job& job) {
  return job.indicator->drawing.level;
}

// The heights of the price panel and of each lower panel: the price takes
// about half of the room left after the strips and the other panels share
// the rest, none lower than it can be read; the chart grows taller than
// asked when that does not fit.
struct Layout {
  double height, price, panel;
};

Layout layout_of(const Options& options) {
  double strips = 0, panels = 0;
  for (const Job& job : options.jobs) {
    const Place place = place_of(job, options);
    strips += place == Place::kSignalStrip;
    panels += place == Place::kPanel;
  }
  constexpr double kLeastPrice = 40, kLeastPanel = 16;
  const double fixed = kTitle + kAxis +
                       (1 + strips + panels) * (kLegend + kGap) +
                       strips * kStrip;
  Layout layout;
  layout.height = std::max<double>(options.chart_height,
                                   fixed + kLeastPrice + panels * kLeastPanel);
  const double room = layout.height - fixed;
  layout.price = panels == 0 ? room : std::max(room * 0.45, room - panels * 90);
  layout.panel = 0;
  if (panels > 0) {
    layout.panel = std::max(kLeastPanel, (room - layout.price) / panels);
    layout.price = room - layout.panel * panels;
  }
  return layout;
}

}  // namespace

std::string log_scale_fault(const Options& options, const Bars& bars) {
  if (options.chart.empty() || !options.log_scale) return "";
  for (size_t i = 0; i < bars.records.size(); ++i) {
    const float close = bars.records[i].close;
    if (std::isnan(close) || close > 0) continue;
    std::string value;
    append_float(value, close);
    return "--log: the close of " + bar_label(bars, i) + " is " + value +
           ", and a logarithmic scale shows only prices above 0: leave out "
           "--log";
  }
  return "";
}

int chart_height(const Options& options) {
  return static_cast<int>(layout_of(options).height);
}

std::string make_chart(const Options& options, const Bars& bars,
                       const std::vector<JobOutcome>& outcomes) {
  std::vector<float> closes(bars.records.size());
  for (size_t i = 0; i < closes.size(); ++i) closes[i] = bars.records[i].close;
  std::vector<Line> price = {
      Line{bars.close_header.empty() ? "close" : bars.close_header,
           kPriceColour, closes.data(), nullptr}};
  std::vector<Line> strips;
  std::vector<std::pair<Line, std::optional<double>>> panels;
  for (size_t k = 0; k < outcomes.size(); ++k) {
    const Job& job = options.jobs[k];
    Line line{job.title(), kColours[k % (sizeof kColours / sizeof kColours[0])],
              outcomes[k].values.data(), &outcomes[k].written};
    switch (place_of(job, options)) {
      case Place::kOverPrice:
        price.push_back(line);
        break;
      case Place::kSignalStrip:
        strips.push_back(line);
        break;
      case Place::kPanel:
        panels.push_back({line, reference_of(job)});
        break;
    }
  }

  const Layout layout = layout_of(options);
  const double price_height = layout.price, panel_height = layout.panel;

  Chart chart(options, bars, layout.height);
  double top = kTitle + kLegend;
  chart.panel(top, price_height, price, std::nullopt, options.log_scale);
  top += price_height + kGap;
  for (const Line& signal : strips) {
    top += kLegend;
    chart.strip(top, signal);
    top += kStrip + kGap;
  }
  for (const auto& [line, reference] : panels) {
    top += kLegend;
    chart.panel(top, panel_height, {line}, reference, false);
    top += panel_height + kGap;
  }
  return chart.finish(top - kGap);
}

}  // namespace qxcalc
