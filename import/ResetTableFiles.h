// Replace mode's preparation: moves the table and index to their backups (deleting the backups
// of the previous replace first) and copies the blank templates into their place, so the import
// then fills an empty table. Never loses stored data: it checks before touching anything that
// both templates exist and that neither the table nor its index is held open, moves back what
// it moved when a later step fails, and raises EADSDatabaseError naming the file and the cause
// whenever it stops (the table error "Cannot perform this operation on an open dataset" when
// this program itself still holds the table open).
#pragma once

#include <string_view>

namespace quorvane {

// tableName is the table object's name, which opens the message of the error.
void ResetTableFiles(std::string_view baseName, std::string_view tableName = "AdsTable1");

// Raises what ResetTableFiles would raise before it settles or moves anything (a blank template
// missing or not a file, the table or its index held open), with the same messages, and changes
// nothing. What only settling the table can show (a journal that will not settle) is not tested.
void CheckTableFilesReset(std::string_view baseName, std::string_view tableName = "AdsTable1");

}  // namespace quorvane
