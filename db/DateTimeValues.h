// Calendar values that date, time and date-time fields take.
#pragma once

namespace quorvane {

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

}  // namespace quorvane
