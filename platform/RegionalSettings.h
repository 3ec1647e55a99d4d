// The user's regional settings that the field conversions follow: decimal separator, date
// separator, short date format, time separator and the morning/afternoon texts. The conversion
// rules take them as this plain struct, so tests can pass any settings; SystemRegionalSettings()
// reads them from the locale the environment names.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

struct RegionalSettings {
  char decimalSeparator = '.';
  char dateSeparator = '/';
  std::string shortDateFormat = "M/d/yyyy";  // letters d, m, y, e decide the order of a date text
  char timeSeparator = ':';
  std::string amText = "AM";
  std::string pmText = "PM";

  // United States style: ".", M/d/yyyy with "/", ":" and AM/PM.
  static RegionalSettings UnitedStates();
  // German style: ",", dd.MM.yyyy with ".", ":" and no morning/afternoon texts of its own.
  static RegionalSettings German();
};

// The settings of the locale named by LC_ALL, then LC_NUMERIC (decimal separator) and LC_TIME
// (dates and times), then LANG; "C" or "POSIX" or nothing gives the United States style. Works
// without the C library's locale files: the locale data comes from QtCore (LocaleModule.h).
RegionalSettings SystemRegionalSettings();

// The settings of the locale a name gives (de_DE, de_DE.UTF-8, fr_CH, ...), every item from it,
// whatever the environment says; "C" and "POSIX" give the United States style. Nothing when the
// name is no locale the locale data knows (or the data cannot be loaded: *why then says why).
std::optional<RegionalSettings> NamedRegionalSettings(const std::string& name,
                                                      std::string* why = nullptr);

// A locale name that the environment gives for the settings but that names no locale Qt knows
// (or any locale, when the locale data cannot be loaded): SystemRegionalSettings() then takes
// the United States settings for the items of its category.
struct UnknownLocale {
  std::string variable;  // "LC_ALL", "LC_NUMERIC", "LC_TIME" or "LANG"
  std::string name;      // as the variable gives it
  bool numeric = false;  // the decimal separator comes from it
  bool time = false;     // the date and time items come from it
  std::string why;       // why the locale data cannot be loaded; empty when Qt does not know it
};

// The unknown locale names SystemRegionalSettings() meets, one per variable.
std::vector<UnknownLocale> UnknownLocales();

}  // namespace quorvane
