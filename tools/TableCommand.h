// The command line of quorvane-table, read into the command to run. Only the arguments are
// looked at: no table is reached here. A usage error comes back as its text (what the tool
// prints after "quorvane-table: ", before the usage text); a command that the chosen engine
// does not offer (init on a database server) as a refusal, which is a failure, not a usage
// error.
//
//   create FILE.adt SCHEMA | info FILE.adt | dump FILE.adt | check FILE.adt
//   init customer|product | restore customer|product | history customer|product
//   undo customer|product | grant-till ROLE (a database's only)
//   -h, --help, help | --version
#pragma once

#include <string>
#include <vector>

namespace quorvane {

struct TableCommand {
  enum class Action {
    kCreate,
    kInfo,
    kDump,
    kCheck,
    kInit,
    kRestore,
    kHistory,
    kUndo,
    kGrantTill,
    kHelp,
    kVersion,
    kUsageError,
    kRefused
  };

  Action action = Action::kUsageError;
  std::string problem;  // kUsageError and kRefused: what is wrong
  std::string table;    // create, info, dump, check: FILE.adt
  std::string schema;   // create: the schema file
  std::string base;     // init, restore, history, undo: customer or product
  std::string role;     // grant-till: the till's role on the database server
};

// The command of args, the arguments after the program's name with --database already taken
// out of them (DatabaseOption.h); onServer: the chosen data source is a database server's
// (engine::DataSource::IsServer).
TableCommand ReadTableCommand(const std::vector<std::string>& args, bool onServer);

}  // namespace quorvane
