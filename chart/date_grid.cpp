/*
 * Chooses the bars that carry the date grid's lines and words their labels. date_ticks reads each
 * bar's date into a Moment, gives it a bucket number at every spacing in kLevels and counts where
 * neighbouring bars differ. The finest spacing whose count fits the width is then walked again to
 * emit the ticks. Dates that no calendar form reads throughout get evenly spaced ticks instead.
 */
#include "chart/date_grid.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "reader/dates.h"

namespace qxchart {
namespace {

using qxreader::date_forms;
using qxreader::date_key;
using qxreader::DateForm;
using qxreader::DateKey;
using qxreader::days_from_civil;

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A date as a calendar day and time of day, for the date grid.
// Eight bytes, as the chart keeps one per bar.
struct Moment {
  int32_t year = 0;
  int8_t month = 0, day = 0, hour = 0, minute = 0;
};

// Days since 1970-01-01 into year, month, day (proleptic Gregorian).
Moment civil(int64_t days) {
  // The shift moves day 0 to 0000-03-01, so that years run from March and the leap day comes last.
  // 1970-01-01 becomes 719468: era 4, year 369 of it, day 306 and m 10, which turn back into 1
  // January 1970.
  days += 719468;
  // Rounds down for negative days too, which keeps day_of_era within 0 to 146096.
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
  // 1700000000000 is past the limit and becomes 1700000000 seconds: day 19675 and 80000 seconds
  // over, so 22:13.
  if (form == DateForm::kCount) {
    // Whole seconds, or milliseconds past 10^11 seconds.
    const int64_t seconds =
        key->day >= 100000000000 ? key->day / 1000 : key->day;
    m = civil(seconds / 86400);
    nanos += seconds % 86400 * 1000000000;
  } else if (form != DateForm::kTimeOnly) {
    // The key holds the date's digits as one number: 20240315 gives 2024, 3 and 15. A time-only
    // date leaves all three at zero.
    m.year = static_cast<int32_t>(key->day / 10000);
    m.month = static_cast<int8_t>(key->day / 100 % 100);
    m.day = static_cast<int8_t>(key->day % 100);
  }
  // Modulo 25 lets a time of 24:00 stay hour 24.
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
// Must run from finest to coarsest: date_ticks takes the first spacing that fits.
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

// Numbers the stretch of time that holds m. Only equality counts, and only between numbers of the
// same level.
int64_t bucket(const Moment& m, const Level& level) {
  const int64_t day = (int64_t{m.year} * 100 + m.month) * 100 + m.day;
  // Floor division, so that days before 1970 fall into their own buckets.
  auto floor_div = [](int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
  };
  switch (level.unit) {
    case Unit::kHour:
      // The day is part of the number, so a new day always starts a new bucket: 14:00 on
      // 2024-03-15 in steps of 6 hours gives 2024031502.
      return day * 100 + m.hour / level.step;
    case Unit::kDay:
      return floor_div(days_of(m), level.step);
    case Unit::kWeek:
      // 1970-01-01 was a Thursday; weeks start on Mondays.
      return floor_div(days_of(m) + 3, 7 * level.step);
    case Unit::kMonth:
      // In steps of 3, March 2024 gives 24290 / 3 = 8096 and April 8097, so quarters start in
      // January.
      return (m.year * 12 + m.month - 1) / level.step;
    case Unit::kYear:
      break;
  }
  return m.year / level.step;
}

// `before` is the previous bar, not the previous tick. That is enough, because a change of day
// always opens an hour bucket and a change of year a month bucket, so the bar that brings the
// change is itself a tick.
std::string tick_label(const Moment& m, const Moment& before,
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

}  // namespace

std::string bar_label(const Bars& bars, size_t i) {
  if (bars.date_header.empty()) return "bar " + std::to_string(i);
  return std::string(bars.date(i));
}

std::vector<Tick> date_ticks(const Bars& bars, double plot_width) {
  const size_t count = bars.records.size();
  std::vector<Tick> ticks;
  if (count == 0) return ticks;
  // A plot 860 pixels wide has room for 10 labels.
  const size_t room = std::max<size_t>(2, static_cast<size_t>(plot_width / 86));
  // The boundaries of every spacing, counted in one pass over the dates in
  // the first calendar form that reads them all; the dates are read again
  // rather than kept, to spare memory.
  constexpr size_t kLevelCount = std::size(kLevels);
  std::optional<DateForm> form;
  size_t boundaries[kLevelCount] = {};
  DateForm forms[2];
  const int n = bars.date_header.empty() ? 0 : date_forms(bars.date(0), forms);
  for (int k = 0; k < n && !form; ++k) {
    std::fill(std::begin(boundaries), std::end(boundaries), 0);
    std::optional<Moment> before = moment_of(bars, 0, forms[k]);
    for (size_t i = 1; i < count && before; ++i) {
      const std::optional<Moment> m = moment_of(bars, i, forms[k]);
      // One unreadable date rules the form out: the empty `before` ends the loop and keeps `form`
      // unset, and the next form starts from cleared counts.
      if (!m) before.reset();
      for (size_t l = 0; l < kLevelCount && m; ++l)
        boundaries[l] += bucket(*m, kLevels[l]) != bucket(*before, kLevels[l]);
      if (m) before = m;
    }
    if (before) form = forms[k];
  }
  if (!form) {
    const size_t intervals = std::min<size_t>(room, 6);
    for (size_t k = 0; k <= intervals; ++k) {
      // Includes the first and last bar. With 3 bars and 6 intervals i runs 0, 0, 0, 1, 1, 1, 2,
      // and the repeats are dropped.
      const size_t i = (count - 1) * k / intervals;
      if (ticks.empty() || ticks.back().bar != i)
        ticks.push_back({i, bar_label(bars, i)});
    }
    return ticks;
  }
  for (size_t l = 0; l < kLevelCount; ++l) {
    if (boundaries[l] == 0 || boundaries[l] > room) continue;
    // Has a value for every bar, since `form` is set only after all dates were read in it.
    Moment before = *moment_of(bars, 0, *form);
    for (size_t i = 1; i < count; ++i) {
      const Moment m = *moment_of(bars, i, *form);
      if (bucket(m, kLevels[l]) != bucket(before, kLevels[l]))
        ticks.push_back({i, tick_label(m, before, kLevels[l])});
      before = m;
    }
    return ticks;
  }
  // Reached when no spacing fits, as with a single bar or when all bars share one hour.
  ticks.push_back({0, bar_label(bars, 0)});
  return ticks;
}

}  // namespace qxchart
