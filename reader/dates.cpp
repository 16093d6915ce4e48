/*
 * Turns the text of a date and time into a DateKey, and a key into days and nanoseconds or
 * milliseconds since 1970. date_key lets date_part take the date off the front of the text, then
 * time_of reads the time and hands its tail to offset_of; date_forms finds the forms that fit by
 * trying date_key with one after another. The small parsers shorten the view they are given as
 * they read, and an empty optional means refusal. A key's day depends on its form (yyyymmdd, a
 * count or 0), so instant and epoch_milliseconds need the form the key was read with.
 */
#include "reader/dates.h"

#include "host/indicators.h"

namespace qxreader {
namespace {

// Reads 1 to `most` digits from the front of `text`.
std::optional<int64_t> digits(std::string_view& text, size_t least,
                              size_t most) {
  size_t n = 0;
  int64_t value = 0;
  while (n < text.size() && n < most && text[n] >= '0' && text[n] <= '9')
    value = value * 10 + (text[n++] - '0');
  // The view is left untouched on refusal. A longer run of digits is no refusal here: with least
  // and most both 4, "20245" gives 2024 and leaves "5" for the caller to deal with.
  if (n < least) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

using qxhost::equals_ignoring_case;

// Callers that ignore the result treat the character as optional.
bool take(std::string_view& text, char c) {
  if (text.empty() || text[0] != c) return false;
  text.remove_prefix(1);
  return true;
}

bool is_separator(char c) { return c == '-' || c == '/' || c == '.'; }

// The month indexes the table, so it must already be 1 to 12; day_of tests that first in its
// condition.
int64_t days_in_month(int64_t year, int64_t month) {
  static constexpr int8_t kDays[12] = {31, 28, 31, 30, 31, 30,
                                       31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// A day of the calendar as yyyymmdd; nothing for 2020-02-31.
std::optional<int64_t> day_of(int64_t year, int64_t month, int64_t day) {
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
    return std::nullopt;
  // 2024, 3, 5 gives 20240305, so comparing two such numbers compares the dates.
  return (year * 100 + month) * 100 + day;
}

// An English month's name or its first three letters (in any case, "Sept"
// too), taken off the front of `text`: 1 to 12.
std::optional<int64_t> month_name(std::string_view& text) {
  static constexpr const char* kMonths[12] = {
      "january", "february", "march",     "april",   "may",      "june",
      "july",    "august",   "september", "october", "november", "december"};
  size_t n = 0;
  // Setting bit 0x20 lowers an ASCII capital, so one range test covers both cases.
  while (n < text.size() &&
         ((text[n] | 0x20) >= 'a' && (text[n] | 0x20) <= 'z'))
    ++n;
  if (n < 3) return std::nullopt;
  const std::string_view word = text.substr(0, n);
  // The whole run of letters must match, so "Decem" is refused rather than read as "Dec" with a
  // rest.
  for (int64_t m = 0; m < 12; ++m) {
    const std::string_view name = kMonths[m];
    const bool whole = equals_ignoring_case(word, name);
    const bool short_form = equals_ignoring_case(word, name.substr(0, 3)) ||
                            (m == 8 && equals_ignoring_case(word, "sept"));
    if (whole || short_form) {
      text.remove_prefix(n);
      take(text, '.');
      return m + 1;
    }
  }
  return std::nullopt;
}

struct TimeOfDay {
  // Counted from midnight on the clock as written, before any offset is applied; 24:00 makes it a
  // full day.
  int64_t nanos = 0;
  int64_t offset_nanos = 0;  // east of UTC
  bool has_offset = false;
};

// Z, or +HH:MM, +HHMM, +HH (or -), at the end of a time; the whole text.
std::optional<int64_t> offset_of(std::string_view text) {
  // No offset counts as zero here; time_of tells it from "Z" by whether any text was left.
  if (text.empty() || text == "Z") return int64_t{0};
  const bool west = text[0] == '-';
  if (!west && text[0] != '+') return std::nullopt;
  text.remove_prefix(1);
  auto hours = digits(text, 2, 2);
  if (!hours) return std::nullopt;
  take(text, ':');
  int64_t minutes = 0;
  if (!text.empty()) {
    auto m = digits(text, 2, 2);
    if (!m || !text.empty()) return std::nullopt;
    minutes = *m;
  }
  // An offset stays below a day, which lets instant() get by with a carry of one day at most.
  if (*hours > 18 || minutes > 59) return std::nullopt;
  // Nanoseconds per minute: "+05:30" is 330 minutes, or 19800000000000.
  const int64_t offset = (*hours * 60 + minutes) * 60000000000;
  return west ? -offset : offset;
}

// HH:MM[:SS[.fraction]] or HHMM[SS], then an optional offset from UTC; the
// whole text.
std::optional<TimeOfDay> time_of(std::string_view text) {
  // A date without a time is midnight with no offset.
  if (text.empty()) return TimeOfDay{};
  int64_t hours = 0, minutes = 0, seconds = 0, nanos = 0;
  std::string_view rest = text;
  if (auto h = digits(rest, 1, 2); h && take(rest, ':')) {
    auto m = digits(rest, 2, 2);
    if (!m) return std::nullopt;
    hours = *h;
    minutes = *m;
    if (take(rest, ':')) {
      auto s = digits(rest, 2, 2);
      if (!s) return std::nullopt;
      seconds = *s;
      if (take(rest, '.') || take(rest, ',')) {
        // The first decimal is worth 100000000 ns, so "25" gives 250000000. After nine digits the
        // scale is 0, and further digits are consumed but add nothing.
        int64_t scale = 100000000;
        size_t n = 0;
        for (; n < rest.size() && rest[n] >= '0' && rest[n] <= '9'; ++n) {
          nanos += (rest[n] - '0') * scale;
          scale /= 10;
        }
        if (n == 0) return std::nullopt;
        rest.remove_prefix(n);
      }
    }
  } else {
    // The attempt above may have eaten digits: "0930" has lost its "09" by the time the colon is
    // missed, so reading starts again.
    rest = text;
    size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    // With exactly 4 or 6 digits counted, each two-digit read below must succeed, so the results
    // are dereferenced unchecked.
    if (n != 4 && n != 6) return std::nullopt;
    hours = *digits(rest, 2, 2);
    minutes = *digits(rest, 2, 2);
    if (n == 6) seconds = *digits(rest, 2, 2);
  }
  const std::optional<int64_t> offset = offset_of(rest);
  // 24:00 passes, and instant() carries it into the next day; a 60th second passes for leap
  // seconds.
  if (!offset || hours > 24 || minutes > 59 || seconds > 60)
    return std::nullopt;
  return TimeOfDay{((hours * 60 + minutes) * 60 + seconds) * 1000000000 + nanos,
                   *offset, !rest.empty()};
}

// The date part, with what follows it (a time after a space or T) left in
// `text`.
std::optional<int64_t> date_part(DateForm form, std::string_view& text) {
  switch (form) {
    case DateForm::kYearFirst: {
      auto year = digits(text, 4, 4);
      if (!year || text.empty() || !is_separator(text[0])) return std::nullopt;
      // Both separators must be the same: 2024-01/05 is refused.
      const char separator = text[0];
      text.remove_prefix(1);
      auto month = digits(text, 1, 2);
      if (!month || !take(text, separator)) return std::nullopt;
      auto day = digits(text, 1, 2);
      if (!day) return std::nullopt;
      return day_of(*year, *month, *day);
    }
    case DateForm::kEightDigits: {
      auto all = digits(text, 8, 8);
      // A ninth digit rules this form out, which leaves longer runs to kCount.
      if (!all || (!text.empty() && text[0] >= '0' && text[0] <= '9'))
        return std::nullopt;
      return day_of(*all / 10000, *all / 100 % 100, *all % 100);
    }
    case DateForm::kMonthFirst:
    case DateForm::kDayFirst: {
      auto first = digits(text, 1, 2);
      if (!first || text.empty() || !is_separator(text[0])) return std::nullopt;
      const char separator = text[0];
      text.remove_prefix(1);
      auto second = digits(text, 1, 2);
      if (!second || !take(text, separator)) return std::nullopt;
      auto year = digits(text, 4, 4);
      if (!year) return std::nullopt;
      // Both forms parse alike and differ only here: 01/05/2024 is valid either way, while
      // 31/12/2024 fails as month first because there is no month 31.
      return form == DateForm::kMonthFirst ? day_of(*year, *first, *second)
                                           : day_of(*year, *second, *first);
    }
    case DateForm::kMonthName: {
      // Dec 31, 2025 / December 31 2025
      auto month = month_name(text);
      if (!month || !take(text, ' ')) return std::nullopt;
      auto day = digits(text, 1, 2);
      if (!day) return std::nullopt;
      take(text, ',');
      if (!take(text, ' ')) return std::nullopt;
      auto year = digits(text, 4, 4);
      if (!year) return std::nullopt;
      return day_of(*year, *month, *day);
    }
    case DateForm::kDayMonthName: {
      // 31-Dec-2025 / 31 Dec 2025
      auto day = digits(text, 1, 2);
      if (!day || text.empty() || (text[0] != '-' && text[0] != ' '))
        return std::nullopt;
      const char separator = text[0];
      text.remove_prefix(1);
      auto month = month_name(text);
      if (!month || !take(text, separator)) return std::nullopt;
      auto year = digits(text, 4, 4);
      if (!year) return std::nullopt;
      return day_of(*year, *month, *day);
    }
    case DateForm::kCount: {
      // The count is kept unscaled as the key's day; epoch_milliseconds decides between seconds
      // and milliseconds.
      auto count = digits(text, 9, 13);
      if (!count || !text.empty()) return std::nullopt;
      return count;
    }
    case DateForm::kTimeOnly:
      return int64_t{0};
  }
  return std::nullopt;
}

}  // namespace

int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  // The year is taken to start in March, so a leap day falls at its end and doesn't shift the
  // months after it.
  year -= month <= 2;
  // Division truncates towards zero, so the 399 makes negative years round down to their era of
  // 400 years, or 146097 days.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year =
      (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  // 1970-01-01 checks the constant: year 1969, era 4, year of era 369, day of year 306, and 584388
  // + 134685 + 92 - 3 + 306 - 719468 = 0.
  return era * 146097 + year_of_era * 365 + year_of_era / 4 -
         year_of_era / 100 + day_of_year - 719468;
}

std::pair<int64_t, int64_t> instant(const DateKey& key, DateForm form) {
  constexpr int64_t kDay = 86400000000000;
  int64_t day = key.day;
  if (form != DateForm::kCount && form != DateForm::kTimeOnly)
    day = days_from_civil(key.day / 10000, key.day / 100 % 100, key.day % 100);
  // UTC is the written time less its offset: 00:30 at +01:00 becomes minus 30 minutes, so 23:30 of
  // the day before.
  int64_t nanos = key.nanos - key.offset_nanos;
  if (nanos < 0) {
    nanos += kDay;
    --day;
  } else if (nanos >= kDay) {
    nanos -= kDay;
    ++day;
  }
  return {day, nanos};
}

int64_t epoch_milliseconds(const DateKey& key, DateForm form) {
  // A count is no calendar day, so it bypasses instant(). 1700000000 is multiplied by 1000, while
  // 1700000000000 is taken as it stands.
  if (form == DateForm::kCount) {
    // Whole seconds, or milliseconds past 10^11 seconds.
    const int64_t millis = key.day >= 100000000000 ? key.day : key.day * 1000;
    return millis + (key.nanos - key.offset_nanos) / 1000000;
  }
  const auto [day, nanos] = instant(key, form);
  // The nanoseconds from instant() are not negative, so the division rounds down for days before
  // 1970 too.
  return day * 86400000 + nanos / 1000000;
}

std::optional<DateForm> named_date_form(std::string_view text) {
  if (equals_ignoring_case(text, "ymd")) return DateForm::kYearFirst;
  if (equals_ignoring_case(text, "mdy")) return DateForm::kMonthFirst;
  if (equals_ignoring_case(text, "dmy")) return DateForm::kDayFirst;
  // Only the order of the three parts counts, not what stands between them: "%d.%m.%Y" names the
  // same form as "%d/%m/%Y".
  const size_t year = text.find("%Y"), day = text.find("%d");
  size_t month = text.find("%m");
  bool named = false;
  if (month == std::string_view::npos) {
    month = text.find("%b");
    if (month == std::string_view::npos) month = text.find("%B");
    named = true;
  }
  // This must come before the comparisons, since npos is larger than any position and would pass
  // as a part that comes last.
  if (year == std::string_view::npos || day == std::string_view::npos ||
      month == std::string_view::npos)
    return std::nullopt;
  if (year < month && month < day)
    return named ? std::nullopt : std::optional(DateForm::kYearFirst);
  if (month < day && day < year)
    return named ? DateForm::kMonthName : DateForm::kMonthFirst;
  if (day < month && month < year)
    return named ? DateForm::kDayMonthName : DateForm::kDayFirst;
  return std::nullopt;
}

const char* date_form_example(DateForm form) {
  switch (form) {
    case DateForm::kYearFirst:
      return "%Y-%m-%d";
    case DateForm::kEightDigits:
      return "%Y%m%d";
    case DateForm::kMonthFirst:
      return "%m/%d/%Y";
    case DateForm::kDayFirst:
      return "%d/%m/%Y";
    case DateForm::kMonthName:
      return "%b %d, %Y";
    case DateForm::kDayMonthName:
      return "%d-%b-%Y";
    case DateForm::kCount:
      return "seconds since 1970";
    case DateForm::kTimeOnly:
      return "%H:%M";
  }
  return "";
}

int date_forms(std::string_view text, DateForm forms[2]) {
  int n = 0;
  for (DateForm form :
       {DateForm::kYearFirst, DateForm::kEightDigits, DateForm::kMonthFirst,
        DateForm::kDayFirst, DateForm::kMonthName, DateForm::kDayMonthName,
        DateForm::kCount, DateForm::kTimeOnly}) {
    if (n < 2 && date_key(form, text, {})) forms[n++] = form;
    // Only a month-first match lets the search go on, to see whether day first fits too. So
    // 01/05/2024 gives 2 forms and 12/31/2024 gives 1; only the first n entries of `forms` are
    // written.
    if (n > 0 && form != DateForm::kMonthFirst) break;
  }
  return n;
}

std::optional<DateKey> date_key(DateForm form, std::string_view date,
                                std::string_view time) {
  if (date.empty()) return std::nullopt;
  // The time stands in `date` for this form; `time` is not looked at, and the day is 0.
  if (form == DateForm::kTimeOnly) {
    auto only_time = time_of(date);
    if (!only_time) return std::nullopt;
    return DateKey{0, only_time->nanos, only_time->offset_nanos,
                   only_time->has_offset};
  }
  auto day = date_part(form, date);
  if (!day) return std::nullopt;
  // date_part has shortened `date` to what it did not read: "2024-03-05T09:30Z" leaves "T09:30Z",
  // and a stray digit is refused here.
  if (!date.empty()) {
    // A time in the date field, after a space or T; then none may follow.
    if (!time.empty() || !(date[0] == ' ' || date[0] == 'T'))
      return std::nullopt;
    date.remove_prefix(1);
    time = date;
  }
  auto time_of_day = time_of(time);
  if (!time_of_day) return std::nullopt;
  // The offset is stored beside the time, not subtracted, so the key keeps the day and clock time
  // as written.
  return DateKey{*day, time_of_day->nanos, time_of_day->offset_nanos,
                 time_of_day->has_offset};
}

}  // namespace qxreader
