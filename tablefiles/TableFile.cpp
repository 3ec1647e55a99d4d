// The table engine: a table file and its index file, both SQLite databases (their formats are
// described at the top of FileLayout.cpp). A TableFile puts together the parts of an open table,
// each in a room of its own:
//   FilePair      the two connections, and the transactions that span both
//   RecordWriter  the groups of appended records, the writer thread that commits them
//   KeyIndex      the tags, the keys in key order, the merge at Close and the reconcile at open
//   Checkpointer  the thread that copies the logs back into the files
//   TableCheck    Check
// and the functions of the closed table: CreateTableFiles (FileLayout.h) and SettleTableFiles
// (CompanionFiles.h). Open takes them in this order: the table set's lock, the table file's
// advisory lock, the table file (checked before anything of it is read, OpenChecks.h), the
// index file's lock and the index file, the fields and tags, the statements, the identity
// match (TableIdentity.h), the reconcile, the checkpointer and the writer.
#include "tablefiles/TableFile.h"

#include <sys/stat.h>

#include <cassert>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/ExceptionStatus.h"
#include "platform/FileServices.h"
#include "tablefiles/Checkpointer.h"
#include "tablefiles/CompanionFiles.h"
#include "tablefiles/FileLayout.h"
#include "tablefiles/FileLock.h"
#include "tablefiles/FilePair.h"
#include "tablefiles/KeyIndex.h"
#include "tablefiles/OpenChecks.h"
#include "tablefiles/RecordWriter.h"
#include "tablefiles/Sqlite.h"
#include "tablefiles/TableCheck.h"
#include "tablefiles/TableHeader.h"
#include "tablefiles/TableHistory.h"
#include "tablefiles/TableIdentity.h"
#include "tablefiles/TableSetLock.h"

