#include "reader/dates.h"

namespace qxreader {
namespace {

// Reads 1 to `most` digits from the front of `text`.
std::optional<int64_t> digits(std::string_view& text, size_t least,
                              size_t most) {
  size_t n = 0;
  int64_t value = 0;
  while (n < text.size() && n < most && text[n] >= '0' && text[n] <= '9')
    value = value * 10 + (text[n++] - '0');
  if (n < least) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text[0] != c) return false;
  text.remove_prefix(1);
  return true;
}

bool is_separator(char c) { return c == '-' || c == '/' || c == '.'; }

std::optional<int64_t> day_of(int64_t year, int64_t month, int64_t day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return (year * 100 + month) * 100 + day;
}

struct TimeOfDay {
  int64_t nanos = 0;
  int64_t offset_nanos = 0;  // east of UTC
};

// Z, or +HH:MM, +HHMM, +HH (or -), at the end of a time; the whole text.
std::optional<int64_t> offset_of(std::string_view text) {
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
  if (*hours > 18 || minutes > 59) return std::nullopt;
  const int64_t offset = (*hours * 60 + minutes) * 60000000000;
  return west ? -offset : offset;
}

// HH:MM[:SS[.fraction]] or HHMM[SS], then an optional offset from UTC; the
// whole text.
std::optional<TimeOfDay> time_of(std::string_view text) {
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
    rest = text;
    size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    if (n != 4 && n != 6) return std::nullopt;
    hours = *digits(rest, 2, 2);
    minutes = *digits(rest, 2, 2);
    if (n == 6) seconds = *digits(rest, 2, 2);
  }
  const std::optional<int64_t> offset = offset_of(rest);
  if (!offset || hours > 24 || minutes > 59 || seconds > 60)
    return std::nullopt;
  return TimeOfDay{((hours * 60 + minutes) * 60 + seconds) * 1000000000 + nanos,
                   *offset};
}

// The date part, with what follows it (a time after a space or T) left in
// `text`.
std::optional<int64_t> date_part(DateForm form, std::string_view& text) {
  switch (form) {
    case DateForm::kYearFirst: {
      auto year = digits(text, 4, 4);
      if (!year || text.empty() || !is_separator(text[0])) return std::nullopt;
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
      return form == DateForm::kMonthFirst ? day_of(*year, *first, *second)
                                           : day_of(*year, *second, *first);
    }
    case DateForm::kCount: {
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
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year =
      (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  return era * 146097 + year_of_era * 365 + year_of_era / 4 -
         year_of_era / 100 + day_of_year - 719468;
}

std::pair<int64_t, int64_t> instant(const DateKey& key, DateForm form) {
  constexpr int64_t kDay = 86400000000000;
  int64_t day = key.day;
  if (form != DateForm::kCount && form != DateForm::kTimeOnly)
    day = days_from_civil(key.day / 10000, key.day / 100 % 100, key.day % 100);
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

int date_forms(std::string_view text, DateForm forms[2]) {
  int n = 0;
  for (DateForm form :
       {DateForm::kYearFirst, DateForm::kEightDigits, DateForm::kMonthFirst,
        DateForm::kDayFirst, DateForm::kCount, DateForm::kTimeOnly}) {
    if (n < 2 && date_key(form, text, {})) forms[n++] = form;
    if (n > 0 && form != DateForm::kMonthFirst) break;
  }
  return n;
}

std::optional<DateKey> date_key(DateForm form, std::string_view date,
                                std::string_view time) {
  if (date.empty()) return std::nullopt;
  if (form == DateForm::kTimeOnly) {
    auto time = time_of(date);
    if (!time) return std::nullopt;
    return DateKey{0, time->nanos, time->offset_nanos};
  }
  auto day = date_part(form, date);
  if (!day) return std::nullopt;
  if (!date.empty()) {
    // A time in the date field, after a space or T; then none may follow.
    if (!time.empty() || !(date[0] == ' ' || date[0] == 'T'))
      return std::nullopt;
    date.remove_prefix(1);
    time = date;
  }
  auto time_of_day = time_of(time);
  if (!time_of_day) return std::nullopt;
  return DateKey{*day, time_of_day->nanos, time_of_day->offset_nanos};
}

}  // namespace qxreader
