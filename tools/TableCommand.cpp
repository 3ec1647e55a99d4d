/*
 * Picks a TableCommand from the first argument and the number of those after it. ReadTableCommand
 * tries groups of command names in turn and returns from the first that fits, so each group fills
 * only the fields its action uses and the rest stay empty. A wrong count or name gives
 * kUsageError, while a command that the data source cannot serve gives kRefused.
 */
#include "tools/TableCommand.h"

#include <utility>

namespace quorvane {

namespace {

using Action = TableCommand::Action;

TableCommand Problem(Action action, std::string text) {
  TableCommand command;
  command.action = action;
  command.problem = std::move(text);
  return command;
}

// Matches exactly, so neither 'customer.adt' nor 'Customer' is a base.
bool IsBase(const std::string& name) { return name == "customer" || name == "product"; }

}  // namespace

TableCommand ReadTableCommand(const std::vector<std::string>& args, bool onServer) {
  // args[0] is read next, so an empty list has to return first.
  if (args.empty()) return Problem(Action::kUsageError, "no command given");
  const std::string& name = args[0];
  TableCommand command;
  if (name == "create" || name == "info" || name == "dump" || name == "check") {
    if (name == "create" && args.size() != 3) {
      return Problem(Action::kUsageError, "create needs FILE.adt and SCHEMA");
    }
    if (name != "create" && args.size() != 2) {
      return Problem(Action::kUsageError, name + " needs FILE.adt");
    }
    command.action = name == "create" ? Action::kCreate
                     : name == "info" ? Action::kInfo
                     : name == "dump" ? Action::kDump
                                      : Action::kCheck;
    command.table = args[1];
    if (name == "create") command.schema = args[2];
    return command;
  }
  // Stands before the count check below, so on a server init is refused whatever follows it.
  if (name == "init" && onServer) {
    // init makes the table files of a data folder and leaves a server's tables untouched.
    return Problem(Action::kRefused,
                   "init makes the table files of a data folder; on a database server make the "
                   "tables with create from the record layouts; nothing was made");
  }
  if (name == "init" || name == "restore" || name == "history" || name == "undo") {
    if (args.size() != 2 || !IsBase(args[1])) {
      return Problem(Action::kUsageError, name + " needs customer or product");
    }
    command.action = name == "init"      ? Action::kInit
                     : name == "restore" ? Action::kRestore
                     : name == "history" ? Action::kHistory
                                         : Action::kUndo;
    command.base = args[1];
    return command;
  }
  if (name == "grant-till") {
    if (args.size() != 2 || args[1].empty()) {
      return Problem(Action::kUsageError, "grant-till needs the till's ROLE");
    }
    // Tested after the ROLE, so a grant-till without one is a usage error on a folder too.
    if (!onServer) {
      return Problem(Action::kRefused,
                     "grant-till grants a role of a database server (--database); the table "
                     "files of a folder have no roles; nothing was granted");
    }
    command.action = Action::kGrantTill;
    command.role = args[1];
    return command;
  }
  // Arguments that follow a help word or --version are not looked at.
  if (name == "-h" || name == "--help" || name == "help") {
    command.action = Action::kHelp;
    return command;
  }
  if (name == "--version") {
    command.action = Action::kVersion;
    return command;
  }
  return Problem(Action::kUsageError, "unknown command '" + name + "'");
}

}  // namespace quorvane
