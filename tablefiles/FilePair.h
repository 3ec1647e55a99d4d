// The two connections of an open table, to its table file and to its index file, with what spans
// both: a write transaction on the two, taken in the order every program takes them (the table
// file first), and its rollback; the settings every connection of the engine runs with; and the
// failures of each file named by its path. The owner opens the connections (OpenOurFile) and
// closes them; every part of an open table (the record writer, the key index, the checkpointer,
// the check) works through one FilePair.
//
// A FilePair is used by one thread at a time; which thread that is, is the record writer's rule
// (RecordWriter.h).
#pragma once

#include <string>

#include "engine/Status.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {

// The settings of every connection: write-ahead log, synced at checkpoints only, 4 MB of cache
// (appends touch the right edge of each tree only; four connections per table). Log pages are
// copied back into the file by a thread of the table's own (the checkpointer), so that the syncs
// of a checkpoint do not hold up appending; the writing connections do none.
inline constexpr const char* kConnectionSetUp =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-4096;"
    "PRAGMA wal_autocheckpoint=0";
// The index file is written by the merge only, in key order at the right edge of its tree, so
// that a small cache serves, and memory does not grow with the number of keys.
inline constexpr const char* kIndexCacheSetUp = "PRAGMA cache_size=-1024";

class FilePair {
 public:
  // The index file is the table file's (IndexPathFor).
  explicit FilePair(std::string tablePath);
  FilePair(const FilePair&) = delete;
  FilePair& operator=(const FilePair&) = delete;

  const std::string& path() const { return path_; }
  const std::string& indexPath() const { return indexPath_; }
  sqlite::Connection& db() { return db_; }
  const sqlite::Connection& db() const { return db_; }
  sqlite::Connection& idx() { return idx_; }
  const sqlite::Connection& idx() const { return idx_; }

  // Starts a write transaction on both files (the table file first, as every program does).
  engine::Status Begin(const std::string& what);
  // Rolls back what is open on either file; gives `failure`, with the rollback's own failure.
  engine::Status Rollback(engine::Status failure);

  // "what: PATH (SQLite's text)" for a failure of the table file's or the index file's
  // connection.
  engine::Status TableFailure(int code, const std::string& what) const;
  engine::Status IndexFailure(int code, const std::string& what) const;

 private:
  std::string path_;
  std::string indexPath_;
  sqlite::Connection db_;   // the table file
  sqlite::Connection idx_;  // the index file
};

}  // namespace quorvane::tablefiles
