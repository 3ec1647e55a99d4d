// quorvane-table's command line read in the process: the command of each arguments list, the
// usage error of each list that is wrong, and init refused on a database server.
#include "tools/TableCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

using Action = TableCommand::Action;

// A field the command does not fill is expected as "", so an argument that lands in the wrong
// place fails its row: {"init", "customer"} must give base "customer" and leave table and schema
// empty.
TEST(TableCommand, ReadsTheCommandAndItsArguments) {
  const struct {
    std::vector<std::string> args;
    // Handed on as ReadTableCommand's second argument. The create row stands here under both
    // values, since the same arguments must read alike on a server and on a folder; init stands
    // here with false alone, because on a server it is refused.
    bool onServer;
    Action action;
    std::string table;
    std::string schema;
    std::string base;
  } cases[] = {
      {{"create", "t.adt", "t.schema"}, false, Action::kCreate, "t.adt", "t.schema", ""},
      {{"create", "t.adt", "t.schema"}, true, Action::kCreate, "t.adt", "t.schema", ""},
      {{"info", "customer.adt"}, false, Action::kInfo, "customer.adt", "", ""},
      {{"dump", "customer.xdt"}, true, Action::kDump, "customer.xdt", "", ""},
      {{"check", "dir/p.adt"}, false, Action::kCheck, "dir/p.adt", "", ""},
      {{"init", "customer"}, false, Action::kInit, "", "", "customer"},
      {{"restore", "product"}, false, Action::kRestore, "", "", "product"},
      {{"restore", "customer"}, true, Action::kRestore, "", "", "customer"},
      {{"history", "product"}, false, Action::kHistory, "", "", "product"},
      {{"undo", "customer"}, true, Action::kUndo, "", "", "customer"},
      {{"help"}, false, Action::kHelp, "", "", ""},
      {{"-h", "extra"}, false, Action::kHelp, "", "", ""},
      {{"--help"}, true, Action::kHelp, "", "", ""},
      {{"--version"}, false, Action::kVersion, "", "", ""},
  };
  // Read apart from the rows, because its argument goes to role, for which they have no column. It
  // needs true: the same command on the table files is refused.
  const TableCommand till = ReadTableCommand({"grant-till", "till_1"}, true);
  EXPECT_EQ(till.action, Action::kGrantTill);
  EXPECT_EQ(till.role, "till_1");
  for (const auto& c : cases) {
    const TableCommand command = ReadTableCommand(c.args, c.onServer);
    // Takes the first argument as the label, so no row of this table may have an empty list; the
    // empty list is tested below, where each row carries a name of its own.
    const std::string name = c.args[0] + (c.onServer ? " on a server" : "");
    EXPECT_EQ(command.action, c.action) << name;
    // An accepted command has no problem text. That holds for {"-h", "extra"} too: what follows a
    // request for help is not counted as an error.
    EXPECT_EQ(command.problem, "") << name;
    EXPECT_EQ(command.table, c.table) << name;
    EXPECT_EQ(command.schema, c.schema) << name;
    EXPECT_EQ(command.base, c.base) << name;
  }
}

// Two outcomes are kept apart: kUsageError for a list that is wrong in itself, and kRefused for a
// command that does not fit the place it would work on, as init on a server or grant-till on table
// files.
TEST(TableCommand, RefusesWhatIsWrongWithItsReason) {
  // Shared by two rows. A bare {"init"} on a server gets this text and not "init needs customer or
  // product", so the server must be looked at before the arguments are counted.
  const std::string noInit =
      "init makes the table files of a data folder; on a database server make the tables with "
      "create from the record layouts; nothing was made";
  const struct {
    // Labels the row in a failure; the arguments could not, as one list is empty and several begin
    // with the same command.
    const char* name;
    std::vector<std::string> args;
    bool onServer;
    Action action;
    // Compared whole, so a change of wording in the command line reader has to be made here too.
    std::string problem;
  } cases[] = {
      {"nothing", {}, false, Action::kUsageError, "no command given"},
      {"create without its schema",
       {"create", "t.adt"},
       false,
       Action::kUsageError,
       "create needs FILE.adt and SCHEMA"},
      {"create with too much",
       {"create", "t.adt", "s", "x"},
       false,
       Action::kUsageError,
       "create needs FILE.adt and SCHEMA"},
      {"info without a table", {"info"}, false, Action::kUsageError, "info needs FILE.adt"},
      {"dump with two tables",
       {"dump", "a", "b"},
       false,
       Action::kUsageError,
       "dump needs FILE.adt"},
      {"check without a table", {"check"}, true, Action::kUsageError, "check needs FILE.adt"},
      {"init of another table",
       {"init", "vendor"},
       false,
       Action::kUsageError,
       "init needs customer or product"},
      {"init without a table",
       {"init"},
       false,
       Action::kUsageError,
       "init needs customer or product"},
      {"init on a server", {"init", "customer"}, true, Action::kRefused, noInit},
      {"init on a server, whatever follows", {"init"}, true, Action::kRefused, noInit},
      {"restore of a file name",
       {"restore", "customer.adt"},
       false,
       Action::kUsageError,
       "restore needs customer or product"},
      {"restore of two",
       {"restore", "customer", "product"},
       true,
       Action::kUsageError,
       "restore needs customer or product"},
      {"undo of a file name",
       {"undo", "product.adt"},
       false,
       Action::kUsageError,
       "undo needs customer or product"},
      {"history without a base",
       {"history"},
       false,
       Action::kUsageError,
       "history needs customer or product"},
      {"grant-till without a role",
       {"grant-till"},
       true,
       Action::kUsageError,
       "grant-till needs the till's ROLE"},
      {"grant-till of two roles",
       {"grant-till", "a", "b"},
       true,
       Action::kUsageError,
       "grant-till needs the till's ROLE"},
      {"grant-till on the table files",
       {"grant-till", "till"},
       false,
       Action::kRefused,
       "grant-till grants a role of a database server (--database); the table files of a "
       "folder have no roles; nothing was granted"},
      {"unknown command", {"list"}, false, Action::kUsageError, "unknown command 'list'"},
      {"an option is no command", {"--tab"}, false, Action::kUsageError, "unknown command '--tab'"},
  };
  for (const auto& c : cases) {
    // Just action and problem are compared; what the other members hold after an error is left
    // open by this test.
    const TableCommand command = ReadTableCommand(c.args, c.onServer);
    EXPECT_EQ(command.action, c.action) << c.name;
    EXPECT_EQ(command.problem, c.problem) << c.name;
  }
}

}  // namespace
}  // namespace quorvane
