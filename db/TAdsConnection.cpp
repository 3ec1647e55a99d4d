/*
 * Keeps one data source, rebuilt whenever the connect path or the database is set, and a list of
 * bound tables that it does not own. TAdsTable enters and leaves that list through Bind and
 * Unbind, and opens its engine table from the source held here. Layout and replace requests go
 * straight to the source, connected or not, and a failed status becomes an error under the
 * caller's table object name.
 */
#include "db/TAdsConnection.h"

#include <algorithm>
#include <utility>

#include "db/DataSourceChoice.h"
#include "db/DatabaseErrors.h"
#include "db/TAdsTable.h"
#include "engine/TableFileSet.h"

namespace quorvane {

// source_ is declared after connectPath_ and database_, so both defaults are set before it is made
// from them.
TAdsConnection::TAdsConnection(std::string name)
    : name_(std::move(name)), source_(MakeDataSource(database_, connectPath_)) {}

TAdsConnection::~TAdsConnection() {
  for (TAdsTable* table : tables_) {
    table->Release();
    // Release leaves the binding in place; without this the table's destructor would call Unbind
    // on a destroyed connection.
    table->connection_ = nullptr;
  }
}

void TAdsConnection::SetConnectPath(const std::string& path) {
  if (connected_) {
    throw EDatabaseError(name_ + ": Cannot change the connect path of an open connection");
  }
  connectPath_ = path;
  source_ = MakeDataSource(database_, connectPath_);
}

void TAdsConnection::SetDatabase(const std::string& database) {
  if (connected_) {
    throw EDatabaseError(name_ + ": Cannot change the database of an open connection");
  }
  database_ = database;
  source_ = MakeDataSource(database_, connectPath_);
}

engine::ReplaceOutcome TAdsConnection::ReplaceTables(const std::string& baseName,
                                                     const std::string& tableObjectName) {
  engine::ReplaceOutcome outcome;
  const engine::Status replaced = source_->ReplaceTables(baseName, &outcome);
  if (!replaced.ok()) {
    RaiseTableError(tableObjectName, kReplaceStoppedText + EngineText(replaced));
  }
  return outcome;
}

void TAdsConnection::CheckReplace(const std::string& baseName,
                                  const std::string& tableObjectName) const {
  const engine::Status refused = source_->CheckReplace(baseName);
  if (!refused.ok()) RaiseTableError(tableObjectName, kReplaceStoppedText + EngineText(refused));
}

engine::TableSchema TAdsConnection::TableLayout(const std::string& tableName,
                                                const std::string& tableObjectName) const {
  engine::TableSchema schema;
  const engine::Status read = source_->ReadLayout(tableName, &schema);
  if (!read.ok()) RaiseTableError(tableObjectName, EngineText(read));
  return schema;
}

void TAdsConnection::SetIsConnected(bool connected) {
  if (connected) {
    Connect();
  } else {
    Disconnect();
  }
}

void TAdsConnection::Connect() {
  if (connected_) return;
  // The local server reaches the data directory itself; connecting means that it is there. A
  // database server is asked once whether it takes us.
  const engine::Status status = source_->Connect();
  if (!status.ok()) throw EADSDatabaseError(status.text());
  connected_ = true;
}

void TAdsConnection::Disconnect() {
  // Close keeps the table bound, so the list does not change during the loop. The table that fails
  // is closed all the same, so a second call passes over it and goes on with the rest.
  if (!connected_) return;
  // Every bound table is closed first, as Close does; a failure there leaves us connected.
  for (TAdsTable* table : tables_) table->Close();
  connected_ = false;
}

// Uses the connect path even when a database is set.
std::string TAdsConnection::PathOf(const std::string& tableName) const {
  return TableFileSet::PathIn(connectPath_, tableName);
}

void TAdsConnection::Bind(TAdsTable* table) {
  if (std::find(tables_.begin(), tables_.end(), table) == tables_.end()) tables_.push_back(table);
}

void TAdsConnection::Unbind(TAdsTable* table) {
  tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}

}  // namespace quorvane
