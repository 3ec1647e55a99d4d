/*
 * Converts calendar values to their fixed-width stored texts and tests whether a text is such a
 * form. Both directions rest on the same range checks: the writers assert them, and the tests
 * parse the digits into a value and then apply them. The timestamp functions are built from the
 * date and time ones.
 */
#include "engine/CalendarText.h"

#include <cassert>
#include <cstdio>

namespace quorvane::engine {

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Requires a month of 1 to 12, as it indexes the table; IsValidDate tests the month first.
// February has 28 days in 1900 and 29 in 2000.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads `count` decimal digits of text from `from`; false when one of them is no digit.
bool Digits(std::string_view text, size_t from, size_t count, int* number) {
  int result = 0;
  // No bounds check here: callers compare the text's size first.
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
  }
  *number = result;
  return true;
}

}  // namespace

bool IsValidDate(const CivilDate& date) {
  if (date.year < 1 || date.year > 9999) return false;
  if (date.month < 1 || date.month > 12) return false;
  return date.day >= 1 && date.day <= DaysInMonth(date.year, date.month);
}

bool IsValidTime(const TimeOfDay& t) {
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
         t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

std::string DateForm(const CivilDate& date) {
  assert(IsValidDate(date));
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string TimeForm(const TimeOfDay& time) {
  assert(IsValidTime(time));
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", time.hour, time.minute, time.second,
                time.millisecond);
  return text;
}

std::string TimestampForm(const CivilDateTime& value) {
  return DateForm(value.date) + " " + TimeForm(value.time);
}

bool IsDateForm(std::string_view text) {
  CivilDate date;
  // The size test must stay first, since it keeps the fixed positions inside the text.
  // "2023-02-29" passes the digit tests and fails in IsValidDate.
  return text.size() == 10 && text[4] == '-' && text[7] == '-' && Digits(text, 0, 4, &date.year) &&
         Digits(text, 5, 2, &date.month) && Digits(text, 8, 2, &date.day) && IsValidDate(date);
}

bool IsTimeForm(std::string_view text) {
  TimeOfDay time;
  return text.size() == 12 && text[2] == ':' && text[5] == ':' && text[8] == '.' &&
         Digits(text, 0, 2, &time.hour) && Digits(text, 3, 2, &time.minute) &&
         Digits(text, 6, 2, &time.second) && Digits(text, 9, 3, &time.millisecond) &&
         IsValidTime(time);
}

bool IsTimestampForm(std::string_view text) {
  // Position 11 onward leaves the 12 characters that IsTimeForm wants.
  return text.size() == 23 && text[10] == ' ' && IsDateForm(text.substr(0, 10)) &&
         IsTimeForm(text.substr(11));
}

}  // namespace quorvane::engine
