// A record of a layout's fields made on their own, outside any table: its fields take texts at
// any time and convert or refuse them exactly as an open table's pending record does (same field
// classes, same messages, table errors opened by the given table object's name), but nothing is
// ever written. For checking what an import would make of a line without touching the table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/RecordFields.h"
#include "engine/FieldDef.h"

namespace quorvane {

class StandaloneRecord : public RecordFields {
 public:
  // Raises the table error "Invalid field size" for a layout that an open would refuse so.
  StandaloneRecord(const std::vector<engine::FieldDef>& defs, const std::string& tableName);
  StandaloneRecord(const StandaloneRecord&) = delete;
  StandaloneRecord& operator=(const StandaloneRecord&) = delete;

  // Every field empty again, as a new pending record starts.
  void Clear();
};

}  // namespace quorvane
