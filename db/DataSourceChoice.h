// Which engine keeps the tables: the table files of the data directory, unless a database is
// named, a PostgreSQL connection string (a postgresql:// URI or libpq's key=value pairs). Each
// engine is chosen by the names it claims, from one list (DataSourceChoice.cpp): the one place
// that knows the engines; everything above holds a engine::DataSource.
#pragma once

#include <memory>
#include <string>

#include "engine/Table.h"

namespace quorvane {

// The environment variable that names the database of the window and the tools.
inline constexpr char kDatabaseVariable[] = "QUORVANE_DATABASE";

// The database the environment names; "" (the data directory's files) when it is unset or empty.
std::string DatabaseFromEnvironment();

// The database string as it may be shown: without any password written into it.
std::string ShownDatabase(const std::string& database);

// The data source of `database`, or of the table files in connectPath when database is "".
// A database named in a build without the engine over a server gives a source whose Connect
// says so.
std::unique_ptr<engine::DataSource> MakeDataSource(const std::string& database,
                                                   const std::string& connectPath);

}  // namespace quorvane
