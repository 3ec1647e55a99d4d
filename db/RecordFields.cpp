/*
 * Bounds-checks an ordinal before the virtual FieldAt: with eight fields, 0 to 7 pass.
 */
#include "db/RecordFields.h"

#include "platform/Exceptions.h"

namespace quorvane {

TField& RecordFields::Fields(int ordinal) {
  if (ordinal < 0 || ordinal >= FieldCount()) {
    throw EListError(Format("List index out of bounds (%d)", ordinal));
  }
  return FieldAt(ordinal);
}

}  // namespace quorvane
