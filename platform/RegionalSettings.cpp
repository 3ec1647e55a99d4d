// Reading the regional settings from the locale the environment names, through QtCore's own
// locale data (no C library locale files needed), which lie in a module of their own
// (LocaleModule.h) loaded only when a locale other than the plain one is named. Each item comes
// from the locale of its category: the decimal separator from LC_NUMERIC's, the date and time
// items from LC_TIME's (LC_ALL overriding both, LANG standing in for an unset one). "C",
// "POSIX", a locale Qt does not know, or any named locale when the locale data cannot be
// loaded, gives the United States items of its category; what the locale data does with items
// that do not fit the plain struct is said at the top of locale/LocaleModuleEntry.cpp.
#include "platform/RegionalSettings.h"

#include "platform/LocaleModule.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace quorvane {
namespace {

// The variables that name the locale of each category, in the order they are looked at.
constexpr std::initializer_list<const char*> kNumericVariables = {"LC_ALL", "LC_NUMERIC", "LANG"};
constexpr std::initializer_list<const char*> kTimeVariables = {"LC_ALL", "LC_TIME", "LANG"};

// The first of the variables that is set and not empty, or nothing.
const char* FirstSetVariable(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return name;
  }
  return nullptr;
}

// The value of the first of the variables that is set and not empty, or "".
std::string FirstSet(std::initializer_list<const char*> names) {
  const char* variable = FirstSetVariable(names);
  return variable == nullptr ? std::string() : std::getenv(variable);
}

// "C", "POSIX" and "C.<encoding>": the plain locale, whose settings are the United States'.
bool IsPlainLocale(const std::string& name) {
  return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// Whether the locale data knows the locale a name stands for: never "C", "POSIX", "" or an
// unknown name; nor any name when the locale data cannot be loaded (*why then says so).
bool KnownLocale(const std::string& name, std::string* why = nullptr) {
  if (name.empty() || IsPlainLocale(name)) return false;
  const LocaleModule* module = LoadLocaleModule(why);
  return module != nullptr && module->knows(name);
}

}  // namespace

RegionalSettings RegionalSettings::UnitedStates() { return RegionalSettings{}; }

RegionalSettings RegionalSettings::German() {
  RegionalSettings settings;
  settings.decimalSeparator = ',';
  settings.dateSeparator = '.';
  settings.shortDateFormat = "dd.MM.yyyy";
  settings.timeSeparator = ':';
  settings.amText.clear();
  settings.pmText.clear();
  return settings;
}

std::vector<UnknownLocale> UnknownLocales() {
  std::vector<UnknownLocale> unknown;
  const auto look = [&](std::initializer_list<const char*> variables, bool numeric) {
    const char* variable = FirstSetVariable(variables);
    if (variable == nullptr) return;
    const std::string name = std::getenv(variable);
    std::string why;
    if (IsPlainLocale(name) || KnownLocale(name, &why)) return;
    for (UnknownLocale& known : unknown) {
      if (known.variable == variable) {
        (numeric ? known.numeric : known.time) = true;
        return;
      }
    }
    UnknownLocale locale{variable, name, numeric, !numeric, why};
    unknown.push_back(locale);
  };
  look(kNumericVariables, true);
  look(kTimeVariables, false);
  return unknown;
}

RegionalSettings SystemRegionalSettings() {
  RegionalSettings settings = RegionalSettings::UnitedStates();
  if (const std::string numeric = FirstSet(kNumericVariables); KnownLocale(numeric)) {
    LoadLocaleModule(nullptr)->numericItems(numeric, &settings);
  }
  if (const std::string time = FirstSet(kTimeVariables); KnownLocale(time)) {
    LoadLocaleModule(nullptr)->timeItems(time, &settings);
  }
  return settings;
}

}  // namespace quorvane

namespace quorvane {

std::optional<RegionalSettings> NamedRegionalSettings(const std::string& name, std::string* why) {
  RegionalSettings settings = RegionalSettings::UnitedStates();
  if (IsPlainLocale(name)) return settings;
  if (!KnownLocale(name, why)) return std::nullopt;
  const LocaleModule* module = LoadLocaleModule(nullptr);
  module->numericItems(name, &settings);
  module->timeItems(name, &settings);
  return settings;
}

}  // namespace quorvane
