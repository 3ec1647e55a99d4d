// Which shared objects the test process has loaded: for the tests of what a program loads only
// when it needs it (the modules beside the programs).
#pragma once

#include <link.h>

#include <string>

namespace quorvane::testing {

// Whether a shared object whose path holds `name` is loaded into this process.
inline bool Loaded(const std::string& name) {
  struct Search {
    const std::string* name;
    bool found;
  } search{&name, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name != nullptr &&
            std::string(info->dlpi_name).find(*s->name) != std::string::npos) {
          s->found = true;
        }
        return 0;
      },
      &search);
  return search.found;
}

}  // namespace quorvane::testing
