/*
 * Resets a working table from its blank template while keeping the old one as a backup, and swaps
 * the two back on request. Both public functions hand a lambda to InSetTransaction, which checks
 * the name, connects, opens the transaction, ensures the catalog and takes the locks before the
 * lambda runs. Each lambda first reads the state it decides on and only then changes tables. The
 * first failing call ends it with that call's status, and the transaction undoes the earlier
 * steps.
 */
#include "pgstore/PgTableSet.h"

#include <functional>
#include <memory>
#include <vector>

#include "pgstore/PgConnection.h"
#include "pgstore/TableCatalog.h"
#include "pgstore/TableLock.h"

namespace quorvane::pgstore {

using engine::StatusCode;

namespace {

constexpr const char* kNothingChanged = "; no table was changed";

Status Unchanged(const Status& status) {
  // The code is kept, so a caller can still tell kInUse or kNotFound apart; only the text grows.
  return Status::Error(status.code(), status.text() + kNothingChanged);
}

Status CheckBaseName(const std::string& baseName) {
  if (Status s = CheckTableName(baseName); !s.ok()) return s;
  // The size counts bytes: 56 plus the 7 of "_backup" is 63, just what kMaxServerNameLength
  // allows. With 57 the server would cut the backup's name.
  if (baseName.size() > kMaxBaseNameLength) {
    return Status::Error(StatusCode::kInvalid, "table name " + baseName + " is longer than the " +
                                                   std::to_string(kMaxBaseNameLength) +
                                                   " bytes that leave room for its backup's name");
  }
  return Status::Ok();
}

// Takes the exclusive locks of the working table and its backup, or refuses with kInUse.
Status LockSet(PgConnection& db, const PgTableNames& names) {
  // The locks go by name, so a name is covered even while no table bears it, and a rename does not
  // move them. Neither attempt waits, and a lock taken before a refusal goes when the transaction
  // ends.
  for (const std::string* name : {&names.table, &names.backup}) {
    bool taken = false;
    if (Status s = TryTableExclusive(db, *name, &taken); !s.ok()) return s;
    if (!taken) {
      return Status::Error(StatusCode::kInUse, "table " + *name + " (" + db.server() +
                                                   ") is in use (a program holds it open)");
    }
  }
  return Status::Ok();
}

// Connects and runs body in one transaction on a database whose catalog exists, the set's locks
// held; every failure says that nothing changed. With `kept`, the connection goes there when the
// transaction was committed.
Status InSetTransaction(const std::string& conninfo, const std::string& baseName,
                        const std::string& what,
                        const std::function<Status(PgConnection&, const PgTableNames&)>& body,
                        std::unique_ptr<PgConnection>* kept = nullptr) {
  if (Status s = CheckBaseName(baseName); !s.ok()) return Unchanged(s);
  std::unique_ptr<PgConnection> db;
  if (Status s = PgConnection::Connect(conninfo, &db); !s.ok()) return Unchanged(s);
  const PgTableNames names = PgTableNames::For(baseName);
  const Status result = db->Transaction(
      [&]() -> Status {
        // The catalog must come first, as the lookups in body need its tables.
        if (Status s = EnsureCatalog(*db); !s.ok()) return s;
        // Locking before body keeps another replace or restore from changing what body's checks
        // have found.
        if (Status s = LockSet(*db, names); !s.ok()) return s;
        return body(*db, names);
      },
      what);
  if (!result.ok()) return Unchanged(result);
  // On failure *kept is left untouched and the connection closes with db.
  if (kept != nullptr) *kept = std::move(db);
  return result;
}

}  // namespace

PgTableNames PgTableNames::For(const std::string& baseName) {
  return {baseName, "b" + baseName, baseName + "_backup"};
}

Status ReplaceTables(const std::string& conninfo, const std::string& baseName,
                     std::unique_ptr<PgConnection>* held) {
  return InSetTransaction(
      conninfo, baseName, "cannot replace table " + baseName,
      [held](PgConnection& db, const PgTableNames& names) -> Status {
        TableSchema blank;
        if (Status s = ReadLayout(db, names.tableTemplate, &blank); !s.ok()) {
          // Only a missing template gets the clearer text; other failures pass through as they
          // are.
          if (s.code() != StatusCode::kNotFound) return s;
          return Status::Error(StatusCode::kNotFound, "the blank template " + names.tableTemplate +
                                                          " is missing (" + db.server() + ")");
        }
        bool table = false;
        bool backup = false;
        bool unfinished = false;
        if (Status s = InCatalog(db, names.table, &table); !s.ok()) return s;
        if (Status s = InCatalog(db, names.backup, &backup); !s.ok()) return s;
        if (Status s = IsUnfinished(db, names.table, &unfinished); !s.ok()) return s;
        // The fresh table is granted what the working table was (the backup's when there is no
        // working table): the tills keep their rights across a replace.
        std::vector<TableGrant> grants;
        // Grants are read before the drop or rename below, while the names still mean the old
        // tables. With neither table there, the list stays empty.
        if (table || backup) {
          if (Status s = GrantsOf(db, table ? names.table : names.backup, &grants); !s.ok()) {
            return s;
          }
        }
        if (table && unfinished) {
          // What it holds came from an import that did not complete: the backup stays.
          if (Status s = DropTable(db, names.table); !s.ok()) return s;
        } else if (table) {
          // The old backup has to go first to free its name for the rename.
          if (backup) {
            if (Status s = DropTable(db, names.backup); !s.ok()) return s;
          }
          if (Status s = RenameTable(db, names.table, names.backup); !s.ok()) return s;
        }
        // By now the working name is free in every case: its table was dropped, renamed or never
        // there.
        if (Status s = MakeTable(db, names.table, blank, /*unfinished=*/true); !s.ok()) return s;
        if (Status s = CopyRecords(db, names.tableTemplate, names.table, blank); !s.ok()) return s;
        if (Status s = Grant(db, grants, names.table); !s.ok()) return s;
        // Last, as a rollback keeps a session's lock: a failed commit closes the connection.
        return held != nullptr ? HoldTableShared(db, names.table) : Status::Ok();
      },
      held);
}

Status RestoreTables(const std::string& conninfo, const std::string& baseName) {
  return InSetTransaction(conninfo, baseName, "cannot restore table " + baseName,
                          [](PgConnection& db, const PgTableNames& names) -> Status {
                            bool table = false;
                            bool backup = false;
                            if (Status s = InCatalog(db, names.table, &table); !s.ok()) return s;
                            if (Status s = InCatalog(db, names.backup, &backup); !s.ok()) return s;
                            if (!backup) {
                              return Status::Error(StatusCode::kNotFound,
                                                   "there is no backup " + names.backup +
                                                       " to restore (" + db.server() + ")");
                            }
                            // This leaves no backup, so a second restore would end with kNotFound.
                            if (!table) return RenameTable(db, names.backup, names.table);
                            // Two tables cannot trade names directly, so a third name is used:
                            // customer becomes customer_swap, customer_backup becomes customer,
                            // then customer_swap becomes customer_backup. The longest base gives
                            // 56 + 5 = 61 bytes, within the server's limit. A second restore swaps
                            // them back.
                            const std::string aside = names.table + "_swap";
                            if (Status s = RenameTable(db, names.table, aside); !s.ok()) return s;
                            if (Status s = RenameTable(db, names.backup, names.table); !s.ok())
                              return s;
                            return RenameTable(db, aside, names.backup);
                          });
}

}  // namespace quorvane::pgstore
