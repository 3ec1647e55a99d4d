/*
 * Keeps the throw for a bad ordinal out of the inline lookup.
 */
#include "db/RecordFields.h"

#include "platform/Exceptions.h"

namespace quorvane {

void RecordFields::RaiseOutOfBounds(int ordinal) {
  throw EListError(Format("List index out of bounds (%d)", ordinal));
}

}  // namespace quorvane
