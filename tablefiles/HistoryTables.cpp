/*
 * Keeps a log of imports inside the table file itself, as ordinary tables beside the records.
 * BeginHistoryEntry makes missing tables and commits a running entry under this process's id;
 * EndHistoryEntry later fills in the time, line count and outcome of that same entry.
 * ReadHistoryEntries joins entries with their record ranges and changes, and reports a running
 * entry whose process is gone as killed. A trigger notes records updated outside a history write,
 * which FirstTouchedRecord and ForgetTouchedRecords look up and clear by range. The functions keep
 * no state between calls: what they share is in the file.
 */
#include "tablefiles/HistoryTables.h"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <string_view>

#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {

namespace {

using sqlite::Statement;

// The connection's own message is more exact than the code's general text, but it is used only
// while the connection's last error is still this code; otherwise it would describe some other
// call. Busy and locked become kInUse, so that a caller can tell a file held by another from a
// failed one.
engine::Status Failed(sqlite3* db, int code, const std::string& what, const std::string& path) {
  std::string text = sqlite3_errstr(code);
  if (db != nullptr && sqlite3_errcode(db) == code) text = sqlite3_errmsg(db);
  return engine::Status::Error(code == SQLITE_BUSY || code == SQLITE_LOCKED
                                   ? engine::StatusCode::kInUse
                                   : engine::StatusCode::kIoError,
                               what + ": " + path + " (" + text + ")");
}

// False means either no history table or a failed query; only *code tells the two apart, so
// callers must look at it.
bool HasHistory(sqlite3* db, int* code) {
  std::optional<int64_t> found;
  *code = sqlite::RunInts(
      db, "SELECT count(*) FROM main.sqlite_schema WHERE type = 'table' AND name = 'history'", {},
      &found);
  return *code == SQLITE_OK && found.value_or(0) > 0;
}

}  // namespace

// The trigger notes both OLD._recno and NEW._recno because an update may change the number itself,
// and OR IGNORE lets a record be updated repeatedly. While history_writing has a row, updates are
// not noted.
std::vector<SchemaObject> HistoryTableObjects() {
  return {
      {"table", "history",
       "CREATE TABLE history (entry INTEGER PRIMARY KEY, started TEXT NOT NULL, "
       "ended TEXT NOT NULL, source TEXT NOT NULL, size INTEGER NOT NULL, hash TEXT NOT NULL, "
       "page TEXT NOT NULL, mode TEXT NOT NULL, options TEXT NOT NULL, lines INTEGER NOT NULL, "
       "outcome TEXT NOT NULL, process INTEGER NOT NULL, undone INTEGER NOT NULL)"},
      {"table", "history_records",
       "CREATE TABLE history_records (entry INTEGER NOT NULL, first INTEGER NOT NULL, "
       "last INTEGER NOT NULL, PRIMARY KEY (entry, first)) WITHOUT ROWID"},
      {"table", "history_changes",
       "CREATE TABLE history_changes (entry INTEGER NOT NULL, record INTEGER NOT NULL, "
       "old BLOB NOT NULL, new BLOB NOT NULL, PRIMARY KEY (entry, record)) WITHOUT ROWID"},
      {"table", "history_touched", "CREATE TABLE history_touched (record INTEGER PRIMARY KEY)"},
      {"table", "history_writing", "CREATE TABLE history_writing (entry INTEGER NOT NULL)"},
      {"trigger", "history_touch",
       "CREATE TRIGGER history_touch AFTER UPDATE ON records "
       "WHEN NOT EXISTS (SELECT 1 FROM history_writing) BEGIN "
       "INSERT OR IGNORE INTO history_touched (record) VALUES (OLD._recno), (NEW._recno); END"},
  };
}

// Objects that exist already are left as they are, so this can run before every import. It stops
// at the first failure and opens no transaction; the caller's makes the set appear whole or not at
// all.
int MakeHistoryTables(sqlite3* db) {
  int code = SQLITE_OK;
  for (const SchemaObject& object : HistoryTableObjects()) {
    if (code != SQLITE_OK) break;
    if (object.type == "table") {
      code = sqlite::Exec(db, CreateTableIfMissing(object).c_str());
      continue;
    }
    // SQLite keeps a trigger's statement without the clause too.
    constexpr std::string_view kCreate = "CREATE TRIGGER ";
    // The IF NOT EXISTS clause is spliced in by cutting off exactly this prefix, so a trigger's
    // text must begin with it to the letter.
    assert(object.type == "trigger" && object.sql.compare(0, kCreate.size(), kCreate) == 0);
    code = sqlite::Exec(
        db, ("CREATE TRIGGER IF NOT EXISTS " + object.sql.substr(kCreate.size())).c_str());
  }
  return code;
}

