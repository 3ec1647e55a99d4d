/*
 * Builds the served table's column list from the stored field count, so that 3 fields give "c0,
 * c1, c2".
 */
#include "tablefiles/GroupRows.h"

namespace quorvane::tablefiles {

int GroupRows::Register(sqlite3* db, size_t fields) {
  fields_ = fields;
  return rows_.Register(db, kName, Columns());
}

std::string GroupRows::Columns() const {
  std::string columns;
  for (size_t i = 0; i < fields_; ++i) {
    columns += (i == 0 ? "c" : ", c") + std::to_string(i);
  }
  return columns;
}

}  // namespace quorvane::tablefiles
