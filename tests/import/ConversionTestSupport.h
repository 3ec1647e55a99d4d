// Shared pieces of the conversion tests: the current year as the test itself works it out, and
// readable printing of the calendar values.
#pragma once

#include <ctime>
#include <optional>
#include <ostream>

#include "db/DateTimeValues.h"

namespace quorvane {

inline void PrintTo(const CivilDate& d, std::ostream* out) {
  *out << d.year << "-" << d.month << "-" << d.day;
}
inline void PrintTo(const TimeOfDay& t, std::ostream* out) {
  *out << t.hour << ":" << t.minute << ":" << t.second << "." << t.millisecond;
}
inline void PrintTo(const CivilDateTime& v, std::ostream* out) {
  PrintTo(v.date, out);
  *out << " ";
  PrintTo(v.time, out);
}

namespace testing {

// The year of the local calendar now.
inline int ThisYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

}  // namespace testing
}  // namespace quorvane