// Gives the lowest touched record within any of the inclusive ranges, or 0 for none. The ranges
// may come in any order: with 12 and 4 touched, (10, 20) gives 12 first and (3, 5) then lowers it
// to 4.
engine::Status FirstTouchedRecord(sqlite3* db, const std::string& path,
                                  const std::vector<std::pair<int64_t, int64_t>>& ranges,
                                  int64_t* record) {
  *record = 0;
  // One seek per range in the touched records' own order.
  Statement select;
  int code =
      select.Prepare(db,
                     "SELECT record FROM main.history_touched WHERE record BETWEEN ?1 AND ?2 "
                     "ORDER BY record LIMIT 1");
  for (const auto& [first, last] : ranges) {
    if (code != SQLITE_OK) break;
    select.BindInt(1, first);
    select.BindInt(2, last);
    code = select.Step();
    if (code == SQLITE_ROW && (*record == 0 || select.ColumnInt(0) < *record)) {
      *record = select.ColumnInt(0);
    }
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // comes before the next range, and after the column was read.
    select.Reset();
    // A row found and no row are both success here; without this the loop would end after its
    // first range.
    if (code == SQLITE_ROW || code == SQLITE_DONE) code = SQLITE_OK;
  }
  if (code != SQLITE_OK) return Failed(db, code, "cannot read the history of table file", path);
  return engine::Status::Ok();
}

// Each range is a DELETE of its own. Unless the caller holds a transaction, the ranges before a
// failing one stay deleted.
engine::Status ForgetTouchedRecords(sqlite3* db, const std::string& path,
                                    const std::vector<std::pair<int64_t, int64_t>>& ranges) {
  Statement remove;
  int code = remove.Prepare(db, "DELETE FROM main.history_touched WHERE record BETWEEN ?1 AND ?2");
  for (const auto& [first, last] : ranges) {
    if (code != SQLITE_OK) break;
    remove.BindInt(1, first);
    remove.BindInt(2, last);
    code = remove.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    remove.Reset();
  }
  if (code != SQLITE_OK) return Failed(db, code, "cannot write the history of table file", path);
  return engine::Status::Ok();
}

