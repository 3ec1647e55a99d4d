// A record's fields by field ordinal: what the import fills from a source line. An open table's
// pending record is one (TAdsTable); a record made on its own from a layout is another
// (StandaloneRecord), so that one filling code serves both.
#pragma once

#include "db/TField.h"

namespace quorvane {

class RecordFields {
 public:
  virtual ~RecordFields() = default;

  // Number of fields of the record.
  virtual int FieldCount() const = 0;

  // The field at an ordinal; an ordinal outside 0..FieldCount()-1 raises EListError "List index
  // out of bounds (%d)" with the ordinal.
  TField& Fields(int ordinal);

 protected:
  // Requires: 0 <= ordinal < FieldCount().
  virtual TField& FieldAt(int ordinal) = 0;
};

}  // namespace quorvane
