// Replace mode's preparation: keeps the table and index as the backups and puts fresh copies of
// the blank templates in their place, so the import then fills an empty table. No step deletes
// the only copy of a record:
//  - the old backups are deleted only while the table and its index are present and the table
//    is finished; a table that a replace-mode import has not finished filling (it carries the
//    unfinished mark, storage/TableIdentity.h) is discarded instead, so that the backups keep
//    the last whole table;
//  - with no table, the backups stay as they are;
//  - a set that a killed reset or restore left half-moved is made whole first (HeldTableSet.h);
//  - the fresh copies are made and marked (a new generation, and the table unfinished) before
//    any file of the set moves, and renamed into place last, so that a kill between any two
//    steps leaves either the set as it was, or the backups whole with a table that is absent or
//    marked unfinished.
// The whole reset holds the set's lock; it stops, raising EADSDatabaseError that names the file
// and the cause, before anything moves when a template is missing or cannot be opened by the
// engine, when a program holds the table or index open (or a SQLite program a backup it would
// delete), when a file it would move or delete or the folder is read-only, when two files of
// the set are one (a hard link), or when a journal or log of the engine stands beside a file; a
// failure after that puts back what it moved, and says which old backups it had deleted. Each
// step is synced with the folder before the next (platform/FileServices.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/TableSetLock.h"

namespace quorvane {

struct ResetOutcome {
  // The set's lock, held until the fresh table is open (so that no other program comes in
  // between); then let it go.
  std::shared_ptr<storage::TableSetLock> lock;
  // What the reset repaired or removed before it began, one sentence each.
  std::vector<std::string> notes;
  // True when the table was a finished one and is now the backup; false when an unfinished table
  // was discarded or there was none (the backups then hold what they held before).
  bool keptTableAsBackup = false;
};

// tableName is the table object's name, which opens the message of the error.
ResetOutcome ResetTableFiles(std::string_view baseName, std::string_view tableName = "AdsTable1");

// Raises what ResetTableFiles would raise before it settles or moves anything (a blank template
// missing, not a file or not one the engine can open, the table or its index held open, a
// read-only file it would move or delete or a read-only folder, a hard link between the set's
// files), with the same messages, and changes nothing. What only settling the table can show (a
// journal that will not settle) is not tested.
void CheckTableFilesReset(std::string_view baseName, std::string_view tableName = "AdsTable1");

// The steps of the reset at which the test seam (FileStep in platform/FileServices.h) can stop
// the process, in the order they come.
extern const char* const kResetSteps[];
extern const size_t kResetStepCount;

}  // namespace quorvane
