#include "tablefiles/FileDataSource.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/TableFileSet.h"
#include "tablefiles/RestoreTableFiles.h"
#include "tablefiles/SchemaReader.h"
#include "tablefiles/TableFile.h"
#include "tablefiles/TableFilesReset.h"
#include "tablefiles/TableIdentity.h"
#include "tablefiles/TableSetLock.h"

namespace quorvane::storage {

namespace {

// A table file as the components hold it: every call goes straight to the file.
class FileTable : public Table {
 public:
  FileTable(std::unique_ptr<TableFile> file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}

  const TableSchema& schema() const override { return file_->schema(); }
  Status Append(const std::vector<Value>& record) override { return file_->Append(record); }
  Status Commit() override { return file_->Commit(); }
  Status Close() override { return file_->Close(); }
  Status RecordCount(int64_t* count) const override { return file_->RecordCount(count); }
  Status ForEachRecord(const std::function<bool(const std::vector<Value>&)>& visit) const override {
    return file_->ForEachRecord(visit);
  }
  Status Check() const override { return file_->Check(); }
  const std::string& RepairNote() const override { return file_->repairNote(); }
  bool KeepsHistory() const override { return true; }
  Status BeginImport(const ImportStart& start, int64_t* entry) override {
    return file_->BeginImport(start, entry);
  }
  Status EndImport(int64_t lines, const std::string& outcome) override {
    return file_->EndImport(lines, outcome);
  }
  Status History(std::vector<ImportEntry>* entries) const override {
    return file_->History(entries);
  }
  Status FindRecords(size_t field, const Value& value, std::vector<int64_t>* records) override {
    return file_->FindRecords(field, value, records);
  }
  Status MatchKeys(size_t field, std::unique_ptr<KeyMatches>* matches) override {
    return file_->MatchKeys(field, matches);
  }
  Status ReadRecord(int64_t record, std::vector<Value>* values) override {
    return file_->ReadRecord(record, values);
  }
  Status UpdateRecord(int64_t record, const std::vector<Value>& values) override {
    return file_->UpdateRecord(record, values);
  }

  // The mark is cleared under the set's lock, taken while the table is still open, so that no
  // replace comes in between. A table the open found finished stays so (TableFile::unfinished),
  // and its file is not opened again.
  Status Finish() override {
    std::shared_ptr<TableSetLock> finishing;
    if (Status held = TableSetLock::Shared(path_, &finishing); !held.ok()) return held;
    const bool unfinished = file_->unfinished();
    if (Status closed = file_->Close(); !closed.ok()) return closed;
    if (!unfinished) return Status();
    if (Status cleared = SetUnfinished(path_, false); !cleared.ok()) {
      return Status::Error(cleared.code(),
                           "every record is stored, but the table could not be marked finished (" +
                               cleared.text() + ")");
    }
    return Status();
  }

 private:
  std::unique_ptr<TableFile> file_;
  const std::string path_;
};

}  // namespace

FileDataSource::FileDataSource(std::string directory) : directory_(std::move(directory)) {}

Status FileDataSource::Connect() {
  struct stat info {};
  if (::stat(directory_.empty() ? "." : directory_.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      return Status::Error(StatusCode::kNotFound, "Data directory not found: " + directory_);
    }
    return Status::Error(StatusCode::kIoError,
                         "Cannot reach data directory " + directory_ + ": " + std::strerror(error));
  }
  if (!S_ISDIR(info.st_mode)) {
    return Status::Error(StatusCode::kInvalid, "Data directory is not a directory: " + directory_);
  }
  return Status();
}

Status FileDataSource::Open(const std::string& tableName, std::unique_ptr<Table>* table) {
  const std::string path = TablePathIn(directory_, tableName);
  std::unique_ptr<TableFile> file;
  if (Status status = TableFile::Open(path, &file); !status.ok()) return status;
  *table = std::make_unique<FileTable>(std::move(file), path);
  return Status();
}

Status FileDataSource::Create(const std::string& tableName, const TableSchema& schema) {
  return TableFile::Create(TablePathIn(directory_, tableName), schema);
}

Status FileDataSource::ReadLayout(const std::string& tableName, TableSchema* schema) {
  return ReadTableSchema(TablePathIn(directory_, tableName), schema);
}

std::vector<std::pair<std::string, std::string>> FileDataSource::Places(
    const std::string& tableName) const {
  const std::string path = TablePathIn(directory_, tableName);
  return {{"table file", path}, {"index file", IndexPathFor(path)}};
}

Status FileDataSource::IsUnfinished(const std::string& tableName, bool* unfinished) {
  TableIdentity identity;
  if (Status s = ReadFileIdentity(TablePathIn(directory_, tableName), &identity); !s.ok()) {
    return s;
  }
  *unfinished = identity.unfinished;
  return Status();
}

Status FileDataSource::CheckReplace(const std::string& baseName) {
  return CheckTableFileSetReset(TableFileSet::In(directory_, baseName));
}

std::string FileDataSource::BackupLabel(const std::string& baseName) const {
  const TableFileSet files = TableFileSet::In(directory_, baseName);
  return files.tableBackup + " and " + files.indexBackup;
}

Status FileDataSource::ReplaceTables(const std::string& baseName, ReplaceOutcome* outcome) {
  return ResetTableFileSet(TableFileSet::In(directory_, baseName), outcome);
}

Status FileDataSource::RestoreTables(const std::string& baseName, std::string* done) {
  return RestoreTableFiles(TableFileSet::In(directory_, baseName), done);
}

Status FileDataSource::ReadHistory(const std::string& tableName,
                                   std::vector<ImportEntry>* entries) {
  return ReadTableHistory(TablePathIn(directory_, tableName), entries);
}

Status FileDataSource::UndoLastImport(const std::string& tableName, bool* replace,
                                      std::string* done) {
  const std::string path = TablePathIn(directory_, tableName);
  // Held alone, as a restore holds it, so that no other program has the table open meanwhile;
  // the open below joins it.
  std::shared_ptr<TableSetLock> lock;
  if (Status s = TableSetLock::Exclusive(path, &lock); !s.ok()) return s;
  std::unique_ptr<TableFile> file;
  if (Status s = TableFile::Open(path, &file); !s.ok()) return s;
  Status result = file->UndoLastImport(replace, done);
  if (Status closed = file->Close(); !closed.ok() && result.ok()) result = closed;
  return result;
}

std::string TablePathIn(const std::string& directory, const std::string& tableName) {
  return TableFileSet::PathIn(directory, tableName);
}

}  // namespace quorvane::storage
