/*
 * Turns table names and base names into paths in one directory and hands the work to the table
 * file functions. Open wraps a TableFile in an adapter, through which the records, imports and
 * history of an open table pass; the calls for a whole set build a TableFileSet from the base name
 * each time. The source keeps nothing but the directory, so each call finds the files as they are
 * then. Two operations need an order of their own: finishing a table and undoing an import, which
 * both hold the set's lock across several steps.
 */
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

namespace quorvane::tablefiles {

namespace {

// A table file as the components hold it: every call goes straight to the file.
class FileTable : public engine::Table {
 public:
  FileTable(std::unique_ptr<TableFile> file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}

  const engine::TableSchema& schema() const override { return file_->schema(); }
  engine::Status Append(const std::vector<engine::Value>& record) override {
    return file_->Append(record);
  }
  engine::Status Commit() override { return file_->Commit(); }
  engine::Status Close() override { return file_->Close(); }
  engine::Status RecordCount(int64_t* count) const override { return file_->RecordCount(count); }
  engine::Status ForEachRecord(
      const std::function<bool(const std::vector<engine::Value>&)>& visit) const override {
    return file_->ForEachRecord(visit);
  }
  engine::Status Check() const override { return file_->Check(); }
  const std::string& RepairNote() const override { return file_->repairNote(); }
  bool KeepsHistory() const override { return true; }
  engine::Status BeginImport(const engine::ImportStart& start, int64_t* entry) override {
    return file_->BeginImport(start, entry);
  }
  engine::Status EndImport(int64_t lines, const std::string& outcome) override {
    return file_->EndImport(lines, outcome);
  }
  engine::Status History(std::vector<engine::ImportEntry>* entries) const override {
    return file_->History(entries);
  }
  engine::Status MatchKeys(size_t field, std::unique_ptr<engine::KeyMatches>* matches) override {
    return file_->MatchKeys(field, matches);
  }
  engine::Status ReadRecord(int64_t record, std::vector<engine::Value>* values) override {
    return file_->ReadRecord(record, values);
  }
  engine::Status SetFields(int64_t record, const std::vector<bool>& set,
                           const std::vector<engine::Value>& values) override {
    // UpdateRecord takes the field flags by pointer; they stay the caller's, so the pointer is
    // good for the length of this call.
    return file_->UpdateRecord(record, &set, values);
  }
  engine::Status UpdateCounts(int64_t* changed, int64_t* unchanged) override {
    return file_->UpdateCounts(changed, unchanged);
  }

  // The mark is cleared under the set's lock, taken while the table is still open, so that no
  // replace comes in between. A table the open found finished stays so (TableFile::unfinished),
  // and its file is not opened again.
  engine::Status Finish() override {
    std::shared_ptr<TableSetLock> finishing;
    // Without the lock nothing has been done yet: the table is still open and its mark unchanged.
    if (engine::Status held = TableSetLock::Shared(path_, &finishing); !held.ok()) return held;
    // Read before Close, so that the choice rests on the state of the open table.
    const bool unfinished = file_->unfinished();
    // A failed Close returns with the mark still set, so a table whose closing went wrong is not
    // shown as finished.
    if (engine::Status closed = file_->Close(); !closed.ok()) return closed;
    if (!unfinished) return engine::Status();
    // The table is closed by now, so a failure here concerns the mark alone. The code of the
    // failure is kept and its text put in brackets, so that the caller learns the records
    // themselves are stored.
    if (engine::Status cleared = SetUnfinished(path_, false); !cleared.ok()) {
      return engine::Status::Error(
          cleared.code(), "every record is stored, but the table could not be marked finished (" +
                              cleared.text() + ")");
    }
    return engine::Status();
  }

