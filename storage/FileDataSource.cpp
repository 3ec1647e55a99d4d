/*
 * Serves tables out of one directory: each table name is joined to the directory, and the path
 * goes to the table file code, whose status comes back unchanged. Connect only looks at the
 * directory and keeps nothing open, and the other calls do not depend on its having run. An opened
 * table belongs to the caller and owns its file in turn, so it holds no reference back to the data
 * source.
 */
#include "storage/FileDataSource.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "storage/SchemaReader.h"
#include "storage/TableFile.h"

namespace quorvane::storage {

namespace {

// A table file as the components hold it: every call goes straight to the file.
class FileTable : public Table {
 public:
  explicit FileTable(std::unique_ptr<TableFile> file) : file_(std::move(file)) {}

  const TableSchema& schema() const override { return file_->schema(); }
  Status Append(const std::vector<Value>& record) override { return file_->Append(record); }
  Status Commit() override { return file_->Commit(); }
  Status Close() override { return file_->Close(); }
  Status RecordCount(int64_t* count) const override { return file_->RecordCount(count); }
  Status ForEachRecord(const std::function<bool(const std::vector<Value>&)>& visit) const override {
    return file_->ForEachRecord(visit);
  }
  Status Check() const override { return file_->Check(); }

 private:
  std::unique_ptr<TableFile> file_;
};

}  // namespace

FileDataSource::FileDataSource(std::string directory) : directory_(std::move(directory)) {}

Status FileDataSource::Connect() {
  struct stat info {};
  // An empty directory stands for the working directory, which matches TablePathIn giving the bare
  // table name.
  if (::stat(directory_.empty() ? "." : directory_.c_str(), &info) != 0) {
    // Kept before the messages are built, because later library calls may overwrite errno.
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
  // *table is assigned only once the open has succeeded; a failure leaves the caller's pointer as
  // it was.
  std::unique_ptr<TableFile> file;
  if (Status status = TableFile::Open(TablePathIn(directory_, tableName), &file); !status.ok())
    return status;
  *table = std::make_unique<FileTable>(std::move(file));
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

// Adds a slash only where one is lacking: "data" and "data/" with "orders" both give
// "data/orders".
std::string TablePathIn(const std::string& directory, const std::string& tableName) {
  if (directory.empty()) return tableName;
  if (directory.back() == '/') return directory + tableName;
  return directory + "/" + tableName;
}

}  // namespace quorvane::storage
