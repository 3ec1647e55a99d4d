#include "import/run/ImportHistory.h"

#include <memory>
#include <utility>

#include "db/DatabaseErrors.h"
#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "engine/Table.h"
#include "engine/TableFileSet.h"
#include "platform/Exceptions.h"

namespace quorvane {

std::string PageOf(const ImportProfile& profile) {
  return profile.tableBaseName == "customer" ? "customers" : "products";
}

std::string GroupedNumber(int64_t number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return (number < 0 ? "-" : "") + grouped;
}

std::optional<engine::ImportEntry> SameFileImport(const std::vector<engine::ImportEntry>& entries,
                                                  int64_t size, const std::string& hash) {
  for (const engine::ImportEntry& entry : entries) {
    if (entry.undone || entry.outcome != engine::ImportEntry::kCompleted) continue;
    if (entry.start.size == size && entry.start.hash == hash) return entry;
  }
  return std::nullopt;
}

std::string SameFileText(const engine::ImportEntry& entry, const std::string& tableLabel) {
  // The minutes of the local time are enough to tell the import by.
  const std::string when = entry.started.substr(0, 16);
  const int64_t records = entry.stored + entry.updated;
  return "the same file was imported into " + tableLabel + " on " + when + ": " +
         GroupedNumber(records) + (records == 1 ? " record" : " records");
}

RunHistory::RunHistory(TAdsTable& table, engine::ImportStart start)
    : table_(table), start_(std::move(start)) {}

void RunHistory::Begin() {
  engine::Table& engine = table_.Engine();
  if (!engine.KeepsHistory()) return;
  int64_t entry = 0;
  table_.RaiseIfFailed(engine.BeginImport(start_, &entry));
  begun_ = true;
}

void RunHistory::Completed(int64_t lines) {
  if (!begun_) return;
  begun_ = false;
  table_.RaiseIfFailed(table_.Engine().EndImport(lines, engine::ImportEntry::kCompleted));
}

void RunHistory::Refused(const ImportState& state, const std::string& message) {
  if (!begun_ || !table_.Active()) return;
  begun_ = false;
  // The run's own failure is the one to report: an entry whose end cannot be written (the
  // engine failing too) stays without one and reads as killed once the program has ended.
  const engine::Status ended = table_.Engine().EndImport(
      state.lineNumber, "refused at line " + std::to_string(state.lineNumber) + ": " + message);
  (void)ended;
}

namespace {

// The history of one table of the connection's source, read without changing anything, or none
// when it is not there and need not be.
std::vector<engine::ImportEntry> EntriesOf(TAdsConnection& connection, const std::string& name,
                                           const std::string& tableObjectName, bool mustExist) {
  std::vector<engine::ImportEntry> entries;
  const engine::Status status = connection.Source().ReadHistory(name, &entries);
  if (!status.ok()) {
    if (!mustExist && status.code() == engine::StatusCode::kNotFound) return {};
    RaiseTableError(tableObjectName, EngineText(status));
  }
  return entries;
}

}  // namespace

std::vector<engine::ImportEntry> ImportHistoryOf(TAdsConnection& connection,
                                                 std::string_view baseName,
                                                 const std::string& tableObjectName) {
  const TableFileSet files = TableFileSet::For(baseName);
  if (!connection.IsConnected()) connection.Connect();
  std::vector<engine::ImportEntry> entries =
      EntriesOf(connection, files.table, tableObjectName, true);
  // A replace moved the table before it to the backup; its imports go on the list, as undo
  // reaches them once the replace is undone.
  bool replaced = false;
  for (const engine::ImportEntry& entry : entries) {
    if (entry.start.mode == "replace") {
      replaced = true;
      break;
    }
  }
  if (replaced) {
    for (engine::ImportEntry& entry :
         EntriesOf(connection, files.tableBackup, tableObjectName, false)) {
      entry.ofBackup = true;
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

std::string UndoLastImport(TAdsConnection& connection, std::string_view baseName) {
  const TableFileSet files = TableFileSet::For(baseName);
  if (!connection.IsConnected()) connection.Connect();
  engine::DataSource& source = connection.Source();
  bool replace = false;
  std::string done;
  if (engine::Status status = source.UndoLastImport(files.table, &replace, &done); !status.ok()) {
    throw Exception(status.text());
  }
  if (!replace) return done;
  // A replace is undone as restore does it: the table before it comes back from the backup.
  if (engine::Status status = source.RestoreTables(std::string(baseName), &done); !status.ok()) {
    throw Exception(status.text());
  }
  return "undid the last replace:\n" + done;
}

std::string HistoryLine(const engine::ImportEntry& entry) {
  std::string line = std::to_string(entry.entry) + "  " + entry.started + "  " + entry.start.mode +
                     "  " + entry.start.page + "  " + entry.start.source + " (" +
                     GroupedNumber(entry.start.size) + " bytes, " + entry.start.hash + ")";
  if (!entry.start.options.empty()) line += "  " + entry.start.options;
  if (!entry.role.empty()) line += "  role " + entry.role;
  line += "  " + GroupedNumber(entry.lines) + " lines, " + GroupedNumber(entry.stored) +
          " records stored";
  if (entry.stored > 0) {
    line += " (" + std::to_string(entry.first) + " to " + std::to_string(entry.last) + ")";
  }
  if (entry.updated > 0) line += ", " + GroupedNumber(entry.updated) + " updated";
  line += "  " + entry.outcome;
  if (!entry.ended.empty()) line += " " + entry.ended;
  if (entry.undone) line += "  undone";
  if (entry.ofBackup) line += "  (the backup's)";
  return line + "\n";
}

}  // namespace quorvane
