// The data source of the table files in a data directory (TableFile.h): table names are file
// names relative to the directory. Its tables are thin adapters over TableFile, adding nothing to
// an Append but the call.
#pragma once

#include <memory>
#include <string>

#include "engine/Table.h"

namespace quorvane::tablefiles {

// The path of a table file named relative to a data directory ("./" is the working directory).
std::string TablePathIn(const std::string& directory, const std::string& tableName);

class FileDataSource : public engine::DataSource {
 public:
  // "./" (or "") is the working directory.
  explicit FileDataSource(std::string directory);

  const std::string& Description() const override { return directory_; }
  // Ok when the directory is there; kNotFound "Data directory not found: DIR", or why it cannot
  // be reached or is not a directory.
  engine::Status Connect() override;
  engine::Status Open(const std::string& tableName, std::unique_ptr<engine::Table>* table) override;
  engine::Status Create(const std::string& tableName, const engine::TableSchema& schema) override;
  engine::Status ReadLayout(const std::string& tableName, engine::TableSchema* schema) override;
  std::string TableLabel(const std::string& tableName) const override { return tableName; }
  std::vector<std::pair<std::string, std::string>> Places(
      const std::string& tableName) const override;
  engine::Status IsUnfinished(const std::string& tableName, bool* unfinished) override;
  // The reset and restore of the file set in the directory move its files under the set's lock
  // (TableFilesReset.h, RestoreTableFiles.h).
  engine::Status CheckReplace(const std::string& baseName) override;
  std::string BackupLabel(const std::string& baseName) const override;
  engine::Status ReplaceTables(const std::string& baseName,
                               engine::ReplaceOutcome* outcome) override;
  using engine::DataSource::ReplaceTables;
  engine::Status RestoreTables(const std::string& baseName, std::string* done) override;
  engine::Status ReadHistory(const std::string& tableName,
                             std::vector<engine::ImportEntry>* entries) override;
  engine::Status UndoLastImport(const std::string& tableName, bool* replace,
                                std::string* done) override;

 private:
  const std::string directory_;
};

}  // namespace quorvane::tablefiles
