// Undoes the last replace import: exchanges the table and its index with their backups, so that
// the table is again what it was before the replace and the replaced table is the backup (running
// it again undoes it). Built on HeldTableSet: the set's lock is held throughout, SQLite's locks
// on the four files while they change names, and a set that a killed reset or restore left
// half-moved is repaired first:
//  - a restore stopped between its two exchanges is finished, and that is all this one does;
//  - with no table and no index, the backups are brought back under their names.
// Refuses, touching nothing, when a file is missing or not a plain file (a pair would lose its
// table or index), when a program holds one open, or when a journal or log of the engine stands
// beside one after the tables are settled. Each exchange is one atomic step where the file system
// offers it; a kill between the two leaves each table with the other's index, which the next
// restore or replace exchanges back (and which the next open of either table notices by the
// index's identity and rebuilds from its records).
#pragma once

#include <cstddef>
#include <string>

#include "engine/Status.h"
#include "engine/TableFileSet.h"

namespace quorvane {

// Ok with *done saying what was done, for the user, one sentence per line; the reason (ending
// "; nothing was restored" when no file changed) when it stops. Requires: done != nullptr.
engine::Status RestoreTableFiles(const TableFileSet& files, std::string* done);

// The steps of a restore at which the test seam (FileStep in platform/FileServices.h) can stop
// the process, each named where it happens; kRestoreSteps lists them in the order they come.
struct RestoreStep {
  static constexpr const char* kChecked = "restore.checked";
  static constexpr const char* kExchangedTable = "restore.exchanged-table";
  static constexpr const char* kExchangedIndex = "restore.exchanged-index";
  static constexpr const char* kBroughtBackTable = "restore.brought-back-table";
};
inline constexpr const char* kRestoreSteps[] = {RestoreStep::kChecked, RestoreStep::kExchangedTable,
                                                RestoreStep::kExchangedIndex,
                                                RestoreStep::kBroughtBackTable};
inline constexpr size_t kRestoreStepCount = sizeof kRestoreSteps / sizeof kRestoreSteps[0];

}  // namespace quorvane
