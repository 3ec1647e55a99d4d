// The entry of the module that holds the engine over a PostgreSQL server (ServerEngine.h): the
// only symbol it exports.
#include <memory>
#include <string>
#include <string_view>

#include "db/ServerEngine.h"
#include "pgstore/ConnectionText.h"
#include "pgstore/PgDataSource.h"

namespace {

std::unique_ptr<quorvane::engine::DataSource> MakePgDataSource(const std::string& database) {
  return std::make_unique<quorvane::pgstore::PgDataSource>(database);
}

std::string WithoutPassword(std::string_view database) {
  return quorvane::pgstore::ShownConnection(std::string(database));
}

const quorvane::ServerEngine kEngine{&MakePgDataSource, &WithoutPassword};

}  // namespace

extern "C" __attribute__((visibility("default"))) const quorvane::ServerEngine*
QuorvaneServerEngine() {
  return &kEngine;
}
