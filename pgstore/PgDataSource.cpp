/*
 * Maps the names of the table file set to server tables and carries out each operation on them,
 * mostly over a connection opened for that call and closed at its end. Open wraps a PgTable in a
 * ServerTable, which forwards the component's calls to it. ReplaceTables and the next Open work as
 * a pair through replaced_ and replacedTable_: the first keeps the connection that holds the fresh
 * table, the second takes over and decides whether Finish may clear the unfinished mark. Undo and
 * grant each run in one transaction, so a failure part way leaves nothing behind.
 */
#include "pgstore/PgDataSource.h"

#include <utility>

#include "pgstore/ConnectionText.h"
#include "pgstore/PgConnection.h"
#include "pgstore/PgHistory.h"
#include "pgstore/PgTable.h"
#include "pgstore/PgTableSet.h"
#include "pgstore/TableCatalog.h"
#include "pgstore/TableLock.h"
#include "platform/FileServices.h"

namespace quorvane::pgstore {

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  // The text must be longer than the ending, so a name that is only .adt does not count as a table
  // file.
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A table of the server as the components hold it: every call goes straight to the PgTable.
// Only the table that this source's own replace made has its unfinished mark cleared by Finish:
// an append elsewhere into a table that a replace is filling must not make it whole, and a till
// that only reads and appends has no right to the mark.
class ServerTable : public engine::Table {
 public:
  ServerTable(std::unique_ptr<PgTable> table, bool replacedHere)
      : table_(std::move(table)), replacedHere_(replacedHere) {}

  const TableSchema& schema() const override { return table_->schema(); }
  Status Append(const std::vector<engine::Value>& record) override {
    return table_->Append(record);
  }
  Status Commit() override { return table_->Commit(); }
  Status Close() override { return table_->Close(); }
  Status RecordCount(int64_t* count) const override { return table_->RecordCount(count); }
  Status ForEachRecord(
      const std::function<bool(const std::vector<engine::Value>&)>& visit) const override {
    return table_->ForEachRecord(visit);
  }
  Status Check() const override { return table_->Check(); }
  void NotStored(int64_t* waiting, int64_t* unknown) const override {
    table_->NotStored(waiting, unknown);
  }
  // The server keeps its indexes itself; an open mends nothing.
  const std::string& RepairNote() const override { return nothing_; }
  bool KeepsHistory() const override { return true; }
  // The caller gets 0 for the entry whatever happens, as PgTable's BeginImport is given no place
  // to return a number.
  Status BeginImport(const engine::ImportStart& start, int64_t* entry) override {
    *entry = 0;
    return table_->BeginImport(start);
  }
  Status EndImport(int64_t lines, const std::string& outcome) override {
    return table_->EndImport(lines, outcome);
  }
  Status History(std::vector<engine::ImportEntry>* entries) const override {
    return table_->History(entries);
  }
  Status SetFields(int64_t record, const std::vector<bool>& set,
                   const std::vector<engine::Value>& values) override {
    return table_->SetFields(record, set, values);
  }
  Status UpdateCounts(int64_t* changed, int64_t* unchanged) override {
    return table_->UpdateCounts(changed, unchanged);
  }
  Status MatchKeys(size_t field, std::unique_ptr<engine::KeyMatches>* matches) override {
    return table_->MatchKeys(field, matches);
  }
  Status ReadRecord(int64_t record, std::vector<engine::Value>* values) override {
    return table_->ReadRecord(record, values);
  }
  Status Finish() override {
    // The mark is cleared before the table is closed. If that fails, the error returns at once and
    // Close is not called here.
    if (replacedHere_) {
      if (Status s = table_->MarkFinished(); !s.ok()) return s;
    }
    return table_->Close();
  }

 private:
  // RepairNote returns a reference, so the empty text has to live as long as the table.
  const std::string nothing_;
  std::unique_ptr<PgTable> table_;
  const bool replacedHere_;
};

}  // namespace

