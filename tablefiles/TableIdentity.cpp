/*
 * Gives a SQLite table file and its index file a shared identity row and compares the two when
 * they are opened together. ReadIdentity and WriteIdentity work on a connection the caller holds;
 * ReadFileIdentity, SetUnfinished and StampFreshCopies open files by path, go through those two
 * and close again. Writes run inside InTransaction, which takes the write lock first, and
 * SetUnfinished and MatchIndexToTable repeat under that lock the reads they decide from.
 */
#include "tablefiles/TableIdentity.h"

#include <sqlite3.h>

#include <cassert>
#include <optional>
#include <random>

#include "tablefiles/EngineFileState.h"
#include "tablefiles/FileLayout.h"
#include "tablefiles/Sqlite.h"
#include "tablefiles/TableHeader.h"

namespace quorvane::tablefiles {

namespace {

using sqlite::Connection;
using sqlite::Statement;

using sqlite::kBusyTimeoutMs;

// Four draws of 32 bits give eight digits each, so the text has 32 characters for 128 bits. The
// lowest four bits of a draw come first: 0x1234abcd is written as dcba4321.
std::string RandomHex() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::string text;
  for (int i = 0; i < 4; ++i) {
    uint32_t bits = device();
    for (int nibble = 0; nibble < 8; ++nibble, bits >>= 4) text += kDigits[bits & 15];
  }
  return text;
}

// Must run before the next call on db, because sqlite3_errmsg describes the latest one. A lock
// held by another connection gives kInUse, so a caller can tell it from kIoError.
engine::Status SqlFailure(sqlite3* db, int code, const std::string& what, const std::string& path) {
  return engine::Status::Error(code == SQLITE_BUSY || code == SQLITE_LOCKED
                                   ? engine::StatusCode::kInUse
                                   : engine::StatusCode::kIoError,
                               what + ": " + path + " (" + sqlite3_errmsg(db) + ")");
}

engine::Status OpenFile(Connection& db, const std::string& path) {
  const int code = db.Open(path, false);
  if (code != SQLITE_OK) {
    return engine::Status::Error(engine::StatusCode::kIoError,
                                 "cannot open " + path + " (" + db.ErrorText(code) + ")");
  }
  sqlite3_busy_timeout(db.get(), sqlite::kBusyTimeoutMs);
  return engine::Status::Ok();
}

engine::Status CloseFile(Connection& db, const std::string& path) {
  const int code = db.Close();
  if (code != SQLITE_OK) {
    return engine::Status::Error(engine::StatusCode::kIoError,
                                 "cannot close " + path + " (" + db.ErrorText(code) + ")");
  }
  return engine::Status::Ok();
}

// Runs fn in a write transaction of db, committed when fn succeeds.
template <typename Fn>
engine::Status InTransaction(sqlite3* db, const std::string& path, Fn fn) {
  // IMMEDIATE takes the write lock before fn runs, so nothing fn reads can be changed by another
  // writer before the commit. A plain BEGIN would put off asking for it until the first write.
  int code = sqlite::Exec(db, "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return SqlFailure(db, code, "cannot write the identity of", path);
  engine::Status status = fn();
  if (status.ok()) {
    code = sqlite::Exec(db, "COMMIT");
    if (code == SQLITE_OK) return status;
    // A failed COMMIT can leave the transaction open, so control goes on to the rollback. The
    // message is built first, as the rollback would replace the error text in db.
    status = SqlFailure(db, code, "cannot write the identity of", path);
  }
  sqlite::Exec(db, "ROLLBACK");
  return status;
}

}  // namespace

TableIdentity TableIdentity::New() {
  TableIdentity identity;
  identity.present = true;
  identity.id = RandomHex();
  identity.generation = RandomHex();
  return identity;
}

engine::Status ReadIdentity(sqlite3* db, const std::string& path, TableIdentity* identity) {
  assert(identity != nullptr);
  *identity = TableIdentity();
  Statement exists;
  // Looks for the table first, because preparing a SELECT on a missing one fails with a general
  // error that could not be told from real trouble. count(*) gives one row even for no match, so a
  // result other than SQLITE_ROW is a failure.
  int code = exists.Prepare(
      db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'identity'");
  if (code == SQLITE_OK) code = exists.Step();
  if (code != SQLITE_ROW) return SqlFailure(db, code, "cannot read the identity of", path);
  if (exists.ColumnInt(0) == 0) return engine::Status::Ok();
  Statement row;
  code = row.Prepare(db, "SELECT id, generation, unfinished FROM identity LIMIT 1");
  if (code == SQLITE_OK) code = row.Step();
  // A table with no row counts the same as no table: Ok, with present still false.
  if (code == SQLITE_DONE) return engine::Status::Ok();
  if (code != SQLITE_ROW) return SqlFailure(db, code, "cannot read the identity of", path);
  identity->present = true;
  identity->id = row.ColumnText(0);
  identity->generation = row.ColumnText(1);
  identity->unfinished = row.ColumnInt(2) != 0;
  return engine::Status::Ok();
}

// Empties the table and inserts one row, in separate steps. The callers here wrap it in
// InTransaction, so a failed insert also undoes the delete and the old identity stays.
engine::Status WriteIdentity(sqlite3* db, const std::string& path, const TableIdentity& identity) {
  const std::string sql = CreateTableIfMissing(IdentityTableObject()) + "; DELETE FROM identity";
  int code = sqlite::Exec(db, sql.c_str());
  if (code != SQLITE_OK) return SqlFailure(db, code, "cannot write the identity of", path);
  Statement insert;
  code =
      insert.Prepare(db, "INSERT INTO identity (id, generation, unfinished) VALUES (?1, ?2, ?3)");
  if (code == SQLITE_OK) code = insert.BindText(1, identity.id);
  if (code == SQLITE_OK) code = insert.BindText(2, identity.generation);
  if (code == SQLITE_OK) code = insert.BindInt(3, identity.unfinished ? 1 : 0);
  if (code == SQLITE_OK) code = insert.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
  if (code != SQLITE_OK) return SqlFailure(db, code, "cannot write the identity of", path);
  return engine::Status::Ok();
}

engine::Status ReadFileIdentity(const std::string& path, TableIdentity* identity) {
  Connection db;
  // A settled file is read as it stands, touching nothing: a connection that may write would
  // make a log and its index beside it, and one that may not (a read-only file) would leave them.
  if (IsSettled(path)) {
    // immutable=1 makes SQLite skip locking and change checks, which is sound only while nobody
    // writes the file; hence the IsSettled test before it.
    const int code = db.OpenReadOnly(path, "immutable=1");
    if (code != SQLITE_OK) {
      return engine::Status::Error(engine::StatusCode::kIoError,
                                   "cannot open " + path + " (" + db.ErrorText(code) + ")");
    }
  } else if (engine::Status s = OpenFile(db, path); !s.ok()) {
    return s;
  }
  // Only our table and index files count: an empty file or another program's database has no
  // identity to give.
  Statement header;
  // SQLite reads the file at the first statement, not at open, so a file that is no database fails
  // here. Then ours is false and *identity is left as the caller had it.
  int code = header.Prepare(db.get(), "PRAGMA application_id");
  if (code == SQLITE_OK) code = header.Step();
  const bool ours = code == SQLITE_ROW && (header.ColumnInt(0) == kTableApplicationId ||
                                           header.ColumnInt(0) == kIndexApplicationId);
  header = Statement();
  engine::Status status =
      ours ? ReadIdentity(db.get(), path, identity)
           : engine::Status::Error(engine::StatusCode::kInvalid, path + " is not a table of ours");
  if (engine::Status closed = CloseFile(db, path); status.ok()) status = closed;
  return status;
}

engine::Status SetUnfinished(const std::string& tablePath, bool unfinished) {
  Connection db;
  if (engine::Status s = OpenFile(db, tablePath); !s.ok()) return s;
  // Reads the mark; *identity is what to write, or nothing when the mark is as wanted already
  // (a table without identity counts as finished).
  const auto wanted = [&](std::optional<TableIdentity>* identity) -> engine::Status {
    TableIdentity read;
    identity->reset();
    if (engine::Status s = ReadIdentity(db.get(), tablePath, &read); !s.ok()) return s;
    // With an identity the marks are compared; without one only a wish for true needs a write. So
    // clearing the mark adds no identity to an old table, while setting it makes a new one.
    if (read.present ? read.unfinished == unfinished : !unfinished) return engine::Status::Ok();
    if (!read.present) read = TableIdentity::New();
    read.unfinished = unfinished;
    *identity = read;
    return engine::Status::Ok();
  };
  std::optional<TableIdentity> change;
  engine::Status status = wanted(&change);
  if (status.ok() && change) {
    // Read again inside the transaction: another program may have changed it meanwhile.
    status = InTransaction(db.get(), tablePath, [&] {
      if (engine::Status again = wanted(&change); !again.ok() || !change) return again;
      return WriteIdentity(db.get(), tablePath, *change);
    });
  }
  if (engine::Status closed = CloseFile(db, tablePath); status.ok()) status = closed;
  return status;
}

engine::Status StampFreshCopies(const std::string& table, const std::string& index,
                                bool unfinished) {
  Connection tableDb;
  Connection indexDb;
  if (engine::Status s = OpenFile(tableDb, table); !s.ok()) return s;
  if (engine::Status s = OpenFile(indexDb, index); !s.ok()) return s;
  TableIdentity fromTable;
  TableIdentity fromIndex;
  if (engine::Status s = ReadIdentity(tableDb.get(), table, &fromTable); !s.ok()) return s;
  if (engine::Status s = ReadIdentity(indexDb.get(), index, &fromIndex); !s.ok()) return s;
  TableIdentity fresh = TableIdentity::New();
  // Both files must end with one id: the table's is preferred, then the index's, then the new one.
  // With A in the table and B in the index, both get A and the new generation.
  if (fromTable.present) {
    fresh.id = fromTable.id;
  } else if (fromIndex.present) {
    fresh.id = fromIndex.id;
  }
  fresh.unfinished = unfinished;
  engine::Status status = InTransaction(tableDb.get(), table,
                                        [&] { return WriteIdentity(tableDb.get(), table, fresh); });
  // The table's write has already run, so changing fresh now affects only the index.
  fresh.unfinished = false;
  if (status.ok()) {
    status = InTransaction(indexDb.get(), index,
                           [&] { return WriteIdentity(indexDb.get(), index, fresh); });
  }
  if (engine::Status closed = CloseFile(indexDb, index); status.ok()) status = closed;
  if (engine::Status closed = CloseFile(tableDb, table); status.ok()) status = closed;
  return status;
}

engine::Status MatchIndexToTable(sqlite3* table, const std::string& tablePath, sqlite3* index,
                                 const std::string& indexPath, std::string* note) {
  assert(note != nullptr);
  note->clear();
  TableIdentity own;
  if (engine::Status s = ReadIdentity(table, tablePath, &own); !s.ok()) return s;
  if (!own.present) {
    const TableIdentity made = TableIdentity::New();
    if (engine::Status s = InTransaction(
            table, tablePath,
            [&] {
              // Read again inside the transaction: another program may have
              // given it one meanwhile.
              if (engine::Status r = ReadIdentity(table, tablePath, &own); !r.ok() || own.present)
                return r;
              own = made;
              return WriteIdentity(table, tablePath, own);
            });
        !s.ok()) {
      return s;
    }
  }
  return InTransaction(index, indexPath, [&] {
    TableIdentity theirs;
    if (engine::Status s = ReadIdentity(index, indexPath, &theirs); !s.ok()) return s;
    // SamePair leaves out the unfinished mark, so an index with 0 still fits a table with 1.
    if (theirs.SamePair(own)) return engine::Status::Ok();
    // An index without identity is stamped as the table's own, with no rebuilding asked for. A
    // table (A, g2) with an index (A, g1) notes another copy; an index (B, g1) notes another
    // table.
    if (theirs.present) {
      // Shares the transaction with the new identity. Were the identity committed alone, a later
      // open would find a matching pair and go on with the old keys.
      const int code = sqlite::Exec(index, "UPDATE merged SET verify = 1");
      if (code != SQLITE_OK) return SqlFailure(index, code, "cannot mark the index", indexPath);
      *note = "the index " + indexPath + " belonged to " +
              (theirs.id == own.id ? "another copy of the table" : "another table") +
              " and was rebuilt from the records";
    }
    TableIdentity written = own;
    written.unfinished = false;
    return WriteIdentity(index, indexPath, written);
  });
}

}  // namespace quorvane::tablefiles
