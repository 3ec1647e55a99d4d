// The database a tool works on: `--database CONNINFO` (or `--database=CONNINFO`) on its command
// line, else the environment's QUORVANE_DATABASE, else "" (the table files of the current
// directory). The option is taken out of the arguments before anything else reads them, and the
// connection string's bytes in the process's argument memory are overwritten with the string
// without its password, so that `ps` and /proc never show a password given there.
#pragma once

#include <string>

namespace quorvane {

// On return argv[1 .. *argc) holds the other arguments in their order; *database the chosen
// database. False, with *problem for the usage message, when --database has no value or is
// given twice.
// Requires: argc, database and problem are not null; argv[*argc] == nullptr.
bool TakeDatabaseOption(int* argc, char** argv, std::string* database, std::string* problem);

}  // namespace quorvane