namespace quorvane::tablefiles {

using sqlite::QuoteIdentifier;
using sqlite::Statement;

std::string IndexPathFor(const std::string& tablePath) {
  const size_t slash = tablePath.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = tablePath.rfind('.');
  if (dot == std::string::npos || dot <= base) return tablePath + ".adi";
  // A backup table (".xdt") has its index beside it as ".xdi".
  if (tablePath.compare(dot, std::string::npos, ".xdt") == 0)
    return tablePath.substr(0, dot) + ".xdi";
  return tablePath.substr(0, dot) + ".adi";
}

namespace {

// The device and inode of the file under path ("" when none stands there).
std::string FileIdentity(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::string();
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace

class TableFile::Impl {
 public:
  explicit Impl(std::string path) : files_(std::move(path)) {}
  ~Impl() {
    // A failure here has no one to go to; callers that care Close() first.
    if (!closed_) Close();
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  engine::Status OpenFiles();
  engine::Status Append(const std::vector<engine::Value>& record);
  engine::Status Commit();
  engine::Status Close();
  engine::Status RecordCount(int64_t* count);
  engine::Status ForEachRecord(const std::function<bool(const std::vector<engine::Value>&)>& visit);
  engine::Status Check();

  const std::string& path() const { return files_.path(); }
  const engine::TableSchema& schema() const { return schema_; }
  const std::string& repairNote() const { return repairNote_; }
  bool unfinished() const { return unfinished_; }

 private:
  engine::Status Closed() const {
    return engine::Status::Error(engine::StatusCode::kArgument,
                                 "table is closed: " + files_.path());
  }

  engine::TableSchema schema_;
  std::string repairNote_;   // what the open mended (an index of another table rebuilt)
  bool unfinished_ = false;  // the unfinished mark as the open found it
  // Declared before the connections so that they are released after those are closed.
  std::shared_ptr<TableSetLock> setLock_;
  std::shared_ptr<FileLock> tableLock_;
  std::shared_ptr<FileLock> indexLock_;
  FilePair files_;
  KeyIndex keys_{&files_, &schema_};
  RecordWriter writer_{&files_, &schema_.fields, &keys_};
  Checkpointer checkpointer_{&files_};
  std::string opened_;  // the table file's device and inode at the open

 public:
  TableHistory history_{&files_, &schema_, &writer_, &keys_};

 private:
  bool closed_ = true;
  bool ready_ = false;  // the open went through: the table may be appended to and merged
};

engine::Status TableFile::Impl::OpenFiles() {
  const std::string& path = files_.path();
  const std::string& indexPath = files_.indexPath();
  // A restore killed in the middle of an exchange made in three renames (where the file system
  // has no exchange in one step) can leave the table or its index under a temporary name: the
  // open finishes or undoes that exchange first, holding the set's lock alone for it.
  std::string exchangeNote;
  if (HasStoppedExchange(path) || HasStoppedExchange(indexPath)) {
    std::shared_ptr<TableSetLock> alone;
    if (TableSetLock::Exclusive(path, &alone).ok()) {
      for (const std::string* file : {&path, &indexPath}) {
        for (const std::string& note : RecoverStoppedExchanges(*file)) {
          exchangeNote += (exchangeNote.empty() ? "" : "; ") + note;
        }
      }
    }
  }
  if (engine::Status s = CheckFilePresent(path, "table file", "not a table file"); !s.ok())
    return s;
  // A table file with a second name (a hard link, the template's, say) would change that file
  // with every record.
  if (struct stat info;
      ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1) {
    return engine::Status::Error(
        engine::StatusCode::kInvalid,
        "table file " + path +
            " has a second name (a hard link), so writing it would change that "
            "file too; give the table a copy of its own");
  }
  if (engine::Status s = TableSetLock::Shared(path, &setLock_); !s.ok()) return s;
  if (engine::Status s = FileLock::Shared(path, "table file", &tableLock_); !s.ok()) return s;
  closed_ = false;
  opened_ = FileIdentity(path);

  if (engine::Status s = OpenOurFile(&files_.db(), path, kTableFileKind); !s.ok()) return s;
  if (engine::Status s = CheckFilePresent(indexPath, "index file", "not an index file"); !s.ok()) {
    return s;
  }
  if (engine::Status s = FileLock::Shared(indexPath, "index file", &indexLock_); !s.ok()) return s;
  if (engine::Status s = OpenOurFile(&files_.idx(), indexPath, kIndexFileKind, nullptr,
                                     [this] { return keys_.Upgrade(); });
      !s.ok()) {
    return s;
  }
  if (engine::Status s = CheckIndexFileObjects(files_.idx(), indexPath); !s.ok()) return s;
  int code = sqlite::ExecWaiting(files_.db().get(), kConnectionSetUp);
  if (code != SQLITE_OK) return files_.TableFailure(code, "cannot set up table file");
  code = sqlite::ExecWaiting(files_.idx().get(), kConnectionSetUp);
  if (code == SQLITE_OK) code = sqlite::Exec(files_.idx().get(), kIndexCacheSetUp);
  if (code != SQLITE_OK) return files_.IndexFailure(code, "cannot set up index file");

  if (engine::Status s = ReadFieldDefs(files_.db(), path, &schema_.fields); !s.ok()) return s;
  if (engine::Status s = keys_.ReadTags(); !s.ok()) return s;
  code = writer_.Prepare();
  if (code == SQLITE_OK) code = keys_.Prepare();
  if (code != SQLITE_OK) {
    return engine::Status::Error(engine::StatusCode::kInvalid,
                                 "table file " + path + " or its index file has a bad layout (" +
                                     files_.db().ErrorText(code) + "; " +
                                     files_.idx().ErrorText(code) + ")");
  }
  if (engine::Status s =
          MatchIndexToTable(files_.db().get(), path, files_.idx().get(), indexPath, &repairNote_);
      !s.ok()) {
    return s;
  }
  if (!exchangeNote.empty()) {
    repairNote_ = exchangeNote + (repairNote_.empty() ? "" : "; " + repairNote_);
  }
  TableIdentity identity;
  if (engine::Status s = ReadIdentity(files_.db().get(), path, &identity); !s.ok()) return s;
  unfinished_ = identity.unfinished;
  keys_.MakeSorters();
  if (engine::Status s = keys_.Reconcile(); !s.ok()) return s;
  if (engine::Status s = checkpointer_.Open(); !s.ok()) return s;
  try {
    checkpointer_.Start();
    writer_.Start();
  } catch (const std::system_error&) {
    return engine::StatusOfCurrentException("cannot open table file", path);
  }
  ready_ = true;
  return engine::Status::Ok();
}

engine::Status TableFile::Impl::Append(const std::vector<engine::Value>& record) {
  if (closed_) return Closed();
  if (history_.writePending()) {
    if (engine::Status s = history_.BeforeWrite(); !s.ok()) return s;
  }
  return writer_.Append(record);
}

engine::Status TableFile::Impl::Commit() {
  if (closed_) return Closed();
  if (engine::Status s = history_.Flush(); !s.ok()) return s;
  return writer_.Commit();
}

engine::Status TableFile::Impl::Close() {
  if (closed_) return engine::Status::Ok();
  engine::Status result;
  if (ready_) result = history_.Flush();
  history_.Close();
  writer_.Stop();
  // After a failed open nothing was appended, and nothing is merged: the tags and their sorters
  // may be half read.
  if (ready_) {
    if (engine::Status s = writer_.WriteRemaining(); !s.ok()) {
      if (result.ok()) result = s;
    } else {
      // The table file's log is copied back and emptied before the keys are merged, so that
      // the merge's disk comes beside the table alone, and closing finds nothing left to copy.
      checkpointer_.EmptyTableLog();
      checkpointer_.CloseIndexFile();
      if (engine::Status m = keys_.MergeAll(); !m.ok()) {
        // The records and their keys are stored; only their place in key order waits.
        result = engine::Status::Error(
            m.code(),
            m.text() + "; every record is stored, and the next open " + "puts their keys in order");
      }
    }
  }
  checkpointer_.Stop();
  if (engine::Status s = checkpointer_.Close(); !s.ok() && result.ok()) result = s;
  writer_.Close();
  keys_.Close();
  // The last connection to each file closes it: the index file's copies its log back and syncs,
  // the table file's removes the log that the checkpointer copied back. Neither waits for the
  // other, so the table file is closed beside, in a thread of its own where one can be had.
  int tableCode = SQLITE_OK;
  std::thread tableCloser;
  try {
    tableCloser = std::thread([this, &tableCode] { tableCode = files_.db().Close(); });
  } catch (const std::system_error&) {
    // No thread to be had: the table file is closed after the index file, here.
  }
  const int code = files_.idx().Close();
  if (tableCloser.joinable()) {
    tableCloser.join();
  } else {
    tableCode = files_.db().Close();
  }
  if (code != SQLITE_OK && result.ok()) {
    result = files_.IndexFailure(code, "cannot close index file");
  }
  if (tableCode != SQLITE_OK && result.ok()) {
    result = files_.TableFailure(tableCode, "cannot close table file");
  }
  // A table renamed away, or another file put under its name, while it was open: what was
  // written went into a file that no longer stands there.
  if (result.ok() && FileIdentity(files_.path()) != opened_) {
    result = engine::Status::Error(
        engine::StatusCode::kIoError,
        "table file " + files_.path() +
            " is no longer the file this table wrote: another program moved "
            "or replaced it while it was open, and what was written is not in "
            "the file under that name");
  }
  // Only now, with no connection left, may the lock descriptors be closed.
  tableLock_.reset();
  indexLock_.reset();
  setLock_.reset();
  closed_ = true;
  ready_ = false;
  return result;
}

engine::Status TableFile::Impl::RecordCount(int64_t* count) {
  assert(count != nullptr);
  if (closed_) return Closed();
  return writer_.CommitThen([&] {
    Statement stmt;
    int code = stmt.Prepare(files_.db().get(), "SELECT count(*) FROM main.records");
    if (code == SQLITE_OK) code = stmt.Step();
    if (code != SQLITE_ROW) {
      return files_.TableFailure(code, "cannot count the records of table file");
    }
    *count = stmt.ColumnInt(0);
    return engine::Status::Ok();
  });
}

engine::Status TableFile::Impl::ForEachRecord(
    const std::function<bool(const std::vector<engine::Value>&)>& visit) {
  if (closed_) return Closed();
  return writer_.CommitThen([&] {
    std::string columns;
    for (size_t i = 0; i < schema_.fields.size(); ++i) {
      columns += (i > 0 ? ", " : "") + QuoteIdentifier(schema_.fields[i].name);
    }
    Statement stmt;
    int code =
        stmt.Prepare(files_.db().get(), "SELECT " + columns + " FROM main.records ORDER BY _recno");
    if (code != SQLITE_OK) {
      return files_.TableFailure(code, "cannot read the records of table file");
    }
    std::vector<engine::Value> values(schema_.fields.size());
    while ((code = stmt.Step()) == SQLITE_ROW) {
      for (size_t i = 0; i < values.size(); ++i) values[i] = stmt.Column(static_cast<int>(i));
      if (!visit(values)) return engine::Status::Ok();
    }
    if (code != SQLITE_DONE) {
      return files_.TableFailure(code, "cannot read the records of table file");
    }
    return engine::Status::Ok();
  });
}

engine::Status TableFile::Impl::Check() {
  if (closed_) return Closed();
  return writer_.CommitThen([this] { return CheckTable(files_, schema_, keys_); });
}

// ---------------------------------------------------------------------------------------------

TableFile::TableFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TableFile::~TableFile() = default;

const std::string& TableFile::path() const { return impl_->path(); }
const engine::TableSchema& TableFile::schema() const { return impl_->schema(); }
engine::Status TableFile::Append(const std::vector<engine::Value>& record) {
  // A record that finds no memory is refused whole; the records before it are kept.
  return engine::Guarded("cannot append to table file", impl_->path(),
                         [&] { return impl_->Append(record); });
}
engine::Status TableFile::Commit() { return impl_->Commit(); }
engine::Status TableFile::Close() { return impl_->Close(); }
engine::Status TableFile::RecordCount(int64_t* count) const { return impl_->RecordCount(count); }
engine::Status TableFile::ForEachRecord(
    const std::function<bool(const std::vector<engine::Value>&)>& visit) const {
  return impl_->ForEachRecord(visit);
}
engine::Status TableFile::Check() const { return impl_->Check(); }
const std::string& TableFile::repairNote() const { return impl_->repairNote(); }
bool TableFile::unfinished() const { return impl_->unfinished(); }

engine::Status TableFile::BeginImport(const engine::ImportStart& start, int64_t* entry) {
  return engine::Guarded("cannot record the import in table file", impl_->path(),
                         [&] { return impl_->history_.Begin(start, entry); });
}
engine::Status TableFile::EndImport(int64_t lines, const std::string& outcome) {
  return engine::Guarded("cannot record the import in table file", impl_->path(),
                         [&] { return impl_->history_.End(lines, outcome); });
}
engine::Status TableFile::History(std::vector<engine::ImportEntry>* entries) const {
  return engine::Guarded("cannot read the history of table file", impl_->path(),
                         [&] { return impl_->history_.Entries(entries); });
}
engine::Status TableFile::FindRecords(size_t field, const engine::Value& value,
                                      std::vector<int64_t>* records) {
  return engine::Guarded("cannot look up a record of table file", impl_->path(),
                         [&] { return impl_->history_.Find(field, value, records); });
}
engine::Status TableFile::MatchKeys(size_t field, std::unique_ptr<engine::KeyMatches>* matches) {
  return engine::Guarded("cannot look up the records of table file", impl_->path(),
                         [&] { return impl_->history_.Match(field, matches); });
}
engine::Status TableFile::ReadRecord(int64_t record, std::vector<engine::Value>* values) {
  return engine::Guarded("cannot read a record of table file", impl_->path(),
                         [&] { return impl_->history_.Read(record, values); });
}
engine::Status TableFile::UpdateRecord(int64_t record, const std::vector<bool>* set,
                                       const std::vector<engine::Value>& values) {
  return engine::Guarded("cannot change a record of table file", impl_->path(),
                         [&] { return impl_->history_.Update(record, set, values); });
}
engine::Status TableFile::UpdateCounts(int64_t* changed, int64_t* unchanged) {
  return engine::Guarded("cannot change a record of table file", impl_->path(),
                         [&] { return impl_->history_.Counts(changed, unchanged); });
}
engine::Status TableFile::UndoLastImport(bool* replace, std::string* done) {
  assert(replace != nullptr && done != nullptr);
  *replace = false;
  return engine::Guarded(
      "cannot undo the import in table file", impl_->path(), [&]() -> engine::Status {
        std::vector<engine::ImportEntry> entries;
        if (engine::Status s = impl_->history_.Entries(&entries); !s.ok()) return s;
        for (const engine::ImportEntry& entry : entries) {
          if (entry.undone) continue;
          if (entry.start.mode == "replace") {
            *replace = true;
            return engine::Status::Ok();
          }
          return impl_->history_.Undo(entry, done);
        }
        return engine::Status::Error(
            engine::StatusCode::kNotFound,
            "no import into " + impl_->path() + " is left to undo in its history");
      });
}

engine::Status TableFile::Open(const std::string& tablePath, std::unique_ptr<TableFile>* table) {
  assert(table != nullptr);
  auto impl = std::make_unique<Impl>(tablePath);
  if (engine::Status s =
          engine::Guarded("cannot open table file", tablePath, [&] { return impl->OpenFiles(); });
      !s.ok()) {
    impl->Close();
    return s;
  }
  table->reset(new TableFile(std::move(impl)));
  return engine::Status::Ok();
}

engine::Status TableFile::Create(const std::string& tablePath, const engine::TableSchema& schema) {
  return CreateTableFiles(tablePath, IndexPathFor(tablePath), schema);
}

engine::Status TableFile::Settle(const std::string& tablePath) {
  return SettleTableFiles(tablePath, IndexPathFor(tablePath));
}

}  // namespace quorvane::tablefiles
