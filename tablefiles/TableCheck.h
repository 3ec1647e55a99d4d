// The check of an open table (TableFile::Check): both files whole as SQLite sees them, every
// record whole (one value of the right form and storage class per field), and every record's
// keys in the index in key order, and nothing else.
#pragma once

#include "engine/FieldDef.h"
#include "engine/Status.h"
#include "tablefiles/FilePair.h"
#include "tablefiles/KeyIndex.h"

namespace quorvane::tablefiles {

// Ok when the table and its index pass; kCorrupt with the reason otherwise; another code when
// the files cannot be read. Reads in write transactions on both files, which keep other
// programs' commits out meanwhile, and writes nothing: both are rolled back, also when the check
// throws (memory running out), whose failure is then the check's.
// Requires: nothing appended that is not committed, and no record writer using the files.
engine::Status CheckTable(FilePair& files, const engine::TableSchema& schema, KeyIndex& keys);

}  // namespace quorvane::tablefiles