// Signal 0 delivers nothing and only tests that the process exists; EPERM means it does, but
// belongs to another user. Zero and negative numbers are turned away first, since kill would take
// them as process groups.
bool HistoryProcessAlive(int64_t process) {
  if (process <= 0) return false;
  return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

// Requires: no transaction is open on db. BEGIN fails inside one, and the failure path below would
// then roll back the caller's work. *entry counts only when the result is Ok.
engine::Status BeginHistoryEntry(sqlite3* db, const std::string& path,
                                 const engine::ImportStart& start, int64_t* entry) {
  assert(entry != nullptr);
  const std::string what = "cannot record the import in the history of table file";
  int code = sqlite::Exec(db, "BEGIN IMMEDIATE");
  if (code == SQLITE_OK) code = MakeHistoryTables(db);
  Statement insert;
  if (code == SQLITE_OK) {
    code = insert.Prepare(
        db,
        "INSERT INTO main.history (started, ended, source, size, hash, page, mode, options, "
        "lines, outcome, process, undone) VALUES (?1, '', ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9, 0)");
  }
  if (code == SQLITE_OK) {
    insert.BindText(1, engine::HistoryTimeNow());
    insert.BindText(2, start.source);
    insert.BindInt(3, start.size);
    insert.BindText(4, start.hash);
    insert.BindText(5, start.page);
    insert.BindText(6, start.mode);
    insert.BindText(7, start.options);
    insert.BindText(8, engine::ImportEntry::kRunning);
    insert.BindInt(9, static_cast<int64_t>(::getpid()));
    code = insert.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
  }
  if (code == SQLITE_OK) {
    *entry = sqlite3_last_insert_rowid(db);
    code = sqlite::Exec(db, "COMMIT");
  }
  if (code != SQLITE_OK) {
    // The failure's text is taken before the ROLLBACK, which would replace the connection's last
    // error. Some errors end the transaction by themselves, hence the autocommit test.
    engine::Status failure = Failed(db, code, what, path);
    if (sqlite3_get_autocommit(db) == 0) sqlite::Exec(db, "ROLLBACK");
    return failure;
  }
  return engine::Status::Ok();
}

// An entry number that matches no row changes nothing and still gives Ok.
engine::Status EndHistoryEntry(sqlite3* db, const std::string& path, int64_t entry, int64_t lines,
                               const std::string& outcome) {
  Statement update;
  int code = update.Prepare(
      db, "UPDATE main.history SET ended = ?1, lines = ?2, outcome = ?3 WHERE entry = ?4");
  if (code == SQLITE_OK) {
    update.BindText(1, engine::HistoryTimeNow());
    update.BindInt(2, lines);
    update.BindText(3, outcome);
    update.BindInt(4, entry);
    code = update.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
  }
  if (code != SQLITE_OK) {
    return Failed(db, code, "cannot record the end of the import in table file", path);
  }
  return engine::Status::Ok();
}

// Lists the newest entry first. A table file without a history gives an empty list and Ok; after a
// failure midway, the entries already read stay in the list.
engine::Status ReadHistoryEntries(sqlite3* db, const std::string& path,
                                  std::vector<engine::ImportEntry>* entries) {
  assert(entries != nullptr);
  entries->clear();
  const std::string what = "cannot read the history of table file";
  int code = SQLITE_OK;
  if (!HasHistory(db, &code)) {
    return code == SQLITE_OK ? engine::Status::Ok() : Failed(db, code, what, path);
  }
  Statement select;
  // Subqueries keep the sums apart: joining ranges and changes in one query would multiply their
  // rows. Ranges include both ends, so (1, 10) and (21, 25) give 15 stored, first 1, last 25; an
  // entry without ranges gives 0 for all three.
  code = select.Prepare(
      db,
      "SELECT h.entry, h.started, h.ended, h.source, h.size, h.hash, h.page, h.mode, h.options, "
      "h.lines, h.outcome, h.process, h.undone, "
      "(SELECT coalesce(sum(last - first + 1), 0) FROM main.history_records r "
      " WHERE r.entry = h.entry), "
      "(SELECT coalesce(min(first), 0) FROM main.history_records r WHERE r.entry = h.entry), "
      "(SELECT coalesce(max(last), 0) FROM main.history_records r WHERE r.entry = h.entry), "
      "(SELECT count(*) FROM main.history_changes c WHERE c.entry = h.entry) "
      "FROM main.history h ORDER BY h.entry DESC");
  if (code != SQLITE_OK) return Failed(db, code, what, path);
  while ((code = select.Step()) == SQLITE_ROW) {
    engine::ImportEntry entry;
    entry.entry = select.ColumnInt(0);
    entry.started = engine::HistoryTimeLocal(select.ColumnText(1));
    entry.ended = engine::HistoryTimeLocal(select.ColumnText(2));
    entry.start.source = select.ColumnText(3);
    entry.start.size = select.ColumnInt(4);
    entry.start.hash = select.ColumnText(5);
    entry.start.page = select.ColumnText(6);
    entry.start.mode = select.ColumnText(7);
    entry.start.options = select.ColumnText(8);
    entry.lines = select.ColumnInt(9);
    entry.outcome = select.ColumnText(10);
    // The killed outcome is worked out at each reading and not written back; the row in the file
    // still says running.
    if (entry.outcome == engine::ImportEntry::kRunning &&
        !HistoryProcessAlive(select.ColumnInt(11))) {
      entry.outcome = engine::ImportEntry::kKilled;
    }
    entry.undone = select.ColumnInt(12) != 0;
    entry.stored = select.ColumnInt(13);
    entry.first = select.ColumnInt(14);
    entry.last = select.ColumnInt(15);
    entry.updated = select.ColumnInt(16);
    entries->push_back(std::move(entry));
  }
  if (code != SQLITE_DONE) return Failed(db, code, what, path);
  return engine::Status::Ok();
}

engine::Status ReadHistoryRanges(sqlite3* db, const std::string& path, int64_t entry,
                                 std::vector<std::pair<int64_t, int64_t>>* ranges) {
  ranges->clear();
  Statement select;
  int code = select.Prepare(
      db, "SELECT first, last FROM main.history_records WHERE entry = ?1 ORDER BY first");
  if (code == SQLITE_OK) {
    select.BindInt(1, entry);
    while ((code = select.Step()) == SQLITE_ROW) {
      ranges->emplace_back(select.ColumnInt(0), select.ColumnInt(1));
    }
  }
  // Reading to the end leaves SQLITE_DONE, so this one test catches a failed Prepare as well as a
  // failed Step. A missing history_records table is thus a failure here, not an empty list.
  if (code != SQLITE_DONE) return Failed(db, code, "cannot read the history of table file", path);
  return engine::Status::Ok();
}

}  // namespace quorvane::tablefiles
