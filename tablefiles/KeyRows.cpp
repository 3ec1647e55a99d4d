/*
 * Answers SQLite's request for one cell of the batch being merged, by the column's place in
 * kColumns: 0 is present, 1 the key, and anything else the record.
 */
#include "tablefiles/KeyRows.h"

namespace quorvane::tablefiles {

void KeyRows::Batch::Result(sqlite3_context* context, size_t row, size_t column) const {
  const SortedKey& key = (*keys)[row];
  const bool present = key.kind != SortedKey::Kind::kNull;
  switch (column) {
    case 0:
      sqlite3_result_int(context, present ? 1 : 0);
      return;
    case 1:
      if (present) {
        ResultKeyValue(context, key);
      } else {
        sqlite3_result_int(context, 0);
      }
      return;
    default:
      sqlite3_result_int64(context, key.record);
      return;
  }
}

}  // namespace quorvane::tablefiles
