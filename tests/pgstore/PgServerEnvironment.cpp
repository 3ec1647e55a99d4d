// One PostgreSQL server for the whole test executable, started before the first test and
// stopped after the last.
#include "support/PostgresServer.h"

namespace {

::testing::Environment* const server =
    ::testing::AddGlobalTestEnvironment(new quorvane::testing::PostgresEnvironment);

}  // namespace
