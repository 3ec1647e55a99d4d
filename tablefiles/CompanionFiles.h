// The files that SQLite keeps beside a table file or an index file of ours (its write-ahead log,
// the log's index, a rollback journal), and what the engine does with them: removes them with a
// file it made and could not finish, and settles a closed table, so that its two files alone
// hold every committed record.
#pragma once

#include <string>

#include "engine/Status.h"
#include "tablefiles/EngineFileState.h"

namespace quorvane::tablefiles {

// The companion files (their names are EngineFileState.h's) in the order the engine tests them
// and so names the first one it finds: log, shared memory, journal.
inline constexpr Companion kEngineCompanionOrder[] = {Companion::kLog, Companion::kSharedMemory,
                                                      Companion::kJournal};

// Removes the file and its companion files, as far as they exist; nothing is told.
void RemoveWithJournals(const std::string& path);

// Brings a closed table to a settled state (TableFile::Settle, which says what it guarantees):
// each of its files that has a companion beside it is opened, read and closed while the table
// is held exclusively (FileLock), which replays or rolls back what the journal holds and
// checkpoints a log into the file. kInUse when any program holds the table open, or when a
// companion remains.
engine::Status SettleTableFiles(const std::string& tablePath, const std::string& indexPath);

}  // namespace quorvane::tablefiles
