// Fuzz target: any bytes as a number, date, time or date-time text under one of three regional
// settings (United States; German; a year-first one with "," as decimal separator and its own
// morning and afternoon texts) and a current year. Properties:
//  - a number text that is accepted is finite and is exactly what the C library's conversion
//    reads from the text with the regional separator written as "."; a text of the number
//    grammar that the C library reads whole, finite, is accepted;
//  - an accepted date, time or date-time is a real one, and written back as a text under the same
//    settings (four-digit year, every part) it is read back as the same value;
//  - a time alone read as a date-time falls on 30 December 1899.
//
// Input: byte 0 picks the settings, bytes 1 and 2 the current year (1 to 9999), bytes 3.. are
// the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "db/DateTimeValues.h"
#include "import/conversion/DateText.h"
#include "import/conversion/DateTimeText.h"
#include "import/conversion/NumberText.h"
#include "import/conversion/TimeText.h"
#include "platform/RegionalSettings.h"

namespace {

using quorvane::CivilDate;
using quorvane::CivilDateTime;
using quorvane::RegionalSettings;
using quorvane::TimeOfDay;
using quorvane::fuzz::Fail;
using quorvane::fuzz::Require;

RegionalSettings YearFirst() {
  RegionalSettings settings;
  settings.decimalSeparator = ',';
  settings.dateSeparator = '-';
  settings.shortDateFormat = "yyyy-MM-dd";
  settings.timeSeparator = ':';
  settings.amText = "fm";
  settings.pmText = "em";
  return settings;
}

const RegionalSettings& SettingsOf(uint8_t pick) {
  static const RegionalSettings kSettings[] = {RegionalSettings::UnitedStates(),
                                               RegionalSettings::German(), YearFirst()};
  return kSettings[pick % 3];
}

std::string Number(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

std::string DateText(const CivilDate& date, const RegionalSettings& settings) {
  const std::string d = Number(date.day, 2), m = Number(date.month, 2), y = Number(date.year, 4);
  const std::string s(1, settings.dateSeparator);
  switch (quorvane::DateOrderOf(settings.shortDateFormat)) {
    case quorvane::DateOrder::kDayMonthYear:
      return d + s + m + s + y;
    case quorvane::DateOrder::kMonthDayYear:
      return m + s + d + s + y;
    case quorvane::DateOrder::kYearMonthDay:
      return y + s + m + s + d;
  }
  return {};
}

std::string TimeText(const TimeOfDay& time, const RegionalSettings& settings) {
  const std::string s(1, settings.timeSeparator);
  return Number(time.hour, 2) + s + Number(time.minute, 2) + s + Number(time.second, 2) +
         settings.decimalSeparator + Number(time.millisecond, 3);
}

bool IsRealTime(const TimeOfDay& t) {
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
         t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

std::string Show(const CivilDate& d) {
  return Number(d.year, 4) + "-" + Number(d.month, 2) + "-" + Number(d.day, 2);
}

// The number grammar's characters: digits, signs, exponent letters, spaces, the separator.
bool OnlyNumberCharacters(std::string_view text, char separator) {
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' ||
                    c == ' ' || c == separator;
    if (!ok) return false;
  }
  return true;
}

void CheckNumber(std::string_view text, const RegionalSettings& settings) {
  const char separator = settings.decimalSeparator;
  double value = 0;
  const quorvane::NumberTextResult result = quorvane::ParseNumberText(text, separator, &value);

  // The reference: spaces off both ends, the regional separator as ".", read by strtod whole.
  size_t first = text.find_first_not_of(' ');
  size_t last = text.find_last_not_of(' ');
  std::string core = first == std::string_view::npos
                         ? std::string()
                         : std::string(text.substr(first, last - first + 1));
  bool grammar =
      OnlyNumberCharacters(text, separator) && !core.empty() && core.find(' ') == std::string::npos;
  if (separator != '.') {
    grammar = grammar && core.find('.') == std::string::npos;
    for (char& c : core) c = c == separator ? '.' : c;
  }
  bool whole = false;
  double reference = 0;
  if (grammar) {
    char* end = nullptr;
    reference = std::strtod(core.c_str(), &end);
    whole = end == core.c_str() + core.size();
  }

  if (result == quorvane::NumberTextResult::kOk) {
    Require(std::isfinite(value), "an accepted number is not finite");
    Require(grammar && whole, "accepted a number text the reference does not read whole");
    Require(std::memcmp(&value, &reference, sizeof value) == 0,
            "number differs from the reference reading of '" + core + "'");
  } else if (grammar && whole && std::isfinite(reference)) {
    Fail("refused a number text the reference reads as a finite number: '" + core + "'");
  }
  if (result == quorvane::NumberTextResult::kOutOfRange) {
    Require(grammar && whole && std::isinf(reference),
            "out of range, but the reference reads a finite number");
  }
  Require(quorvane::NumberTextValue(text, separator).has_value() ==
              (result == quorvane::NumberTextResult::kOk),
          "NumberTextValue disagrees with ParseNumberText");
}

void CheckDate(std::string_view text, const RegionalSettings& settings, int currentYear) {
  const std::optional<CivilDate> date = quorvane::ParseDateText(text, settings, currentYear);
  if (!date) return;
  Require(quorvane::IsValidDate(*date), "an accepted date is no real date: " + Show(*date));
  const std::string written = DateText(*date, settings);
  const std::optional<CivilDate> again = quorvane::ParseDateText(written, settings, currentYear);
  Require(again.has_value() && *again == *date,
          "date " + Show(*date) + " written as '" + written + "' does not read back");
}

void CheckTime(std::string_view text, const RegionalSettings& settings) {
  const std::optional<TimeOfDay> time = quorvane::ParseTimeText(text, settings);
  if (!time) return;
  Require(IsRealTime(*time), "an accepted time is no real time of day");
  const std::string written = TimeText(*time, settings);
  const std::optional<TimeOfDay> again = quorvane::ParseTimeText(written, settings);
  Require(again.has_value() && *again == *time,
          "time written as '" + written + "' does not read back");
}

void CheckDateTime(std::string_view text, const RegionalSettings& settings, int currentYear) {
  const std::optional<CivilDateTime> value =
      quorvane::ParseDateTimeText(text, settings, currentYear);
  if (!value) return;
  Require(quorvane::IsValidDate(value->date), "an accepted date-time has no real date");
  Require(IsRealTime(value->time), "an accepted date-time has no real time");
  if (quorvane::ParseTimeText(text, settings) &&
      !quorvane::ParseDateText(text, settings, currentYear)) {
    Require(value->date == quorvane::kNoDateDay, "a time alone is not on 30 December 1899");
  }
  const std::string written =
      DateText(value->date, settings) + " " + TimeText(value->time, settings);
  const std::optional<CivilDateTime> again =
      quorvane::ParseDateTimeText(written, settings, currentYear);
  Require(again.has_value() && *again == *value,
          "date-time written as '" + written + "' does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const RegionalSettings& settings = SettingsOf(data[0]);
  const int currentYear = 1 + ((data[1] << 8) | data[2]) % 9999;
  const std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);
  CheckNumber(text, settings);
  CheckDate(text, settings, currentYear);
  CheckTime(text, settings);
  CheckDateTime(text, settings, currentYear);
  return 0;
}
