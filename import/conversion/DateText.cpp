/*
 * Reads a date of two or three numbers under the regional separator and field order. ScanDateText
 * does the work and reports where it stopped, so that more text may follow the date; ParseDateText
 * accepts only a text that is used up entirely. The current year is passed in and serves both
 * dates without a year and years of one or two digits.
 */
#include "import/conversion/DateText.h"

#include <cassert>

#include "import/conversion/CalendarTextScan.h"

namespace quorvane {

using calendar_text::Number;
using calendar_text::NumberScan;
using calendar_text::ScanNumber;
using calendar_text::ScanSeparator;
using calendar_text::SkipSpaces;

// The first day, month or year letter decides alone: "yyyy-MM-dd" is year first. A format with
// none of them counts as month first.
DateOrder DateOrderOf(std::string_view shortDateFormat) {
  for (char c : shortDateFormat) {
    switch (c) {
      case 'd':
      case 'D':
        return DateOrder::kDayMonthYear;
      case 'm':
      case 'M':
        return DateOrder::kMonthDayYear;
      case 'y':
      case 'Y':
      case 'e':
      case 'E':
        return DateOrder::kYearMonthDay;
      default:
        break;
    }
  }
  return DateOrder::kMonthDayYear;
}

int WindowedYear(int twoDigitYear, int currentYear) {
  assert(twoDigitYear >= 0 && twoDigitYear <= 99);
  assert(currentYear >= 1 && currentYear <= 9999);
  const int first = currentYear - 50;  // the first year of the window; may be below 1
  // Rounds down to the century even below zero, where plain division would round towards zero. For
  // 2024 the window is 1974 to 2073: 74 stays 1974, while 73 gives 1973, which is too early and
  // becomes 2073.
  const int century = (first >= 0 ? first / 100 : (first - 99) / 100) * 100;
  int year = century + twoDigitYear;
  if (year < first) year += 100;
  return year;
}

std::optional<CivilDate> ScanDateText(std::string_view text, const RegionalSettings& settings,
                                      int currentYear, size_t* end, int mostNumbers) {
  assert(end != nullptr);
  assert(mostNumbers == 2 || mostNumbers == 3);
  assert(currentYear >= 1 && currentYear <= 9999);
  const char separator = settings.dateSeparator;
  size_t pos = 0;
  Number numbers[3];
  int count = 0;
  if (ScanNumber(text, &pos, &numbers[0]) != NumberScan::kOk) return std::nullopt;
  count = 1;
  bool trailingSeparator = false;
  while (count < mostNumbers && ScanSeparator(text, &pos, separator)) {
    const NumberScan scan = ScanNumber(text, &pos, &numbers[count]);
    if (scan == NumberScan::kTooLong) return std::nullopt;
    if (scan == NumberScan::kNone) {
      // The separator is already consumed, and the flag keeps a second one from being accepted:
      // "3/4//" leaves its last "/" unread.
      trailingSeparator = true;
      break;
    }
    ++count;
  }
  if (count < 2) return std::nullopt;
  if (!trailingSeparator) ScanSeparator(text, &pos, separator);  // the one allowed after it
  SkipSpaces(text, &pos);

  const DateOrder order = DateOrderOf(settings.shortDateFormat);
  CivilDate date;
  Number year;
  if (count == 2) {
    // Without a year, year-first order reads like month-first: "3/4" is March 4, and 3 April only
    // when the day leads.
    const bool dayFirst = order == DateOrder::kDayMonthYear;
    date.day = numbers[dayFirst ? 0 : 1].value;
    date.month = numbers[dayFirst ? 1 : 0].value;
    date.year = currentYear;
  } else {
    switch (order) {
      case DateOrder::kDayMonthYear:
        date.day = numbers[0].value;
        date.month = numbers[1].value;
        year = numbers[2];
        break;
      case DateOrder::kMonthDayYear:
        date.month = numbers[0].value;
        date.day = numbers[1].value;
        year = numbers[2];
        break;
      case DateOrder::kYearMonthDay:
        year = numbers[0];
        date.month = numbers[1].value;
        date.day = numbers[2].value;
        break;
    }
    // Digits count leading zeros, so "24" is windowed but "024" is the year 24 itself.
    date.year = year.digits <= 2 ? WindowedYear(year.value, currentYear) : year.value;
  }
  if (!IsValidDate(date)) return std::nullopt;
  *end = pos;
  return date;
}

std::optional<CivilDate> ParseDateText(std::string_view text, const RegionalSettings& settings,
                                       int currentYear) {
  size_t end = 0;
  std::optional<CivilDate> date = ScanDateText(text, settings, currentYear, &end);
  // Trailing spaces were passed over by the scan, so only other leftovers refuse the text.
  if (!date || end != text.size()) return std::nullopt;
  return date;
}

}  // namespace quorvane