std::string ServerTableName(const std::string& tableName) {
  // The last four characters are cut before the ending is known, and base is used only if one
  // matches: customer.adt gives customer, customer.xdt the backup name made from customer, and
  // plain customer is returned whole. Names under four characters give an empty base, which keeps
  // the subtraction from wrapping around.
  const std::string base = tableName.substr(0, tableName.size() < 4 ? 0 : tableName.size() - 4);
  if (EndsWith(tableName, ".adt")) return base;
  if (EndsWith(tableName, ".xdt")) return PgTableNames::For(base).backup;
  return tableName;
}

// The description is made from the member, since the argument has been moved from by then; this
// relies on conninfo_ being declared before description_.
PgDataSource::PgDataSource(std::string conninfo)
    : conninfo_(std::move(conninfo)), description_(ShownConnection(conninfo_)) {}

// Defined here because the header only declares PgConnection, and destroying replaced_ needs the
// full type.
PgDataSource::~PgDataSource() = default;

Status PgDataSource::Connect() {
  std::unique_ptr<PgConnection> db;
  if (Status s = PgConnection::Connect(conninfo_, &db); !s.ok()) return s;
  // Only the description outlasts this call; the connection closes on return, and later calls
  // connect again.
  description_ = db->server();
  return Status();
}

Status PgDataSource::Open(const std::string& tableName, std::unique_ptr<engine::Table>* table) {
  std::unique_ptr<PgTable> opened;
  const std::string name = ServerTableName(tableName);
  // The new open comes before the replace's connection is let go, so that the fresh table is held
  // without a gap.
  const Status s = PgTable::Open(conninfo_, name, &opened);
  // Worked out before the reset below wipes both members. The names compared are server names, so
  // customer.adt matches a replace of customer.
  const bool replacedHere = replaced_ != nullptr && replacedTable_ == name;
  // The open holds the table itself now (or has failed): the replace lets it go.
  replaced_.reset();
  // Cleared after a failed open too, and after an open of some other table: a later open then gets
  // replacedHere false and its Finish leaves the mark alone.
  replacedTable_.clear();
  if (!s.ok()) return s;
  *table = std::make_unique<ServerTable>(std::move(opened), replacedHere);
  return Status();
}

Status PgDataSource::Create(const std::string& tableName, const TableSchema& schema) {
  return PgTable::Create(conninfo_, ServerTableName(tableName), schema);
}

Status PgDataSource::ReadLayout(const std::string& tableName, TableSchema* schema) {
  std::unique_ptr<PgConnection> db;
  if (Status s = PgConnection::Connect(conninfo_, &db); !s.ok()) return s;
  // The qualifier is needed, as the member of the same name hides the free function.
  return pgstore::ReadLayout(*db, ServerTableName(tableName), schema);
}

std::string PgDataSource::TableLabel(const std::string& tableName) const {
  return ServerTableName(tableName) + " (" + description_ + ")";
}

std::vector<std::pair<std::string, std::string>> PgDataSource::Places(
    const std::string& tableName) const {
  return {{"table", TableLabel(tableName)}};
}

Status PgDataSource::IsUnfinished(const std::string& tableName, bool* unfinished) {
  std::unique_ptr<PgConnection> db;
  if (Status s = PgConnection::Connect(conninfo_, &db); !s.ok()) return s;
  return pgstore::IsUnfinished(*db, ServerTableName(tableName), unfinished);
}

Status PgDataSource::CheckReplace(const std::string&) { return Status::Ok(); }

std::string PgDataSource::BackupLabel(const std::string& baseName) const {
  return TableLabel(baseName + ".xdt");
}

Status PgDataSource::ReplaceTables(const std::string& baseName, ReplaceOutcome* outcome) {
  *outcome = ReplaceOutcome();
  // Whether the table is one the replace keeps as the backup: there, and not left unfinished by
  // an import that did not complete (that one is discarded instead).
  bool unfinished = true;
  // Asked before the replace, because afterwards the name stands for the fresh table. A missing
  // table is no error: there is just nothing to keep as backup.
  const Status asked = IsUnfinished(baseName + ".adt", &unfinished);
  if (!asked.ok() && asked.code() != engine::StatusCode::kNotFound) return asked;
  // The hold of an earlier replace goes first, as it would keep this one out of the same table. If
  // the replace then fails, no stale name is left for Open to match.
  replaced_.reset();
  replacedTable_.clear();
  if (Status s = pgstore::ReplaceTables(conninfo_, baseName, &replaced_); !s.ok()) return s;
  replacedTable_ = PgTableNames::For(baseName).table;
  // A finished table gives true; a missing one, or one left unfinished, gives false.
  outcome->keptTableAsBackup = asked.ok() && !unfinished;
  return Status::Ok();
}

