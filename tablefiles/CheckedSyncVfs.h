// The file layer under every SQLite connection of the engine: SQLite's own (the default VFS),
// with every sync of a database file, its journal or its write-ahead log passed through the test
// seam (platform/FileSync.h) and every failed one remembered against the database's name.
//
// SQLite does not report every failed sync: the one of the checkpoint that closing the last
// connection to a file makes is dropped (the close succeeds and leaves the log beside the file).
// A connection therefore compares the failures of its database before and after (Connection in
// Sqlite.h), and a close after a failed sync fails.
#pragma once

#include <string>

namespace quorvane::tablefiles {

// Makes the checked layer SQLite's default. Idempotent; called before the first connection.
void UseCheckedSyncs();

// The failed syncs so far of the database whose full name (sqlite3_db_filename) is given, and
// the system's error of the last one (EIO when it was not known).
struct SyncFailures {
  long count = 0;
  int lastError = 0;
};
SyncFailures SyncFailuresOf(const std::string& database);

}  // namespace quorvane::tablefiles
