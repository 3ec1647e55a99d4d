#include "db/ServerEngine.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace quorvane {

namespace {

struct Loaded {
  const ServerEngine* engine = nullptr;
  std::string problem;
};

Loaded Load() {
  Loaded loaded;
#ifdef QUORVANE_SERVER_ENGINE_FROM_BIN
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    loaded.problem = "the program's own path cannot be read (" + error.message() + ")";
    return loaded;
  }
  std::string path =
      (program.parent_path() / QUORVANE_SERVER_ENGINE_FROM_BIN).lexically_normal().string();
  // A program of the build tree that lies deeper than its tools (a test) finds the build's.
  if (!std::filesystem::exists(path, error)) path = QUORVANE_SERVER_ENGINE_IN_BUILD;
  // Never unloaded: the data sources it makes run its code until the program ends.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* why = module == nullptr ? ::dlerror() : nullptr;
  ServerEngineEntry entry = nullptr;
  if (module != nullptr) {
    entry = reinterpret_cast<ServerEngineEntry>(::dlsym(module, kServerEngineEntry));
    if (entry == nullptr) why = ::dlerror();
  }
  if (entry == nullptr) {
    loaded.problem = "the engine over a database server, " + path + ", cannot be loaded (" +
                     (why != nullptr ? why : "no entry") + ")";
    return loaded;
  }
  loaded.engine = entry();
#else
  loaded.problem =
      "this build cannot reach a database server (it was built without the PostgreSQL client "
      "library)";
#endif
  return loaded;
}

}  // namespace

const ServerEngine* LoadServerEngine(std::string* problem) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = Load(); });
  if (loaded.engine == nullptr && problem != nullptr) *problem = loaded.problem;
  return loaded.engine;
}

}  // namespace quorvane
