// Replace mode's reset of one table's files, in this order:
//  1. both blank templates must be files, and neither the table nor its index may be held open
//     by any program; the table is settled (no journal or log of the engine beside it), and no
//     journal or log may stand beside the table or the index;
//  2. the old backups are deleted, together with any journal or log of the engine beside them,
//     which would otherwise be taken for the new backup's;
//  3. the index is copied to its backup, the table renamed to its backup (a rename that never
//     replaces), and only then is the index removed. Two names cannot move at once; in this
//     order a process killed between any two steps leaves neither the table nor its backup
//     without its index (a backup index alone, without its table, is no backup);
//  4. the templates are copied to the index and then the table name (each copy whole or not at
//     all). The index comes first so that a process killed between the two copies leaves no
//     table without its index: the table is then absent, which the next open reports plainly
//     and the next replace fills, while the backups hold what the table held.
// Nothing is touched before every check of step 1 has passed. A failure in steps 3 or 4 removes
// the copies made and moves the backups back, so the table and index are as they were; only the
// old backups, which this reset replaces anyway, may then be gone.
#include "import/ResetTableFiles.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "db/DatabaseErrors.h"
#include "import/TableFileSet.h"
#include "platform/FileServices.h"
#include "storage/FileLock.h"
#include "storage/TableFile.h"

