/*
 * Loads the locale module in a single attempt per process and keeps the outcome, function table or
 * failure text, in statics that later calls read without retrying.
 */
#include "platform/LocaleModule.h"

#include <mutex>

#include "platform/Module.h"

namespace quorvane {

const LocaleModule* LoadLocaleModule(std::string* problem) {
  static std::once_flag once;
  static const LocaleModule* module = nullptr;
  static std::string why;
  std::call_once(once, [] {
    const LoadedModule loaded = LoadModule(QUORVANE_LOCALE_MODULE_FROM_BIN,
                                           QUORVANE_LOCALE_MODULE_IN_BUILD, kLocaleModuleEntry);
    if (loaded.entry == nullptr) {
      why = "the locale data, " + loaded.path + ", cannot be loaded (" + loaded.why + ")";
      return;
    }
    module = reinterpret_cast<LocaleModuleEntry>(loaded.entry)();
  });
  // Stands outside the call_once so that a later caller still gets the text when the first one
  // passed nullptr.
  if (module == nullptr && problem != nullptr) *problem = why;
  return module;
}

}  // namespace quorvane
