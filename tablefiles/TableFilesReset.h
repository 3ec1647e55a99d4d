// Replace mode's preparation: keeps the table and index as the backups and puts fresh copies of
// the blank templates in their place, so the import then fills an empty table. No step deletes
// the only copy of a record:
//  - the old backups are deleted only while the table and its index are present and the table
//    is finished; a table that a replace-mode import has not finished filling (it carries the
//    unfinished mark, tablefiles/TableIdentity.h) is discarded instead, so that the backups keep
//    the last whole table;
//  - with no table, the backups stay as they are;
//  - a set that a killed reset or restore left half-moved is made whole first (HeldTableSet.h);
//  - the fresh copies are made and marked (a new generation, and the table unfinished) before
//    any file of the set moves, and renamed into place last, so that a kill between any two
//    steps leaves either the set as it was, or the backups whole with a table that is absent or
//    marked unfinished.
// The whole reset holds the set's lock; it stops, with a Status whose text names the file and
// the cause, before anything moves when a template is missing or cannot be opened by the
// engine, when a program holds the table or index open (or a SQLite program a backup it would
// delete), when a file it would move or delete or the folder is read-only, when two files of
// the set are one (a hard link), or when a journal or log of the engine stands beside a file; a
// failure after that puts back what it moved, and says which old backups it had deleted. Each
// step is synced with the folder before the next (platform/FileServices.h).
#pragma once

#include <cstddef>

#include "engine/Status.h"
#include "engine/Table.h"
#include "engine/TableFileSet.h"

namespace quorvane {

// The reset of files (a set of the working directory or of a folder, TableFileSet::In): Ok with
// *outcome saying what was done, its hold the set's lock until the fresh table is open; or the
// text of why it stopped and how the files were left. Requires: outcome != nullptr.
engine::Status ResetTableFileSet(const TableFileSet& files, engine::ReplaceOutcome* outcome);

// What ResetTableFileSet would refuse before it settles or moves anything (a blank template
// missing, not a file or not one the engine can open, the table or its index held open, a
// read-only file it would move or delete or a read-only folder, a hard link between the set's
// files), with the same texts, changing nothing. What only settling the table can show (a
// journal that will not settle) is not tested.
engine::Status CheckTableFileSetReset(const TableFileSet& files);

// The steps of the reset at which the test seam (FileStep in platform/FileServices.h) can stop
// the process, each named where it happens; kResetSteps lists them in the order they come, which
// the crash tests kill at in turn.
struct ResetStep {
  static constexpr const char* kChecked = "reset.checked";
  static constexpr const char* kCopied = "reset.copied";
  static constexpr const char* kDeletedTableBackup = "reset.deleted-table-backup";
  static constexpr const char* kDeletedIndexBackup = "reset.deleted-index-backup";
  static constexpr const char* kMovedTable = "reset.moved-table";
  static constexpr const char* kMovedIndex = "reset.moved-index";
  static constexpr const char* kDiscardedTable = "reset.discarded-table";
  static constexpr const char* kDiscardedIndex = "reset.discarded-index";
  static constexpr const char* kPlacedIndex = "reset.placed-index";
  static constexpr const char* kPlacedTable = "reset.placed-table";
};
inline constexpr const char* kResetSteps[] = {ResetStep::kChecked,
                                              ResetStep::kCopied,
                                              ResetStep::kDeletedTableBackup,
                                              ResetStep::kDeletedIndexBackup,
                                              ResetStep::kMovedTable,
                                              ResetStep::kMovedIndex,
                                              ResetStep::kDiscardedTable,
                                              ResetStep::kDiscardedIndex,
                                              ResetStep::kPlacedIndex,
                                              ResetStep::kPlacedTable};
inline constexpr size_t kResetStepCount = sizeof kResetSteps / sizeof kResetSteps[0];

}  // namespace quorvane
