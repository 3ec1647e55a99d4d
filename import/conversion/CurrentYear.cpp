#include "import/conversion/CurrentYear.h"

#include <ctime>

namespace quorvane {
namespace {

struct YearSpan {
  std::time_t start = 1;  // first second of the year
  std::time_t end = 0;    // first second of the next year; start > end means not yet known
  int year = 0;
};

std::time_t StartOfYear(int year) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace

int CurrentYear() {
  thread_local YearSpan span;
  const std::time_t now = std::time(nullptr);
  if (now >= span.start && now < span.end) return span.year;
  std::tm local{};
  localtime_r(&now, &local);
  span.year = local.tm_year + 1900;
  span.start = StartOfYear(span.year);
  span.end = StartOfYear(span.year + 1);
  return span.year;
}

}  // namespace quorvane
