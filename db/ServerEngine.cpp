/*
 * Loads the database server engine on first request and keeps the outcome, engine or failure text,
 * for later callers.
 */
#include "db/ServerEngine.h"

#include <mutex>

#include "platform/Module.h"

namespace quorvane {

namespace {

struct Loaded {
  const ServerEngine* engine = nullptr;
  std::string problem;
};

Loaded Load() {
  Loaded loaded;
#ifdef QUORVANE_SERVER_ENGINE_FROM_BIN
  const LoadedModule module = LoadModule(QUORVANE_SERVER_ENGINE_FROM_BIN,
                                         QUORVANE_SERVER_ENGINE_IN_BUILD, kServerEngineEntry);
  if (module.entry == nullptr) {
    loaded.problem = "the engine over a database server, " + module.path +
                     ", cannot be loaded (" + module.why + ")";
    return loaded;
  }
  loaded.engine = reinterpret_cast<ServerEngineEntry>(module.entry)();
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
  // Concurrent first callers wait here until one has finished Load. A failed load is kept too, so
  // later calls repeat its text without trying again.
  std::call_once(once, [] { loaded = Load(); });
  // On success *problem is left untouched, so the returned pointer tells the outcome.
  if (loaded.engine == nullptr && problem != nullptr) *problem = loaded.problem;
  return loaded.engine;
}

}  // namespace quorvane
