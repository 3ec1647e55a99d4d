/*
 * Decides whether a year, month and day form a real date under Gregorian leap years: 2000 has a 29
 * February, 1900 does not.
 */
#include "db/DateTimeValues.h"

namespace quorvane {

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool IsValidDate(const CivilDate& date) {
  if (date.year < 1 || date.year > 9999) return false;
  // Must come before the day check, which indexes kDays with month - 1.
  if (date.month < 1 || date.month > 12) return false;
  return date.day >= 1 && date.day <= DaysInMonth(date.year, date.month);
}

}  // namespace quorvane
