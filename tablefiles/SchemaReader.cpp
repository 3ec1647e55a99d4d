// How a table file is read without a write, given SQLite's write-ahead log (the table format is
// described at the top of FileLayout.cpp):
//  - A read-only SQLite connection to a database in WAL mode creates the "-wal" and "-shm" files
//    beside it when they are missing, and leaves them there. So a table that is settled (no log
//    beside it) is opened as immutable ("immutable=1": no locks, no log, the file alone) while
//    its exclusive flock is held, which keeps every table open of ours out until the read is done.
//  - A table that another program holds open has its "-wal" and "-shm" beside it for as long as
//    it does; a read-only connection then uses them and creates nothing.
//  - Between the two (the program is opening or closing it) the read waits a moment and tries
//    again. One window remains: a program that closes the table after the log was seen and before
//    SQLite has taken its read lock removes the log, and the read then leaves an empty "-wal" and
//    a "-shm" beside the closed table (harmless: the next open or settle of the table takes them).
#include "tablefiles/SchemaReader.h"

#include <sys/stat.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "tablefiles/EngineFileState.h"
#include "tablefiles/FileLock.h"
#include "tablefiles/HistoryTables.h"
#include "tablefiles/Sqlite.h"
#include "tablefiles/TableFile.h"
#include "tablefiles/TableHeader.h"

namespace quorvane::tablefiles {

namespace {

using sqlite::Connection;
using sqlite::Statement;

using sqlite::kBusyTimeoutMs;
constexpr int kAttempts = 50;
constexpr auto kRetryPause = std::chrono::milliseconds(20);

// What is read of the table file, once its field definitions are known to be sound.
using Reading = std::function<engine::Status(Connection&, const engine::TableSchema&)>;

engine::Status ReadWith(const std::string& path, const char* query, const Reading& reading) {
  Connection db;
  // A reader among another program's writers may have to wait for it a moment (the busy
  // timeout).
  if (engine::Status s = OpenOurFile(&db, path, kTableFileKind, query); !s.ok()) return s;
  engine::TableSchema read;
  if (engine::Status s = ReadFieldDefs(db, path, &read.fields); !s.ok()) return s;
  if (engine::Status s = reading(db, read); !s.ok()) return s;
  const int closed = db.Close();
  if (closed != SQLITE_OK) return sqlite::Failure(db, closed, "cannot close table file", path);
  return engine::Status::Ok();
}

engine::Status ReadUnchanged(const std::string& tablePath, const Reading& reading);

}  // namespace

engine::Status ReadTableSchema(const std::string& tablePath, engine::TableSchema* schema) {
  assert(schema != nullptr);
  return ReadUnchanged(tablePath, [schema](Connection&, const engine::TableSchema& read) {
    *schema = read;
    return engine::Status::Ok();
  });
}

engine::Status ReadTableHistory(const std::string& tablePath,
                                std::vector<engine::ImportEntry>* entries) {
  assert(entries != nullptr);
  return ReadUnchanged(tablePath, [&](Connection& db, const engine::TableSchema&) {
    return ReadHistoryEntries(db.get(), tablePath, entries);
  });
}

namespace {

engine::Status ReadUnchanged(const std::string& tablePath, const Reading& schema) {
  if (engine::Status s = CheckFilePresent(tablePath, "table file", "not a table file"); !s.ok())
    return s;
  const std::string indexPath = IndexPathFor(tablePath);
  if (engine::Status s = CheckFilePresent(indexPath, "index file", "not an index file"); !s.ok()) {
    return s;
  }
  const std::string wal = CompanionPath(tablePath, Companion::kLog);
  const std::string shm = CompanionPath(tablePath, Companion::kSharedMemory);
  const std::string journal = CompanionPath(tablePath, Companion::kJournal);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::shared_ptr<FileLock> lock;
    const engine::Status locked = FileLock::Exclusive(tablePath, "table file", &lock);
    if (locked.ok()) {
      // No program holds it open, and none of ours can open it until the lock goes.
      if (!Exists(wal) && !Exists(shm) && !Exists(journal)) {
        return ReadWith(tablePath, "mode=ro&immutable=1", schema);
      }
      if (Exists(wal) && Exists(shm) && !Exists(journal)) {
        return ReadWith(tablePath, "mode=ro", schema);
      }
      return engine::Status::Error(
          engine::StatusCode::kInUse,
          "table file " + tablePath +
              " has a journal or log of the engine beside it that only opening "
              "it for writing can settle");
    }
    if (locked.code() != engine::StatusCode::kInUse) return locked;
    // Held open: its log and the log's index stand beside it while it is.
    if (Exists(wal) && Exists(shm)) return ReadWith(tablePath, "mode=ro", schema);
    std::this_thread::sleep_for(kRetryPause);
  }
  return engine::Status::Error(
      engine::StatusCode::kInUse,
      "cannot read table file " + tablePath +
          " without changing it: other programs keep opening and closing it");
}

}  // namespace

}  // namespace quorvane::tablefiles