namespace quorvane {

namespace {

// The engine's companions of a table or index file: its rollback journal, its write-ahead log
// and the log's shared-memory index.
const char* const kCompanions[] = {"-journal", "-wal", "-shm"};
// The companions that may hold records not yet in the file itself.
const char* const kUnsettledCompanions[] = {"-journal", "-wal"};

constexpr const char* kNothingChanged = "; no file was changed";
constexpr const char* kAsTheyWere = "; the table and its index are as they were";
constexpr const char* kPutBack =
    "; every file was put back, so the table and its index are as they were";

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class Reset {
 public:
  Reset(std::string_view baseName, std::string_view tableName)
      : files_(TableFileSet::For(baseName)), tableName_(tableName) {}

  // The checks of step 1 that change nothing.
  void CheckFirst() const {
    CheckTemplate(files_.tableTemplate);
    CheckTemplate(files_.indexTemplate);
    CheckNotHeldOpen(files_.table, "table file");
    CheckNotHeldOpen(files_.index, "index file");
  }

  void Run() {
    CheckFirst();
    SettleTable();
    CheckNoUnsettledCompanion(files_.table);
    CheckNoUnsettledCompanion(files_.index);

    const std::string tableSlot = ClearBackup(files_.tableBackup);
    const std::string indexSlot = ClearBackup(files_.indexBackup);
    MoveToBackups(tableSlot, indexSlot);
    CopyTemplate(files_.indexTemplate, files_.index);
    CopyTemplate(files_.tableTemplate, files_.table);
  }

 private:
  [[noreturn]] void Stop(const std::string& text) const {
    RaiseTableError(tableName_, "Replace stopped: " + text);
  }

  // A template must be a file that can be copied: a folder, a link to nothing or anything but a
  // plain file is refused here, before any file is touched.
  void CheckTemplate(const std::string& path) const {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
      Stop("the blank template " + path + " is missing" + kNothingChanged);
    if (S_ISDIR(info.st_mode))
      Stop("the blank template " + path + " is a folder, not a file" + kNothingChanged);
    if (!S_ISREG(info.st_mode))
      Stop("the blank template " + path + " is not a file" + kNothingChanged);
  }

  // The table's own lock discipline decides: within this program it knows the tables that are
  // open without opening the file again (closing a descriptor would drop the engine's locks).
  void CheckNotHeldOpen(const std::string& path, const std::string& role) const {
    std::shared_ptr<storage::FileLock> lock;
    const storage::Status status = storage::FileLock::Exclusive(path, role, &lock);
    if (status.ok() || status.code() == storage::StatusCode::kNotFound) return;
    if (status.code() == storage::StatusCode::kInUse)
      Stop(path + " is in use (a program holds it open)" + kNothingChanged);
    Stop("cannot tell whether " + path + " is in use (" + status.text() + ")" + kNothingChanged);
  }

  // After this, the table and index files alone hold every committed record. A file that is not
  // a table of ours has nothing to settle; it is moved as it is, as long as no journal or log
  // stands beside it (checked next).
  void SettleTable() {
    if (!FileExists(files_.table)) return;
    const storage::Status status = storage::TableFile::Settle(files_.table);
    if (status.code() == storage::StatusCode::kInUse)
      Stop(files_.table + " is in use (" + status.text() + ")" + kNothingChanged);
    if (!status.ok()) settleFailure_ = status.text();
  }

  void CheckNoUnsettledCompanion(const std::string& path) const {
    for (const char* suffix : kUnsettledCompanions) {
      const std::string companion = path + suffix;
      if (!FileExists(companion)) continue;
      std::string text = "the engine's journal " + companion + " has not been settled into " + path;
      if (!settleFailure_.empty()) text += " (" + settleFailure_ + ")";
      Stop(text + kNothingChanged);
    }
  }

  // Deletes the old backup and its companions. Gives "" when its name is free for the new
  // backup, else what stands in the way.
  std::string ClearBackup(const std::string& backup) const {
    if (IsFolder(backup)) return "a folder named " + backup + " is in the way";
    if (FileExists(backup)) {
      const FileResult deleted = DeleteFile(backup);
      if (!deleted.ok()) return deleted.text;
    }
    for (const char* suffix : kCompanions) {
      const std::string companion = backup + suffix;
      if (!FileExists(companion)) continue;
      const FileResult deleted = DeleteFile(companion);
      if (!deleted.ok()) return deleted.text;
    }
    return "";
  }

  void MoveToBackup(const std::string& file, const std::string& backup, const std::string& slot) {
    if (!FileExists(file)) return;
    if (!slot.empty())
      StopAndUndo("cannot move " + file + " to its backup " + backup + ": " + slot);
    const FileResult renamed = RenameFile(file, backup);
    if (!renamed.ok()) StopAndUndo(renamed.text);
    moved_.push_back({file, backup});
  }

  // Step 3: the index's backup is made as a copy first, and the index leaves its name only once
  // the table has moved.
  void MoveToBackups(const std::string& tableSlot, const std::string& indexSlot) {
    const bool index = FileExists(files_.index);
    // Both backup names must be free before anything moves.
    if (FileExists(files_.table) && !tableSlot.empty()) {
      StopAndUndo("cannot move " + files_.table + " to its backup " + files_.tableBackup + ": " +
                  tableSlot);
    }
    if (index && !indexSlot.empty()) {
      StopAndUndo("cannot move " + files_.index + " to its backup " + files_.indexBackup + ": " +
                  indexSlot);
    }
    if (index) CopyTemplate(files_.index, files_.indexBackup);
    MoveToBackup(files_.table, files_.tableBackup, tableSlot);
    if (!index) return;
    const FileResult removed = DeleteFile(files_.index);
    if (!removed.ok()) StopAndUndo(removed.text);
    // From here on the backup is the index moved, and going back moves it back.
    copied_.pop_back();
    moved_.push_back({files_.index, files_.indexBackup});
  }

  void CopyTemplate(const std::string& blank, const std::string& target) {
    const FileResult copied = CopyFile(blank, target);
    if (!copied.ok()) StopAndUndo(copied.text);
    copied_.push_back(target);
  }

  // Removes the copies made and moves the backups back, then stops with text and how the files
  // were left.
  [[noreturn]] void StopAndUndo(const std::string& text) const {
    if (moved_.empty() && copied_.empty()) Stop(text + kAsTheyWere);
    std::string failure;
    for (auto copy = copied_.rbegin(); copy != copied_.rend() && failure.empty(); ++copy) {
      const FileResult deleted = DeleteFile(*copy);
      if (!deleted.ok()) failure = deleted.text;
    }
    std::string stranded;  // where the contents are of the files that could not go back
    for (auto move = moved_.rbegin(); move != moved_.rend(); ++move) {
      if (failure.empty()) {
        const FileResult back = RenameFile(move->to, move->from);
        if (back.ok()) continue;
        failure = back.text;
      }
      stranded += (stranded.empty() ? "" : ", ") + move->from + " is now " + move->to;
    }
    if (failure.empty()) Stop(text + kPutBack);
    Stop(text + "; putting the files back failed too (" + failure + "); nothing is lost: the " +
         "previous " + stranded);
  }

  struct Move {
    std::string from;
    std::string to;
  };

  const TableFileSet files_;
  const std::string tableName_;
  std::string settleFailure_;
  std::vector<Move> moved_;
  std::vector<std::string> copied_;
};

}  // namespace

void ResetTableFiles(std::string_view baseName, std::string_view tableName) {
  Reset(baseName, tableName).Run();
}

void CheckTableFilesReset(std::string_view baseName, std::string_view tableName) {
  Reset(baseName, tableName).CheckFirst();
}

}  // namespace quorvane
