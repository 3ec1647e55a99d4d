// The engine over a PostgreSQL server (pgstore/), as the programs reach it: a module of its own
// beside them, loaded the first time a database is named. A program that works on the table
// files of a folder never loads it, nor the PostgreSQL client library and what that brings (the
// TLS, Kerberos and LDAP libraries), whose loading and start-up would be most of a short
// import's start.
//
// The module lies at QUORVANE_SERVER_ENGINE_FROM_BIN (set by the build) from the folder of the
// running program, in the build tree as in an installed one; a program of the build tree that
// lies elsewhere (a test) takes the build's, QUORVANE_SERVER_ENGINE_IN_BUILD (platform/Module.h).
// It exports kServerEngineEntry, a function that gives its ServerEngine.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/Table.h"

namespace quorvane {

struct ServerEngine {
  // The data source of the database that the connection string names (PgDataSource.h).
  std::unique_ptr<engine::DataSource> (*makeDataSource)(const std::string& database);
  // The connection string as it may be shown: rebuilt without its password (ConnectionText.h).
  std::string (*withoutPassword)(std::string_view text);
};

// The name of the module's entry: extern "C" const ServerEngine* QuorvaneServerEngine().
inline constexpr char kServerEngineEntry[] = "QuorvaneServerEngine";
using ServerEngineEntry = const ServerEngine* (*)();

// The engine, loaded once on first use (from any thread); nullptr when it cannot be loaded, and
// *problem (when given) then says why, naming the module's path.
const ServerEngine* LoadServerEngine(std::string* problem);

}  // namespace quorvane
