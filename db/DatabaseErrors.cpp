#include "db/DatabaseErrors.h"

namespace quorvane {

void RaiseTableError(const std::string& tableName, const std::string& text) {
  throw EADSDatabaseError(tableName + ": " + text);
}

}  // namespace quorvane
