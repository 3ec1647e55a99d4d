// The data source of the tables in one PostgreSQL database (PgTable.h), named by a connection
// string. The table file set's names map to the server's tables: "B.adt" is the table B, "B.xdt"
// its backup B_backup (PgTableSet.h); any other name is the table of that name. Texts it gives
// never hold the password.
#pragma once

#include <memory>
#include <string>

#include "engine/Table.h"

namespace quorvane::pgstore {

using engine::ReplaceOutcome;
using engine::Status;
using engine::TableSchema;

class PgConnection;

// The server's table of a table file's name.
std::string ServerTableName(const std::string& tableName);

class PgDataSource : public engine::DataSource {
 public:
  explicit PgDataSource(std::string conninfo);
  ~PgDataSource() override;

  // 'database "shop" on /run/postgresql' once connected; before, the connection string without
  // its password.
  const std::string& Description() const override { return description_; }
  // Connects once to learn that the server takes us; kIoError naming the server and its reason.
  Status Connect() override;
  Status Open(const std::string& tableName, std::unique_ptr<engine::Table>* table) override;
  Status Create(const std::string& tableName, const TableSchema& schema) override;
  Status ReadLayout(const std::string& tableName, TableSchema* schema) override;
  // "customer (database "shop" on /run/postgresql)"
  std::string TableLabel(const std::string& tableName) const override;
  // ("table", TableLabel(tableName)).
  std::vector<std::pair<std::string, std::string>> Places(
      const std::string& tableName) const override;
  Status IsUnfinished(const std::string& tableName, bool* unfinished) override;
  // Replace and restore each in one transaction (PgTableSet.h). A replace that went through
  // holds its fresh table as an open table does until the next Open of this source (that of the
  // fresh table, which the import opens next) has ended, or the source goes: so no other replace
  // or restore comes in between, as the files' reset holds their set's lock until then. Only
  // the table so opened clears its unfinished mark at Finish (engine::Table::Finish); any
  // other open leaves the mark as it is, and so needs no right to write the catalog. The replace
  // checks its template in its own transaction, so CheckReplace finds nothing before it.
  Status CheckReplace(const std::string& baseName) override;
  // TableLabel of the backup table.
  std::string BackupLabel(const std::string& baseName) const override;
  Status ReplaceTables(const std::string& baseName, ReplaceOutcome* outcome) override;
  using DataSource::ReplaceTables;
  Status RestoreTables(const std::string& baseName, std::string* done) override;
  // The history (PgHistory.h), and the undo of an import in one transaction.
  Status ReadHistory(const std::string& tableName,
                     std::vector<engine::ImportEntry>* entries) override;
  Status UndoLastImport(const std::string& tableName, bool* replace, std::string* done) override;
  bool IsServer() const override { return true; }
  // In one transaction (TableCatalog.h's GrantTill): "granted role R what a till needs on T1,
  // T2 (database ...)".
  Status GrantTill(const std::string& role, std::string* done) override;

 private:
  const std::string conninfo_;
  std::string description_;
  std::unique_ptr<PgConnection> replaced_;  // the last replace's, until the next Open
  std::string replacedTable_;               // the table it made, whose mark the import clears
};

}  // namespace quorvane::pgstore
