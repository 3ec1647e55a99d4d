// What the layers above the engine ask about one of its files by name, without opening a table:
// the companion files that SQLite keeps beside a table or index file (its rollback journal, its
// write-ahead log and the log's shared-memory index), whether the file is settled (none of them
// stands beside it, so the file alone holds every committed record and may be moved, copied or
// renamed), whether a program holds it open, and settling a closed table. The companions' names
// are known here and nowhere else.
#pragma once

#include <string>

#include "engine/Status.h"

namespace quorvane::tablefiles {

enum class Companion { kJournal, kLog, kSharedMemory };

// Every companion, in the order journal, log, shared memory.
inline constexpr Companion kCompanions[] = {Companion::kJournal, Companion::kLog,
                                            Companion::kSharedMemory};

// The path of a companion of the file at path: path + "-journal", "-wal" or "-shm".
std::string CompanionPath(const std::string& path, Companion companion);

// The path of the first companion, in kCompanions' order, that stands beside path as a file or a
// link (a folder of that name is none: SQLite cannot have made it); "" when none does.
std::string CompanionBeside(const std::string& path);

// True when no companion stands beside path.
inline bool IsSettled(const std::string& path) { return CompanionBeside(path).empty(); }

// True when no companion beside path holds anything: the journal and the log are missing or
// empty, so that the shared-memory index beside them indexes nothing. A program that opened the
// file and was killed before it wrote leaves such companions.
bool CompanionsHoldNothing(const std::string& path);

// Ok when no program holds the file open (every open table holds its files' advisory locks,
// FileLock.h), and when there is no such file; kInUse when one does. A lock that another program
// takes only for a moment, to test the file the same way, is waited out (kMomentaryLockGrace,
// platform/FileServices.h) before the file counts as held open, so that two such tests at the
// same instant do not refuse each other. Another code, with its text, when it cannot be told.
engine::Status CheckNotHeldOpen(const std::string& path);

// Brings a closed table and its index to a settled state (TableFile::Settle); kInUse when a
// program holds the table open. A momentary lock of another program's test is waited out, as
// CheckNotHeldOpen does, so that such a test does not stop a reset that has begun.
engine::Status SettleTable(const std::string& tablePath);

}  // namespace quorvane::tablefiles
