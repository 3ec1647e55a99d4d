// A record's fields by field ordinal: what the import fills from a source line. An open table's
// pending record is one (TAdsTable); a record made on its own from a layout is another
// (StandaloneRecord), so that one filling code serves both.
#pragma once

#include <memory>
#include <vector>

#include "db/TField.h"

namespace quorvane {

class RecordFields {
 public:
  virtual ~RecordFields() = default;

  // Number of fields of the record.
  int FieldCount() const { return static_cast<int>(fields_.size()); }

  // The field at an ordinal; an ordinal outside 0..FieldCount()-1 raises EListError "List index
  // out of bounds (%d)" with the ordinal. Inline, since the import asks for every field of every
  // record.
  TField& Fields(int ordinal) {
    if (ordinal < 0 || ordinal >= FieldCount()) RaiseOutOfBounds(ordinal);
    return *fields_[static_cast<size_t>(ordinal)];
  }

 protected:
  // The fields in record order; the owner makes them and empties the list when they go.
  std::vector<std::unique_ptr<TField>> fields_;

 private:
  [[noreturn]] static void RaiseOutOfBounds(int ordinal);
};

}  // namespace quorvane
