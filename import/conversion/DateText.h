// The date-text rule of date and date-time fields, under the regional settings: two or three
// numbers separated by the date separator (spaces may stand before each number and each
// separator), ordered by the short date format, optionally one more separator and spaces after.
// Two numbers are day and month of the current year; a year of one or two digits (leading zeros
// counted) lies in the hundred years that begin fifty years before the current year. The result
// is always a real Gregorian date in the years 1 to 9999.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "db/DateTimeValues.h"
#include "platform/RegionalSettings.h"

namespace quorvane {

enum class DateOrder { kDayMonthYear, kMonthDayYear, kYearMonthDay };

// The order a short date format gives: its first letter among d, m, y and e in either case
// (d: day month year; m: month day year; y or e: year month day), month day year when it has
// none. Era names and era-counted years are not read: an "e" only decides the order.
DateOrder DateOrderOf(std::string_view shortDateFormat);

// The year a one- or two-digit year stands for: in the hundred years beginning currentYear - 50.
// Requires: 0 <= twoDigitYear <= 99, 1 <= currentYear <= 9999.
int WindowedYear(int twoDigitYear, int currentYear);

// Reads a date text at the start of text, through its optional trailing separator and spaces,
// taking at most mostNumbers numbers (so that with 2 a number after the separator is left for a
// time text). Returns the date and sets *end to the position after the date text, or nothing
// when the text does not begin with a date text of a real date. Used where a time may follow.
// Requires: end != nullptr, 1 <= currentYear <= 9999, mostNumbers is 2 or 3.
std::optional<CivilDate> ScanDateText(std::string_view text, const RegionalSettings& settings,
                                      int currentYear, size_t* end, int mostNumbers = 3);

// The date of a text that is a date text and nothing else.
// Requires: 1 <= currentYear <= 9999.
std::optional<CivilDate> ParseDateText(std::string_view text, const RegionalSettings& settings,
                                       int currentYear);

}  // namespace quorvane
