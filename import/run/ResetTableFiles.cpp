/*
 * Passes a reset, or the check that one could go ahead, to the connection's ReplaceTables and
 * CheckReplace; the overloads without a connection make a default one that lives just for the
 * call.
 */
#include "import/run/ResetTableFiles.h"

namespace quorvane {

ResetOutcome ResetTableFiles(TAdsConnection& connection, std::string_view baseName,
                             std::string_view tableName) {
  return connection.ReplaceTables(std::string(baseName), std::string(tableName));
}

ResetOutcome ResetTableFiles(std::string_view baseName, std::string_view tableName) {
  TAdsConnection connection;
  return ResetTableFiles(connection, baseName, tableName);
}

void CheckTableFilesReset(const TAdsConnection& connection, std::string_view baseName,
                          std::string_view tableName) {
  connection.CheckReplace(std::string(baseName), std::string(tableName));
}

void CheckTableFilesReset(std::string_view baseName, std::string_view tableName) {
  // The temporary connection lives until the call it is passed to returns.
  CheckTableFilesReset(TAdsConnection(), baseName, tableName);
}

}  // namespace quorvane
