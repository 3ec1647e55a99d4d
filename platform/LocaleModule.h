// The locale data the regional settings are read from, QtCore's own (no C library locale files
// needed), as a module of its own beside the programs (Module.h): loaded the first time the
// environment names a locale other than the plain one, so that a program run in the plain
// locale starts without loading QtCore and the libraries it brings (most of a short import's
// start, and a quarter of its memory).
#pragma once

#include <string>

#include "platform/RegionalSettings.h"

namespace quorvane {

struct LocaleModule {
  // True when the locale data knows the locale `name` (a language other than the plain one).
  bool (*knows)(const std::string& name);
  // Sets the items of the locale's numeric category (the decimal separator) in *settings, or
  // leaves each as it is where the locale gives none that fits. Requires: knows(name).
  void (*numericItems)(const std::string& name, RegionalSettings* settings);
  // The same for the items of the time category: the date separator and short date format, the
  // time separator and the morning and afternoon texts.
  void (*timeItems)(const std::string& name, RegionalSettings* settings);
};

// The name of the module's entry: extern "C" const LocaleModule* QuorvaneLocaleModule().
inline constexpr char kLocaleModuleEntry[] = "QuorvaneLocaleModule";
using LocaleModuleEntry = const LocaleModule* (*)();

// The locale data, loaded once on first use (from any thread); nullptr when it cannot be loaded,
// and *problem (when given) then says why, naming the module's path.
const LocaleModule* LoadLocaleModule(std::string* problem);

}  // namespace quorvane