Status PgDataSource::RestoreTables(const std::string& baseName, std::string* done) {
  if (Status s = pgstore::RestoreTables(conninfo_, baseName); !s.ok()) return s;
  const PgTableNames names = PgTableNames::For(baseName);
  *done = "restored table " + names.table + " from " + names.backup + " (" + description_ +
          "); the replaced table is now the backup (restore again to undo)\n";
  return Status();
}

Status PgDataSource::ReadHistory(const std::string& tableName,
                                 std::vector<engine::ImportEntry>* entries) {
  std::unique_ptr<PgConnection> db;
  if (Status s = PgConnection::Connect(conninfo_, &db); !s.ok()) return s;
  return ReadHistoryEntries(*db, ServerTableName(tableName), entries);
}

// Takes the table's lock, reads layout and history under it, and deals with one entry. *done gets
// its text from UndoHistoryEntry, so it is not set here when *replace comes back true.
Status PgDataSource::UndoLastImport(const std::string& tableName, bool* replace,
                                    std::string* done) {
  *replace = false;
  const std::string table = ServerTableName(tableName);
  std::unique_ptr<PgConnection> db;
  if (Status s = PgConnection::Connect(conninfo_, &db); !s.ok()) return s;
  // One transaction, holding the table's lock alone as a restore does.
  Status undone = db->Transaction(
      [&]() -> Status {
        bool taken = false;
        if (Status s = TryTableExclusive(*db, table, &taken); !s.ok()) return s;
        // The lock is tried before anything is read, so the layout and history that the undo works
        // from are those of a table no other program holds open.
        if (!taken) {
          return Status::Error(engine::StatusCode::kInUse,
                               "table " + table + " (" + db->server() +
                                   ") is in use (a program holds it open); nothing was undone");
        }
        TableSchema schema;
        if (Status s = pgstore::ReadLayout(*db, table, &schema); !s.ok()) return s;
        std::vector<engine::ImportEntry> entries;
        if (Status s = ReadHistoryEntries(*db, table, &entries); !s.ok()) return s;
        // The first entry not yet undone is the one acted on, so the list must run from newest to
        // oldest. With an undone append, an append and a replace in that order, this call undoes
        // the second; another call reaches the replace.
        for (const engine::ImportEntry& entry : entries) {
          if (entry.undone) continue;
          // An import that replaced the table is not undone here: the transaction ends with
          // nothing changed and *replace tells the caller.
          if (entry.start.mode == "replace") {
            *replace = true;
            return Status::Ok();
          }
          return UndoHistoryEntry(*db, table, schema, entry, done);
        }
        return Status::Error(
            engine::StatusCode::kNotFound,
            "no import into " + TableLabel(tableName) + " is left to undo in its history");
      },
      "cannot undo the import in table " + table);
  // Reached only after the COMMIT went through, and passed over when a replace was found, as
  // nothing was undone then.
  if (undone.ok() && !*replace) FileStep("undo-committed");
  return undone;
}

Status PgDataSource::GrantTill(const std::string& role, std::string* done) {
  std::unique_ptr<PgConnection> db;
  if (Status s = PgConnection::Connect(conninfo_, &db); !s.ok()) return s;
  std::vector<std::string> tables;
  // All grants stand or fall together. The list of tables is filled inside the transaction but
  // reported only after the commit, so *done never names a grant that was rolled back.
  if (Status s = db->Transaction([&] { return pgstore::GrantTill(*db, role, &tables); },
                                 "cannot grant role " + role + " what a till needs");
      !s.ok()) {
    return s;
  }
  std::string names;
  for (const std::string& table : tables) names += (names.empty() ? "" : ", ") + table;
  *done = "granted role " + role + " what a till needs on " +
          (names.empty() ? std::string("the catalog (there is no table yet)") : names) + " (" +
          db->server() + ")";
  return Status();
}

}  // namespace quorvane::pgstore