 private:
  // Set once and not reset by Close or Finish, so a call made after either still reaches the
  // object, and TableFile decides its answer.
  std::unique_ptr<TableFile> file_;
  // Kept beside the file because Finish needs the path for the lock and, once the file is closed,
  // for clearing the mark.
  const std::string path_;
};

}  // namespace

FileDataSource::FileDataSource(std::string directory) : directory_(std::move(directory)) {}

engine::Status FileDataSource::Connect() {
  struct stat info {};
  // An empty path makes stat fail with ENOENT, so "" is looked up as "."; the messages below still
  // show the directory as it was given.
  if (::stat(directory_.empty() ? "." : directory_.c_str(), &info) != 0) {
    // Saved at once, since building the message may call functions that change errno.
    const int error = errno;
    // ENOTDIR means that a part of the path before the last is a file, as in "notes.txt/data", so
    // the directory cannot exist there. Other errors, such as EACCES, say nothing about whether it
    // exists and give kIoError.
    if (error == ENOENT || error == ENOTDIR) {
      return engine::Status::Error(engine::StatusCode::kNotFound,
                                   "Data directory not found: " + directory_);
    }
    return engine::Status::Error(
        engine::StatusCode::kIoError,
        "Cannot reach data directory " + directory_ + ": " + std::strerror(error));
  }
  // stat follows links, so a link to a directory passes.
  if (!S_ISDIR(info.st_mode)) {
    return engine::Status::Error(engine::StatusCode::kInvalid,
                                 "Data directory is not a directory: " + directory_);
  }
  return engine::Status();
}

engine::Status FileDataSource::Open(const std::string& tableName,
                                    std::unique_ptr<engine::Table>* table) {
  const std::string path = TablePathIn(directory_, tableName);
  std::unique_ptr<TableFile> file;
  // On failure the caller's table pointer is left as it was.
  if (engine::Status status = TableFile::Open(path, &file); !status.ok()) return status;
  *table = std::make_unique<FileTable>(std::move(file), path);
  return engine::Status();
}

engine::Status FileDataSource::Create(const std::string& tableName,
                                      const engine::TableSchema& schema) {
  return TableFile::Create(TablePathIn(directory_, tableName), schema);
}

engine::Status FileDataSource::ReadLayout(const std::string& tableName,
                                          engine::TableSchema* schema) {
  return ReadTableSchema(TablePathIn(directory_, tableName), schema);
}

std::vector<std::pair<std::string, std::string>> FileDataSource::Places(
    const std::string& tableName) const {
  // Both paths are worked out from the name alone; neither file is looked for, so a place may be
  // listed before anything is there.
  const std::string path = TablePathIn(directory_, tableName);
  return {{"table file", path}, {"index file", IndexPathFor(path)}};
}

engine::Status FileDataSource::IsUnfinished(const std::string& tableName, bool* unfinished) {
  TableIdentity identity;
  // Reads the mark by path, with no TableFile opened here. On failure the caller's flag is not
  // set, so the status must be looked at first.
  if (engine::Status s = ReadFileIdentity(TablePathIn(directory_, tableName), &identity); !s.ok()) {
    return s;
  }
  *unfinished = identity.unfinished;
  return engine::Status();
}

engine::Status FileDataSource::CheckReplace(const std::string& baseName) {
  // Takes the base name of a set, not a table name: the set works out the paths of its files and
  // backups from it, as in the replace and restore below.
  return CheckTableFileSetReset(TableFileSet::In(directory_, baseName));
}

std::string FileDataSource::BackupLabel(const std::string& baseName) const {
  const TableFileSet files = TableFileSet::In(directory_, baseName);
  return files.tableBackup + " and " + files.indexBackup;
}

engine::Status FileDataSource::ReplaceTables(const std::string& baseName,
                                             engine::ReplaceOutcome* outcome) {
  return ResetTableFileSet(TableFileSet::In(directory_, baseName), outcome);
}

engine::Status FileDataSource::RestoreTables(const std::string& baseName, std::string* done) {
  return RestoreTableFiles(TableFileSet::In(directory_, baseName), done);
}

engine::Status FileDataSource::ReadHistory(const std::string& tableName,
                                           std::vector<engine::ImportEntry>* entries) {
  return ReadTableHistory(TablePathIn(directory_, tableName), entries);
}

engine::Status FileDataSource::UndoLastImport(const std::string& tableName, bool* replace,
                                              std::string* done) {
  const std::string path = TablePathIn(directory_, tableName);
  // Held alone, as a restore holds it, so that no other program has the table open meanwhile;
  // the open below joins it.
  std::shared_ptr<TableSetLock> lock;
  if (engine::Status s = TableSetLock::Exclusive(path, &lock); !s.ok()) return s;
  // Declared after the lock, so it is destroyed before it: on every return the table is gone
  // before this hold on the set ends.
  std::unique_ptr<TableFile> file;
  if (engine::Status s = TableFile::Open(path, &file); !s.ok()) return s;
  engine::Status result = file->UndoLastImport(replace, done);
  // Close runs even when the undo failed, but the undo's error comes first: a kIoError from it is
  // given whatever Close says, while a failed Close after a good undo becomes the result.
  if (engine::Status closed = file->Close(); !closed.ok() && result.ok()) result = closed;
  return result;
}

std::string TablePathIn(const std::string& directory, const std::string& tableName) {
  return TableFileSet::PathIn(directory, tableName);
}

}  // namespace quorvane::tablefiles
