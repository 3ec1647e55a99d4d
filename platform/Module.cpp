#include "platform/Module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace quorvane {

LoadedModule LoadModule(const char* fromBin, const char* inBuild, const char* entry) {
  LoadedModule loaded;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    loaded.path = fromBin;
    loaded.why = "the program's own path cannot be read (" + error.message() + ")";
    return loaded;
  }
  loaded.path = (program.parent_path() / fromBin).lexically_normal().string();
  // A program of the build tree that lies deeper than its tools (a test) finds the build's; a
  // module missing from both is named where the program looks for it.
  if (!std::filesystem::exists(loaded.path, error) && std::filesystem::exists(inBuild, error)) {
    loaded.path = inBuild;
  }
  void* module = ::dlopen(loaded.path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = ::dlerror();
    loaded.why = why != nullptr ? why : "it cannot be opened";
    return loaded;
  }
  loaded.entry = ::dlsym(module, entry);
  if (loaded.entry == nullptr) {
    const char* why = ::dlerror();
    loaded.why = why != nullptr ? why : "no entry";
  }
  return loaded;
}

}  // namespace quorvane
