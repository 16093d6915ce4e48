// Dates and times as the files of bars write them: year first (2024-01-05,
// 2024/01/05, 2024.01.05, with a time after a space or T), eight digits
// (20240105), month or day first (01/05/2024), an English month's name
// (Dec 31, 2025; 31-Dec-2025; 31 Dec 2025), whole seconds or milliseconds
// since 1970, and a time in a column of its own (09:30, 09:30:00.5, 0930,
// 093000), any time with an offset from UTC (Z, +01:00, -0500).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace qxreader {

// A date as written: the day and the time of day where it was written,
// and that place's offset from UTC.
struct DateKey {
  int64_t day = 0;           // yyyymmdd, or the count since 1970 for a number
  int64_t nanos = 0;         // into the day
  int64_t offset_nanos = 0;  // east of UTC (+01:00); 0 when none is given
  bool has_offset = false;   // an offset (or Z) was written
};

enum class DateForm {
  kYearFirst,
  kEightDigits,
  kMonthFirst,
  kDayFirst,
  kMonthName,     // Dec 31, 2025
  kDayMonthName,  // 31-Dec-2025, 31 Dec 2025
  kCount,         // seconds or milliseconds since 1970
  kTimeOnly,      // a time of day alone
};

// The forms that `text` (the date field, or the time field when the file
// has no date column) may be written in: up to two, as 01/05/2024 reads
// month first or day first. Returns how many it wrote to `forms`.
int date_forms(std::string_view text, DateForm forms[2]);

// The key of a date field (and its time field, which may be empty) in the
// given form, or nothing when the text is not a valid date in that form.
std::optional<DateKey> date_key(DateForm form, std::string_view date,
                                std::string_view time);

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day);

// The point in time of a key in the given form, as (day, nanoseconds into
// it) in UTC, which sorts as time runs.
std::pair<int64_t, int64_t> instant(const DateKey& key, DateForm form);

// Milliseconds since 1970-01-01 00:00 UTC of a key in the given form (of
// the day's start for a time alone); a time without an offset counts as
// UTC.
int64_t epoch_milliseconds(const DateKey& key, DateForm form);

// The form that a user names: strptime's order of %Y, %m (or %b) and %d
// ("%d/%m/%Y", "%b %d, %Y", "%Y-%m-%d %H:%M"), or YMD, MDY, DMY. Nothing
// for a text that names none.
std::optional<DateForm> named_date_form(std::string_view text);

// "2024-01-05"-style words for the form, for messages: "%m/%d/%Y".
const char* date_form_example(DateForm form);

}  // namespace qxreader
