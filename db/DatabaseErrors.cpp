/*
 * Bounds engine error text and throws table errors that open with the table object's name.
 */
#include "db/DatabaseErrors.h"

namespace quorvane {

namespace {
constexpr size_t kMaxEngineText = 600;
}  // namespace

std::string EngineText(const engine::Status& status) {
  // A shorter text comes back whole.
  return status.text().substr(0, kMaxEngineText);
}

void RaiseTableError(const std::string& tableName, const std::string& text) {
  throw EADSDatabaseError(tableName + ": " + text);
}

}  // namespace quorvane
