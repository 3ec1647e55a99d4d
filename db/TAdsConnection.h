// The connection to the tables: the data directory, as a local server, or the database named by
// SetDatabase (DataSourceChoice.h). Connecting an already connected connection does nothing;
// disconnecting first closes every table bound to it. A failed connect raises EADSDatabaseError
// with the engine's text alone; a failed disconnect AdsError.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Table.h"

namespace quorvane {

class TAdsTable;

class TAdsConnection {
 public:
  explicit TAdsConnection(std::string name = "AdsConnection1");
  ~TAdsConnection();  // closes bound tables, dropping pending records
  TAdsConnection(const TAdsConnection&) = delete;
  TAdsConnection& operator=(const TAdsConnection&) = delete;

  const std::string& Name() const { return name_; }

  // The data directory; "./" is the working directory. Changed only while disconnected.
  const std::string& ConnectPath() const { return connectPath_; }
  void SetConnectPath(const std::string& path);

  bool IsConnected() const { return connected_; }
  void SetIsConnected(bool connected);  // Connect() or Disconnect()
  void Connect();
  void Disconnect();

  // The database that holds the tables in place of the data directory: a PostgreSQL
  // connection string, or "" (the default) for the data directory's table files. Changed only
  // while disconnected; never shown, as it may hold a password.
  const std::string& Database() const { return database_; }
  void SetDatabase(const std::string& database);

  // The path of a table file named relative to the data directory.
  std::string PathOf(const std::string& tableName) const;

  // Where the tables are, as the connect path and the database say.
  engine::DataSource& Source() const { return *source_; }

  // The fields of the named table ("customer.adt", or the template "bcustomer.adt"), read
  // without changing or holding anything open (DataSource::ReadLayout), connected or not; raises
  // the table error naming the table object, with the engine's text, when they cannot be read.
  engine::TableSchema TableLayout(const std::string& tableName,
                                  const std::string& tableObjectName) const;

  // Replace mode's reset of the tables of baseName ("customer"), done by the data source
  // (DataSource::ReplaceTables): gives what it did; raises the table error naming the table
  // object, "Replace stopped: " and the source's text, when it stops.
  engine::ReplaceOutcome ReplaceTables(const std::string& baseName,
                                       const std::string& tableObjectName);
  // Raises what ReplaceTables would raise before it changes anything (DataSource::CheckReplace),
  // changing nothing.
  void CheckReplace(const std::string& baseName, const std::string& tableObjectName) const;

 private:
  friend class TAdsTable;
  void Bind(TAdsTable* table);
  void Unbind(TAdsTable* table);

  std::string name_;
  std::string connectPath_ = "./";
  std::string database_;
  std::unique_ptr<engine::DataSource> source_;
  bool connected_ = false;
  std::vector<TAdsTable*> tables_;
};

}  // namespace quorvane
