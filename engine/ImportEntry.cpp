/*
 * Writes history times in UTC and turns a kept time into local time for display, giving the input
 * back unchanged when it cannot be converted.
 */
#include "engine/ImportEntry.h"

#include <cstdio>
#include <ctime>

namespace quorvane::engine {

namespace {

std::string Formatted(const std::tm& time, const char* format) {
  char text[40];
  // When the text does not fit, strftime returns 0 and the array's contents are unspecified, so
  // they are not read.
  return std::strftime(text, sizeof text, format, &time) > 0 ? std::string(text) : std::string();
}

}  // namespace

std::string HistoryTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return Formatted(utc, "%Y-%m-%d %H:%M:%S +0000");
}

std::string HistoryTimeLocal(const std::string& kept) {
  std::tm time{};
  char sign = 0;
  int offsetHours = 0;
  int offsetMinutes = 0;
  int length = 0;
  // %n is not counted in the result, hence nine; its length shows whether text was left over.
  if (std::sscanf(kept.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %c%2d%2d%n", &time.tm_year, &time.tm_mon,
                  &time.tm_mday, &time.tm_hour, &time.tm_min, &time.tm_sec, &sign, &offsetHours,
                  &offsetMinutes, &length) != 9 ||
      static_cast<size_t>(length) != kept.size() || kept.size() != 25 ||
      (sign != '+' && sign != '-') || offsetHours > 23 || offsetMinutes > 59) {
    return kept;
  }
  time.tm_year -= 1900;
  time.tm_mon -= 1;
  const long offset = (sign == '-' ? -1L : 1L) * (offsetHours * 3600L + offsetMinutes * 60L);
  // timegm reads the fields as UTC, so 14:02:05 +0100 less 3600 seconds is 13:02:05 UTC.
  const std::time_t moment = timegm(&time) - offset;
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return kept;
  const std::string shown = Formatted(local, "%Y-%m-%d %H:%M:%S %z");
  return shown.empty() ? kept : shown;
}

}  // namespace quorvane::engine
