/*
 * Turns date and time text into keys of two integers that compare in time order. date_key has
 * date_part read the date from the front of the text, then gives what follows it, or the separate
 * time field, to time_of; a failure in either gives no key. date_forms finds the form by trying
 * date_key with one form after another. The small readers consume what they accept, so the order
 * of their calls is the grammar.
 */
#include "tools/qxcalc/dates.h"

namespace qxcalc {
namespace {

// Reads 1 to `most` digits from the front of `text`.
std::optional<int64_t> digits(std::string_view& text, size_t least,
                              size_t most) {
  size_t n = 0;
  int64_t value = 0;
  while (n < text.size() && n < most && text[n] >= '0' && text[n] <= '9')
    value = value * 10 + (text[n++] - '0');
  // On failure text is left as it was. A longer run of digits is no failure: the rest stays for
  // the caller to judge.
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
  // 2024, 1 and 5 give 20240105, which sorts as the date does.
  return (year * 100 + month) * 100 + day;
}

// HH:MM[:SS[.fraction]] or HHMM[SS], then an optional Z; the whole text.
std::optional<int64_t> time_of(std::string_view text) {
  if (text.empty()) return int64_t{0};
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
        // The first digit is worth 100000000 ns, so ".5" gives 500000000; after nine digits scale
        // is 0, and further ones are read but add nothing.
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
    // The test above may already have taken digits, "09" of "0930", so reading starts over.
    rest = text;
    size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    // With exactly 4 or 6 digits counted, the reads below cannot come back empty.
    if (n != 4 && n != 6) return std::nullopt;
    hours = *digits(rest, 2, 2);
    minutes = *digits(rest, 2, 2);
    if (n == 6) seconds = *digits(rest, 2, 2);
  }
  take(rest, 'Z');
  if (!rest.empty() || hours > 24 || minutes > 59 || seconds > 60)
    return std::nullopt;
  return ((hours * 60 + minutes) * 60 + seconds) * 1000000000 + nanos;
}

// The date part, with what follows it (a time after a space or T) left in
// `text`.
std::optional<int64_t> date_part(DateForm form, std::string_view& text) {
  switch (form) {
    case DateForm::kYearFirst: {
      auto year = digits(text, 4, 4);
      if (!year || text.empty() || !is_separator(text[0])) return std::nullopt;
      // The second separator must equal the first: "2024-01/05" is refused.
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
      // At least 9 digits, so an eight-digit date never matches; the count itself becomes the day
      // part of the key.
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

int date_forms(std::string_view text, DateForm forms[2]) {
  int n = 0;
  for (DateForm form :
       {DateForm::kYearFirst, DateForm::kEightDigits, DateForm::kMonthFirst,
        DateForm::kDayFirst, DateForm::kCount, DateForm::kTimeOnly}) {
    if (n < 2 && date_key(form, text, {})) forms[n++] = form;
    // Only month first lets the search go on after a match, to day first: "01/05/2024" yields
    // both, "13/05/2024" day first alone, since there is no month 13.
    if (n > 0 && form != DateForm::kMonthFirst) break;
  }
  return n;
}

std::optional<DateKey> date_key(DateForm form, std::string_view date,
                                std::string_view time) {
  if (date.empty()) return std::nullopt;
  // Here the date text is itself the time: day stays 0 and the time argument is ignored.
  if (form == DateForm::kTimeOnly) {
    auto nanos = time_of(date);
    if (!nanos) return std::nullopt;
    return DateKey{0, *nanos};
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
  // An empty time reads as 0, so a date alone sorts as midnight of its day.
  auto nanos = time_of(time);
  if (!nanos) return std::nullopt;
  return DateKey{*day, *nanos};
}

}  // namespace qxcalc
