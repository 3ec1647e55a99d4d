// quorvane-table: makes blank tables from a schema file, shows what a table holds, and undoes the
// last replace import.
//
//   quorvane-table create FILE.adt SCHEMA   make FILE.adt and its index from a schema file
//   quorvane-table info FILE.adt            fields, record count and index tags
//   quorvane-table dump FILE.adt            the records as CSV (RFC 4180) on standard output
//   quorvane-table check FILE.adt           verify the table and its index
//   quorvane-table init customer|product    make a new data folder's templates and tables
//                                           from the installed record layout
//   quorvane-table restore customer|product exchange the table and index of the working
//                                           directory with their backups (.xdt/.xdi), or
//                                           bring the backups back when there is no table
//   --database CONNINFO                     (or QUORVANE_DATABASE) the same on the tables of
//                                           that database instead (init refused)
//
// Exit status: 0 success (check: the table is sound), 1 failure (the reason on standard error),
// 2 bad arguments (the usage text on standard error).
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "db/DataSourceChoice.h"
#include "db/TAdsConnection.h"
#include "engine/FieldDef.h"
#include "engine/FieldTypes.h"
#include "engine/SchemaParser.h"
#include "engine/Table.h"
#include "engine/TableFileSet.h"
#include "engine/Value.h"
#include "import/reading/VisibleText.h"
#include "import/run/ImportHistory.h"
#include "platform/Exceptions.h"
#include "platform/FileSizeSignal.h"
#include "tools/DatabaseOption.h"
#include "tools/DumpText.h"
#include "tools/InitTables.h"
#include "tools/InstalledLayouts.h"
#include "tools/SchemaFile.h"
#include "tools/TableCommand.h"
#include "tools/ToolUsage.h"
#include "tools/ToolVersion.h"

