// The calendar values that date, time and timestamp fields take, and their stored forms (Value.h):
// a date is the text "YYYY-MM-DD", a time "HH:MM:SS.mmm", a timestamp "YYYY-MM-DD HH:MM:SS.mmm".
// The writers of each form stand beside its test, so what the component layer writes is what the
// value checks (ValueForm.h) take.
#pragma once

#include <string>
#include <string_view>

namespace quorvane::engine {

struct CivilDate {
  int year = 1;   // 1 .. 9999
  int month = 1;  // 1 .. 12
  int day = 1;    // 1 .. days of the month
  bool operator==(const CivilDate&) const = default;
};

struct TimeOfDay {
  int hour = 0;         // 0 .. 23
  int minute = 0;       // 0 .. 59
  int second = 0;       // 0 .. 59
  int millisecond = 0;  // 0 .. 999
  bool operator==(const TimeOfDay&) const = default;
};

struct CivilDateTime {
  CivilDate date;
  TimeOfDay time;
  bool operator==(const CivilDateTime&) const = default;
};

// True for a real date of the Gregorian calendar in the years 1 to 9999.
bool IsValidDate(const CivilDate& date);
// True for a time within its ranges above.
bool IsValidTime(const TimeOfDay& time);

// The stored forms. Requires: IsValidDate / IsValidTime of what is written.
std::string DateForm(const CivilDate& date);
std::string TimeForm(const TimeOfDay& time);
std::string TimestampForm(const CivilDateTime& value);

// True for a text of the form that denotes a valid value.
bool IsDateForm(std::string_view text);
bool IsTimeForm(std::string_view text);
bool IsTimestampForm(std::string_view text);

}  // namespace quorvane::engine
