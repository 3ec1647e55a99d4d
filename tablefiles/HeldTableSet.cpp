#include "tablefiles/HeldTableSet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileServices.h"
#include "platform/FileSync.h"
#include "tablefiles/EngineFileState.h"

namespace quorvane {

namespace {

engine::Status Stop(const std::string& text) {
  return engine::Status::Error(engine::StatusCode::kIoError, text);
}

// True when the entry stands and may not be written: no write permission bit at all (which even
// the superuser's programs respect here), or none for this user, or a read-only file system.
bool IsReadOnly(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

// The folder that holds path ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

HeldTableSet::HeldTableSet(const TableFileSet& files) : files_(files) {}

engine::Status HeldTableSet::Take() {
  const engine::Status locked = tablefiles::TableSetLock::Exclusive(files_.table, &lock_);
  if (locked.code() == engine::StatusCode::kInUse) {
    return Stop(files_.table + " is in use (a program holds it open)");
  }
  if (!locked.ok()) return Stop(locked.text());
  // An exchange stopped half-way is put right before any litter goes: its temporary file may
  // hold the only copy of a table.
  for (const std::string* file :
       {&files_.table, &files_.index, &files_.tableBackup, &files_.indexBackup}) {
    for (std::string& note : RecoverStoppedExchanges(*file)) {
      notes_.push_back(std::move(note));
      changed_ = true;
    }
  }
  for (const std::string* file :
       {&files_.table, &files_.index, &files_.tableBackup, &files_.indexBackup}) {
    for (const std::string& removed : RemoveStaleTemporaries(*file)) {
      notes_.push_back("removed " + removed + ", left by a program that was stopped");
    }
  }
  return engine::Status();
}

engine::Status HeldTableSet::CheckNotHeldOpen(const std::string& path) {
  // Another program's test of this same kind (a reset or restore checking before it waits for
  // the set's lock) is waited out, so that a reset that has begun to move files is not stopped,
  // and its old backups not lost, by such a test at the same instant.
  const engine::Status status = tablefiles::CheckNotHeldOpen(path);
  if (status.ok()) return status;
  if (status.code() == engine::StatusCode::kInUse) {
    return Stop(path + " is in use (a program holds it open)");
  }
  return Stop("cannot tell whether " + path + " is in use (" + status.text() + ")");
}

engine::Status HeldTableSet::CheckWritable(const std::string& path, const std::string& action) {
  if (IsReadOnly(path)) return Stop("cannot " + action + " " + path + ": it is read-only");
  // Companions that hold nothing are removed whatever their permissions (DeleteWithCompanions).
  if (tablefiles::CompanionsHoldNothing(path)) return engine::Status();
  for (tablefiles::Companion companion : tablefiles::kCompanions) {
    const std::string beside = tablefiles::CompanionPath(path, companion);
    if (IsReadOnly(beside)) {
      return Stop("cannot " + action + " " + path + ": " + beside + " is read-only");
    }
  }
  return engine::Status();
}

engine::Status HeldTableSet::CheckNoSharedFiles(const TableFileSet& f) {
  const std::string* const files[] = {&f.table,       &f.index,         &f.tableBackup,
                                      &f.indexBackup, &f.tableTemplate, &f.indexTemplate};
  struct stat seen[6];
  bool present[6];
  for (int i = 0; i < 6; ++i) {
    present[i] = ::stat(files[i]->c_str(), &seen[i]) == 0 && S_ISREG(seen[i].st_mode);
  }
  // Only the table and the index are written; a pair of two other files does no harm.
  for (int i = 0; i < 2; ++i) {
    for (int j = i + 1; j < 6; ++j) {
      if (!present[i] || !present[j]) continue;
      if (files[i] == &f.index && files[j] == &f.indexBackup) continue;
      if (seen[i].st_dev != seen[j].st_dev || seen[i].st_ino != seen[j].st_ino) continue;
      return Stop(*files[i] + " and " + *files[j] +
                  " are one file under two names (a hard link), so writing one would change the "
                  "other; give each a copy of its own");
    }
  }
  return engine::Status();
}

engine::Status HeldTableSet::CheckFolderWritable(const std::string& path) {
  const std::string folder = FolderOf(path);
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return engine::Status();
  const int error = errno;
  if (error == EACCES || error == EROFS || error == EPERM) {
    return Stop("cannot change " + path + ": the folder " + folder + " that holds it is read-only");
  }
  return Stop("cannot change " + path + ": the folder " + folder +
              " that holds it cannot be written (" + std::strerror(error) + ")");
}

tablefiles::TableIdentity HeldTableSet::IdentityOf(const std::string& path) const {
  tablefiles::TableIdentity identity;
  if (!FileExists(path)) return identity;
  // Reading through the engine would replay or remove what stands beside the file; such a file
  // is left to the settling and the checks that follow.
  if (!tablefiles::IsSettled(path)) return identity;
  if (!tablefiles::ReadFileIdentity(path, &identity).ok()) identity = tablefiles::TableIdentity();
  return identity;
}

engine::Status HeldTableSet::Rename(const std::string& from, const std::string& to) {
  const FileResult renamed = RenameFile(from, to);
  if (renamed.done) changed_ = true;
  if (!renamed.ok()) return Stop(renamed.text);
  changed_ = true;
  return engine::Status();
}

engine::Status HeldTableSet::Delete(const std::string& path) {
  const FileResult deleted = DeleteFile(path);
  if (deleted.done) changed_ = true;
  if (!deleted.ok()) return Stop(deleted.text);
  changed_ = true;
  return engine::Status();
}

engine::Status HeldTableSet::DeleteWithCompanions(const std::string& path) {
  if (FileExists(path)) {
    if (engine::Status deleted = Delete(path); !deleted.ok()) return deleted;
  }
  return DeleteCompanions(path);
}

engine::Status HeldTableSet::DeleteCompanions(const std::string& path) {
  // Companions that hold nothing go even when read-only (a read-only file's reader makes them
  // so): their permissions guard nothing.
  const bool empty = tablefiles::CompanionsHoldNothing(path);
  for (tablefiles::Companion companion : tablefiles::kCompanions) {
    const std::string beside = tablefiles::CompanionPath(path, companion);
    if (!FileExists(beside)) continue;
    if (!empty || !IsReadOnly(beside)) {
      if (engine::Status deleted = Delete(beside); !deleted.ok()) return deleted;
      continue;
    }
    if (::unlink(beside.c_str()) != 0) {
      return Stop("cannot delete " + beside + ": " + std::strerror(errno));
    }
    changed_ = true;
    if (const int error = SyncFolderOf(beside); error != 0) {
      return Stop("cannot delete " + beside + ": it was done, but syncing its folder failed (" +
                  std::strerror(error) + "), so it may not be on the disk");
    }
  }
  return engine::Status();
}

engine::Status HeldTableSet::Repair() {
  const TableFileSet& f = files_;
  // An empty file under the table's or the index's name holds nothing: a SQLite program (the
  // sqlite3 shell) makes one when it opens the name while a stopped reset had left it free.
  for (const std::string* file : {&f.table, &f.index}) {
    struct stat info;
    if (::lstat(file->c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) continue;
    if (engine::Status held = CheckNotHeldOpen(*file); !held.ok()) return held;
    if (engine::Status beside = CheckNoCompanion(*file); !beside.ok()) return beside;
    if (engine::Status deleted = Delete(*file); !deleted.ok()) return deleted;
    notes_.push_back("removed the empty file " + *file + ", which held nothing");
  }
  const bool table = FileExists(f.table);
  const bool index = FileExists(f.index);
  const bool tableBackup = FileExists(f.tableBackup);
  const bool indexBackup = FileExists(f.indexBackup);

  if (table && index && tableBackup && indexBackup) {
    const tablefiles::TableIdentity t = IdentityOf(f.table);
    const tablefiles::TableIdentity i = IdentityOf(f.index);
    const tablefiles::TableIdentity xt = IdentityOf(f.tableBackup);
    const tablefiles::TableIdentity xi = IdentityOf(f.indexBackup);
    if (!t.SamePair(i) && t.SamePair(xi) && xt.SamePair(i)) {
      for (const std::string* file : {&f.index, &f.indexBackup}) {
        if (engine::Status held = CheckNotHeldOpen(*file); !held.ok()) return held;
        if (engine::Status beside = CheckNoCompanion(*file); !beside.ok()) return beside;
      }
      const FileResult exchanged = ExchangeFiles(f.index, f.indexBackup);
      if (exchanged.done) changed_ = true;
      if (!exchanged.ok()) return Stop(exchanged.text);
      changed_ = true;
      finishedRestore_ = true;
      notes_.push_back("a restore had been stopped between exchanging " + f.table + " and " +
                       f.index + "; it is finished now (" + f.table + " and " + f.index +
                       " hold the backup, " + f.tableBackup + " and " + f.indexBackup +
                       " the table that was replaced)");
    }
    return engine::Status();
  }
  if (table || !tableBackup || !index) return engine::Status();
  if (engine::Status held = CheckNotHeldOpen(f.index); !held.ok()) return held;
  if (!indexBackup) {
    if (engine::Status beside = CheckNoCompanion(f.index); !beside.ok()) return beside;
    if (engine::Status beside = CheckNoCompanion(f.indexBackup); !beside.ok()) return beside;
    if (engine::Status moved = Rename(f.index, f.indexBackup); !moved.ok()) return moved;
    notes_.push_back(f.table + " is missing and " + f.tableBackup +
                     " has no index beside it (a replace was stopped between moving them); " +
                     f.index + " is now moved to " + f.indexBackup);
    return engine::Status();
  }
  // The backups are whole: what stands under the index name has no table.
  if (engine::Status deleted = DeleteWithCompanions(f.index); !deleted.ok()) return deleted;
  notes_.push_back(f.table + " is missing and the backups " + f.tableBackup + " and " +
                   f.indexBackup + " are whole; the index " + f.index +
                   " without its table was removed");
  return engine::Status();
}

engine::Status HeldTableSet::Settle(const std::string& tablePath) {
  if (!FileExists(tablePath)) return engine::Status();
  const engine::Status status = tablefiles::SettleTable(tablePath);
  if (status.code() == engine::StatusCode::kInUse) {
    return Stop(tablePath + " is in use (" + status.text() + ")");
  }
  // A file that is not a table of ours has nothing to settle; CheckNoCompanion says whether
  // anything stands beside it.
  settleFailure_ = status.ok() ? "" : status.text();
  return engine::Status();
}

engine::Status HeldTableSet::CheckNoCompanion(const std::string& path) const {
  const std::string companion = tablefiles::CompanionBeside(path);
  if (companion.empty()) return engine::Status();
  std::string text = "the engine's journal " + companion + " has not been settled into " + path;
  if (!settleFailure_.empty()) text += " (" + settleFailure_ + ")";
  return Stop(text);
}

engine::Status HeldTableSet::LockOut(const std::string& path) {
  if (!FileExists(path) || lockedOut_.count(path) != 0) return engine::Status();
  std::unique_ptr<tablefiles::SqliteLockout> lockout;
  const engine::Status status = tablefiles::SqliteLockout::Take(path, &lockout);
  if (!status.ok()) return Stop(status.text());
  lockouts_.push_back(std::move(lockout));
  lockedOut_.insert(path);
  return engine::Status();
}

std::shared_ptr<tablefiles::TableSetLock> HeldTableSet::Release() {
  lockouts_.clear();
  lockedOut_.clear();
  return std::move(lock_);
}

}  // namespace quorvane