namespace {

using quorvane::TableCommand;
using quorvane::engine::DataSource;
using quorvane::engine::FieldDef;
using quorvane::engine::Status;
using quorvane::engine::Table;
using quorvane::engine::Value;
using Action = quorvane::TableCommand::Action;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Messages name paths and what a table file holds, so they are written in their visible form
// (VisibleText.h), line by line: nothing of them can steer the terminal.
int Fail(const std::string& message) {
  std::cerr << "quorvane-table: " << quorvane::VisibleLines(message) << "\n";
  return kExitFailure;
}

int Usage(const std::string& problem) {
  std::cerr << "quorvane-table: " << quorvane::VisibleText(problem) << "\n"
            << quorvane::TableUsage();
  return kExitUsage;
}

int Open(DataSource& source, const std::string& path, std::unique_ptr<Table>* table) {
  Status status = source.Open(path, table);
  if (!status.ok()) return Fail(status.text());
  return 0;
}

int Create(DataSource& source, const std::string& tablePath, const std::string& schemaPath) {
  quorvane::engine::TableSchema schema;
  if (Status loaded = quorvane::LoadSchemaFile(schemaPath, &schema); !loaded.ok()) {
    return Fail(loaded.text());
  }
  if (Status status = source.Create(tablePath, schema); !status.ok()) {
    return Fail(status.text());
  }
  std::string made;
  for (const auto& [what, where] : source.Places(tablePath)) {
    made += (made.empty() ? "" : " and ") + where;
  }
  std::cout << "created " << made << "\n";
  return 0;
}

int Init(DataSource& source, const std::string& base) {
  std::string made;
  Status status = quorvane::InitTables(source, base, quorvane::InstalledLayoutFile(base), &made);
  if (!status.ok()) return Fail(status.text());
  std::cout << made << "\n";
  return 0;
}

int Info(DataSource& source, const std::string& path) {
  std::unique_ptr<Table> table;
  if (int failed = Open(source, path, &table)) return failed;
  int64_t count = 0;
  if (Status status = table->RecordCount(&count); !status.ok()) return Fail(status.text());
  const auto& schema = table->schema();
  // A report for the terminal: the paths and the names a table file holds are written in
  // their visible form, as the messages are.
  for (const auto& [what, where] : source.Places(path)) {
    std::cout << what << ": " << quorvane::VisibleText(where) << "\n";
  }
  std::cout << "fields: " << schema.fields.size() << "\n"
            << "ordinal\tname\ttype\tlength\tdecimals\n";
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    const FieldDef& field = schema.fields[i];
    std::cout << i << "\t" << quorvane::VisibleText(field.name) << "\t"
              << FieldTypeKeyword(field.type) << "\t" << field.length << "\t" << field.decimals
              << "\n";
  }
  std::cout << "records: " << count << "\n"
            << "index tags: " << schema.tags.size() << "\n";
  for (const auto& tag : schema.tags) {
    std::cout << quorvane::VisibleText(tag.name) << "\t" << quorvane::VisibleText(tag.field)
              << "\n";
  }
  if (Status status = table->Close(); !status.ok()) return Fail(status.text());
  bool unfinished = false;
  if (Status status = source.IsUnfinished(path, &unfinished); !status.ok()) {
    return Fail(status.text());
  }
  std::cout << "state: "
            << (unfinished ? "unfinished (a replace import did not complete filling it; "
                             "the next replace discards it and keeps the backups)"
                           : "finished")
            << "\n";
  return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

int Dump(DataSource& source, const std::string& path) {
  std::unique_ptr<Table> table;
  if (int failed = Open(source, path, &table)) return failed;
  const auto& fields = table->schema().fields;
  std::cout << quorvane::CsvHeaderLine(fields);
  Status status = table->ForEachRecord([&](const std::vector<Value>& record) {
    std::cout << quorvane::CsvRecordLine(fields, record);
    return static_cast<bool>(std::cout);
  });
  if (!status.ok()) return Fail(status.text());
  if (Status closed = table->Close(); !closed.ok()) return Fail(closed.text());
  return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

int Check(DataSource& source, const std::string& path) {
  std::unique_ptr<Table> table;
  if (int failed = Open(source, path, &table)) return failed;
  if (Status status = table->Check(); !status.ok()) return Fail(status.text());
  int64_t count = 0;
  if (Status status = table->RecordCount(&count); !status.ok()) return Fail(status.text());
  const std::string repaired = table->RepairNote();
  if (Status status = table->Close(); !status.ok()) return Fail(status.text());
  std::cout << quorvane::VisibleText(source.TableLabel(path)) << ": sound, " << count << " records";
  if (!repaired.empty()) std::cout << " (" << repaired << ")";
  std::cout << "\n";
  return 0;
}

// Undoes the last replace import (DataSource::RestoreTables; for the table files,
// tablefiles/RestoreTableFiles.h says how, and when it refuses).
int Restore(DataSource& source, const std::string& base) {
  std::string done;
  if (Status status = source.RestoreTables(base, &done); !status.ok()) return Fail(status.text());
  std::cout << done;
  return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

// The table's import history, newest first, going on into the backup after a replace
// (import/run/ImportHistory.h).
int History(const std::string& database, const std::string& base) {
  quorvane::TAdsConnection connection;
  std::vector<quorvane::engine::ImportEntry> entries;
  try {
    connection.SetDatabase(database);
    entries = quorvane::ImportHistoryOf(connection, base, "AdsTable1");
  } catch (const quorvane::Exception& error) {
    return Fail(error.Message());
  }
  const std::string table = quorvane::TableFileSet::For(base).table;
  if (entries.empty()) {
    std::cout << "no import is recorded in "
              << quorvane::VisibleText(connection.Source().TableLabel(table)) << "\n";
  }
  for (const auto& entry : entries) {
    std::string line = quorvane::HistoryLine(entry);
    line.pop_back();  // the line end, which is not escaped
    std::cout << quorvane::VisibleText(line) << "\n";
  }
  return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

// Undoes the table's last import not undone yet (import/run/ImportHistory.h).
int Undo(const std::string& database, const std::string& base) {
  quorvane::TAdsConnection connection;
  try {
    connection.SetDatabase(database);
    std::cout << quorvane::UndoLastImport(connection, base);
  } catch (const quorvane::Exception& error) {
    return Fail(error.Message());
  }
  return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

// Grants a till's role what it needs on a database server's tables (DataSource::GrantTill).
int GrantTill(DataSource& source, const std::string& role) {
  std::string done;
  if (Status status = source.GrantTill(role, &done); !status.ok()) return Fail(status.text());
  std::cout << quorvane::VisibleText(done) << "\n";
  return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

}  // namespace

int main(int argc, char** argv) {
  quorvane::IgnoreFileSizeSignal();
  std::ios::sync_with_stdio(false);
  const quorvane::DatabaseOption option = quorvane::TakeDatabaseOption(&argc, argv);
  if (!option.ok()) return Usage(option.problem());
  const std::string& database = option.database();
  const std::unique_ptr<DataSource> source = quorvane::MakeDataSource(database, "");
  const TableCommand command = quorvane::ReadTableCommand(
      std::vector<std::string>(argv + 1, argv + argc), source->IsServer());
  switch (command.action) {
    case Action::kUsageError:
      return Usage(command.problem);
    case Action::kRefused:
      return Fail(command.problem);
    case Action::kHelp:
      std::cout << quorvane::TableUsage();
      return 0;
    case Action::kVersion:
      std::cout << quorvane::VersionLine("quorvane-table");
      return 0;
    case Action::kInit:
      return Init(*source, command.base);
    case Action::kRestore:
      return Restore(*source, command.base);
    case Action::kHistory:
      return History(database, command.base);
    case Action::kUndo:
      return Undo(database, command.base);
    case Action::kCreate:
    case Action::kInfo:
    case Action::kDump:
    case Action::kCheck:
    case Action::kGrantTill:
      break;
  }
  if (Status reached = source->Connect(); !reached.ok()) return Fail(reached.text());
  switch (command.action) {
    case Action::kCreate:
      return Create(*source, command.table, command.schema);
    case Action::kInfo:
      return Info(*source, command.table);
    case Action::kDump:
      return Dump(*source, command.table);
    case Action::kGrantTill:
      return GrantTill(*source, command.role);
    default:
      return Check(*source, command.table);
  }
}
