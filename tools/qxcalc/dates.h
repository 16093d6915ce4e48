// Dates and times as the files of bars write them, read far enough to put
// the rows in order: year first (2024-01-05, 2024/01/05, 2024.01.05, with a
// time after a space or T), eight digits (20240105), month or day first
// (01/05/2024), whole seconds or milliseconds since 1970, and a time in a
// column of its own (09:30, 09:30:00.5, 0930, 093000).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qxcalc {

// A point in time that sorts as the dates do.
struct DateKey {
  int64_t day = 0;    // yyyymmdd, or the count since 1970 for a number
  int64_t nanos = 0;  // into the day
  auto operator<=>(const DateKey&) const = default;
};

enum class DateForm {
  kYearFirst,
  kEightDigits,
  kMonthFirst,
  kDayFirst,
  kCount,     // seconds or milliseconds since 1970
  kTimeOnly,  // a time of day alone
};

// The forms that `text` (the date field, or the time field when the file
// has no date column) may be written in: up to two, as 01/05/2024 reads
// month first or day first. Returns how many it wrote to `forms`.
int date_forms(std::string_view text, DateForm forms[2]);

// The key of a date field (and its time field, which may be empty) in the
// given form, or nothing when the text is not a valid date in that form.
std::optional<DateKey> date_key(DateForm form, std::string_view date,
                                std::string_view time);

}  // namespace qxcalc
