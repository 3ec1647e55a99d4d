// Replace mode's reset of one table's files (T the table, I its index, XT and XI the backups,
// T' and I' the fresh copies), in this order, all under the set's lock (HeldTableSet.h):
//  1. checks that change nothing: both blank templates are files the engine can open, T and I
//     are not held open by any program and no folder stands under their names;
//  2. a set that a killed reset or restore left half-moved is made whole (said in the notes);
//  3. T and I are settled (no journal or log of the engine beside them), and SQLite's own locks
//     are taken on them, so that SQLite programs that take no flock keep off until the end;
//  4. T' and I' are copied from the templates beside T and I under temporary names, and given a
//     new generation; T' is marked unfinished; SQLite's locks are taken on them too, so that no
//     SQLite program opens them in the moment between their arrival and the import's open;
//  5. then one of:
//     - T is finished: the old backups are deleted (XT, then XI), I is given XI as a second name
//       (a hard link), T is renamed to XT, and only then I gives up its own name;
//     - T is unfinished (a replace-mode import that did not complete filled it): T and I are
//       deleted, and the backups, which hold the last whole table, stay;
//     - there is no T: the backups stay; an index alone moves to XI when there is no XT;
//  6. I' is renamed to I, then T' to T (renames that never replace), each once no journal or
//     log of the engine stands under its new name.
// A kill between any two steps leaves the set as it was, or the backups whole beside a table
// that is missing or unfinished (which the next reset discards) and no index without its table
// that the next reset or restore does not repair. A failure in steps 4 to 6 removes the fresh
// copies and moves back what it moved.
#include "tablefiles/TableFilesReset.h"

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/TableFileSet.h"
#include "platform/FileServices.h"
#include "tablefiles/CompanionFiles.h"
#include "tablefiles/EngineFileState.h"
#include "tablefiles/EnginePath.h"
#include "tablefiles/HeldTableSet.h"
#include "tablefiles/TableIdentity.h"

namespace quorvane {

namespace {

constexpr const char* kNothingChanged = "; no file was changed";
constexpr const char* kAsTheyWere = "; the table and its index are as they were";
constexpr const char* kPutBack =
    "; every file was put back, so the table and its index are as they were";

engine::Status Stop(const std::string& text) {
  return engine::Status::Error(engine::StatusCode::kIoError, text);
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// True when both names stand for one file.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Every step returns the failure that stops the reset; its text says what stands in the way and,
// once the reset has changed a file, how the files were left.
class Reset {
 public:
  explicit Reset(const TableFileSet& files) : files_(files) {}

  // The checks of step 1, which change nothing.
  engine::Status CheckFirst() const {
    for (const std::string* blank : {&files_.tableTemplate, &files_.indexTemplate}) {
      if (engine::Status checked = CheckTemplate(*blank); !checked.ok()) return checked;
    }
    for (const std::string* file : {&files_.table, &files_.index}) {
      if (engine::Status held = HeldTableSet::CheckNotHeldOpen(*file); !held.ok()) {
        return Stop(held.text() + kNothingChanged);
      }
      if (IsFolder(*file))
        return Stop("a folder named " + *file + " is in the way" + kNothingChanged);
    }
    // Every file the reset moves, and the folder it makes the fresh copies in, must be writable;
    // the backups it deletes are checked once it is known whether it deletes them.
    const engine::Status checks[] = {HeldTableSet::CheckNoSharedFiles(files_),
                                     HeldTableSet::CheckFolderWritable(files_.table),
                                     HeldTableSet::CheckWritable(files_.table, "move"),
                                     HeldTableSet::CheckWritable(files_.index, "move")};
    for (const engine::Status& checked : checks) {
      if (!checked.ok()) return Stop(checked.text() + kNothingChanged);
    }
    return engine::Status();
  }

  // For the check before an import only: the old backups that the reset would delete (those of a
  // finished table, as far as it can be told without settling it) must be writable.
  engine::Status CheckBackupsWritable() const {
    tablefiles::TableIdentity identity;
    if (!FileExists(files_.table) || !tablefiles::IsSettled(files_.table) ||
        !tablefiles::ReadFileIdentity(files_.table, &identity).ok() || identity.unfinished) {
      return engine::Status();
    }
    for (const std::string* backup : {&files_.tableBackup, &files_.indexBackup}) {
      if (engine::Status writable = HeldTableSet::CheckWritable(*backup, "delete");
          !writable.ok()) {
        return Stop(writable.text() + kNothingChanged);
      }
    }
    return engine::Status();
  }

  engine::Status Run(engine::ReplaceOutcome& outcome) {
    // A table held open elsewhere is refused at once, not after waiting for the lock.
    if (engine::Status checked = CheckFirst(); !checked.ok()) return checked;
    HeldTableSet set(files_);
    if (engine::Status taken = set.Take(); !taken.ok()) return Stop(taken.text() + kNothingChanged);
    if (engine::Status stopped = Steps(set, outcome); !stopped.ok()) {
      return refused_ ? stopped : StopAndUndo(stopped.text(), set);
    }
    outcome.notes = set.notes();
    outcome.hold = set.Release();
    return engine::Status();
  }

 private:
  // A refusal whose text says already how the files were left: Run passes it on as it is.
  engine::Status Refuse(const std::string& text) {
    refused_ = true;
    return Stop(text);
  }

  // Steps 1 to 6 on the held set. A failed step's text says what stands in the way, and Run
  // undoes what was done; after a refusal (Refuse) it says how the files were left too.
  engine::Status Steps(HeldTableSet& set, engine::ReplaceOutcome& outcome) {
    if (engine::Status checked = CheckFirst(); !checked.ok()) return Refuse(checked.text());
    if (engine::Status settled = set.Settle(files_.table); !settled.ok()) return settled;
    if (engine::Status repaired = set.Repair(); !repaired.ok()) return repaired;
    for (const std::string* file : {&files_.table, &files_.index}) {
      if (engine::Status beside = set.CheckNoCompanion(*file); !beside.ok()) return beside;
    }
    const tablefiles::TableIdentity table = set.IdentityOf(files_.table);
    const bool present = FileExists(files_.table);
    const bool unfinished = present && table.present && table.unfinished;
    if (present && !unfinished && !FileExists(files_.index) &&
        (FileExists(files_.tableBackup) || FileExists(files_.indexBackup))) {
      // Moving the table would delete the backups while its index is missing.
      return Refuse(files_.index + " is missing beside " + files_.table + ", and the backups " +
                    files_.tableBackup + " and " + files_.indexBackup +
                    " are kept; put the index back or restore the backups first" + Unchanged(set));
    }
    tablefiles::TableIdentity readable;
    if (present && !unfinished && !table.present && FileExists(files_.tableBackup) &&
        !tablefiles::ReadFileIdentity(files_.table, &readable).ok()) {
      return Refuse(files_.table + " cannot be read as a table, and the backup " +
                    files_.tableBackup + " is kept; restore it or move " + files_.table +
                    " away first" + Unchanged(set));
    }
    if (present && !unfinished) {
      for (const std::string* backup : {&files_.tableBackup, &files_.indexBackup}) {
        if (engine::Status writable = HeldTableSet::CheckWritable(*backup, "delete");
            !writable.ok()) {
          return writable;
        }
      }
      // The old backups are kept from SQLite programs like the table until they are deleted:
      // one writing a backup makes the reset wait a moment, and then stop.
      if (engine::Status locked = set.LockOut(files_.tableBackup); !locked.ok()) return locked;
      // (A killed reset can leave the index backup as a second name of the index, which is
      // locked out below: a second lock on the same file would wait for the first.)
      if (!SameFile(files_.index, files_.indexBackup)) {
        if (engine::Status locked = set.LockOut(files_.indexBackup); !locked.ok()) return locked;
      }
    } else if (!present && FileExists(files_.index) && !FileExists(files_.tableBackup)) {
      if (engine::Status writable = HeldTableSet::CheckWritable(files_.indexBackup, "delete");
          !writable.ok()) {
        return writable;
      }
    }
    for (const std::string* file : {&files_.table, &files_.index}) {
      if (engine::Status locked = set.LockOut(*file); !locked.ok()) return locked;
    }
    FileStep(ResetStep::kChecked);

    if (engine::Status copied = MakeFreshCopies(); !copied.ok()) return copied;
    for (const std::string* fresh : {&freshTable_, &freshIndex_}) {
      if (engine::Status locked = set.LockOut(*fresh); !locked.ok()) return locked;
    }
    FileStep(ResetStep::kCopied);
    if (unfinished) {
      if (engine::Status discarded = DiscardUnfinished(set); !discarded.ok()) return discarded;
    } else if (present) {
      if (engine::Status moved = MoveToBackups(set); !moved.ok()) return moved;
      outcome.keptTableAsBackup = true;
    } else if (FileExists(files_.index) && !FileExists(files_.tableBackup)) {
      if (engine::Status cleared = ClearBackup(files_.indexBackup, set); !cleared.ok()) {
        return cleared;
      }
      if (engine::Status moved = Move(files_.index, files_.indexBackup, set); !moved.ok()) {
        return moved;
      }
    }
    if (engine::Status placed = Place(freshIndex_, files_.index, set); !placed.ok()) return placed;
    FileStep(ResetStep::kPlacedIndex);
    if (engine::Status placed = Place(freshTable_, files_.table, set); !placed.ok()) return placed;
    FileStep(ResetStep::kPlacedTable);
    return engine::Status();
  }

  static std::string Unchanged(const HeldTableSet& set) {
    return set.changed() ? "" : kNothingChanged;
  }

  // A template must be a plain file that the engine can open: anything else is refused here,
  // before any file is touched.
  static engine::Status CheckTemplate(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
      return Stop("the blank template " + path + " is missing" + kNothingChanged);
    }
    if (S_ISDIR(info.st_mode)) {
      return Stop("the blank template " + path + " is a folder, not a file" + kNothingChanged);
    }
    if (!S_ISREG(info.st_mode)) {
      return Stop("the blank template " + path + " is not a file" + kNothingChanged);
    }
    if (const engine::Status opens = tablefiles::CheckEngineCanOpen(path); !opens.ok()) {
      return Stop(opens.text() + kNothingChanged);
    }
    return engine::Status();
  }

  // Step 4: the copies, under temporary names that the next reset removes should this process
  // die before they are in place.
  engine::Status MakeFreshCopies() {
    const std::pair<const std::string*, std::string*> copies[] = {
        {&files_.tableTemplate, &freshTable_}, {&files_.indexTemplate, &freshIndex_}};
    for (const auto& [blank, fresh] : copies) {
      const std::string& target = fresh == &freshTable_ ? files_.table : files_.index;
      const FileResult copied = CopyToTemporary(*blank, target, fresh);
      if (!copied.ok()) return Stop(copied.text);
    }
    if (const engine::Status stamped = tablefiles::StampFreshCopies(freshTable_, freshIndex_, true);
        !stamped.ok()) {
      return Stop("cannot prepare the fresh table: " + stamped.text());
    }
    return engine::Status();
  }

  engine::Status ClearBackup(const std::string& backup, HeldTableSet& set) {
    if (IsFolder(backup)) return Stop("a folder named " + backup + " is in the way");
    if (engine::Status deleted = set.DeleteWithCompanions(backup); !deleted.ok()) {
      if (!FileExists(backup)) deletedBackups_.push_back(backup);
      return deleted;
    }
    deletedBackups_.push_back(backup);
    return engine::Status();
  }

  // A step that fails once it is done (only syncing the folder failed) counts as done, so that
  // the undo puts its files back too.
  engine::Status Move(const std::string& from, const std::string& to, HeldTableSet& set) {
    if (engine::Status renamed = set.Rename(from, to); !renamed.ok()) {
      if (!FileExists(from) && FileExists(to)) moved_.push_back({from, to});
      return renamed;
    }
    moved_.push_back({from, to});
    return engine::Status();
  }

  // Step 5 for a finished table: both backup names must be free before anything moves.
  engine::Status MoveToBackups(HeldTableSet& set) {
    const std::pair<const std::string*, const std::string*> backups[] = {
        {&files_.table, &files_.tableBackup}, {&files_.index, &files_.indexBackup}};
    for (const auto& [file, backup] : backups) {
      if (engine::Status cleared = ClearBackup(*backup, set); !cleared.ok()) {
        return Stop("cannot move " + *file + " to its backup " + *backup + ": " + cleared.text());
      }
      FileStep(file == &files_.table ? ResetStep::kDeletedTableBackup
                                     : ResetStep::kDeletedIndexBackup);
    }
    // The index gets its backup name first, as a second name of the same file, and gives up its
    // own only once the table has moved: a kill in between leaves a whole table or a whole
    // backup, each with its index beside it.
    const bool index = FileExists(files_.index);
    if (index) {
      const FileResult linked = LinkFile(files_.index, files_.indexBackup);
      if (linked.done) set.MarkChanged();
      linkedIndex_ = linked.done;
      if (!linked.ok()) return Stop(linked.text);
      set.MarkChanged();
      linkedIndex_ = true;
    }
    if (engine::Status moved = Move(files_.table, files_.tableBackup, set); !moved.ok()) {
      return moved;
    }
    FileStep(ResetStep::kMovedTable);
    if (index) {
      const engine::Status deleted = set.Delete(files_.index);
      if (deleted.ok() || !FileExists(files_.index)) {
        linkedIndex_ = false;
        moved_.push_back({files_.index, files_.indexBackup});
      }
      if (!deleted.ok()) return deleted;
    }
    FileStep(ResetStep::kMovedIndex);
    return engine::Status();
  }

  // Step 5 for an unfinished table: the backups hold the last whole table and stay.
  engine::Status DiscardUnfinished(HeldTableSet& set) {
    if (engine::Status deleted = set.Delete(files_.table); !deleted.ok()) {
      discarded_ = !FileExists(files_.table);
      return deleted;
    }
    discarded_ = true;
    FileStep(ResetStep::kDiscardedTable);
    if (FileExists(files_.index)) {
      if (engine::Status deleted = set.Delete(files_.index); !deleted.ok()) return deleted;
    }
    FileStep(ResetStep::kDiscardedIndex);
    return engine::Status();
  }

  // An empty file under the target's name holds nothing: a SQLite program (the sqlite3 shell)
  // that opened the name while it was free makes one. It gives way to the fresh copy.
  engine::Status Place(std::string& fresh, const std::string& target, HeldTableSet& set) {
    if (engine::Status beside = set.CheckNoCompanion(target); !beside.ok()) return beside;
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
      if (engine::Status deleted = set.Delete(target); !deleted.ok()) return deleted;
    }
    if (engine::Status renamed = set.Rename(fresh, target); !renamed.ok()) {
      if (!FileExists(fresh)) fresh.clear();
      return renamed;
    }
    fresh.clear();
    return engine::Status();
  }

  // Removes the fresh copies and moves the backups back, then stops with text and how the files
  // were left.
  engine::Status StopAndUndo(const std::string& text, const HeldTableSet& set) {
    // A fresh copy whose stamping failed may have the engine's log beside it.
    for (std::string* fresh : {&freshTable_, &freshIndex_}) {
      if (!fresh->empty()) tablefiles::RemoveWithJournals(*fresh);
    }
    if (!set.changed()) return Stop(text + kNothingChanged);
    if (moved_.empty() && !discarded_ && !linkedIndex_) {
      return Stop(text + kAsTheyWere + Deleted());
    }
    std::string failure;
    std::string stranded;  // where the contents are of the files that could not go back
    // What was placed already leaves first, so the moved files can have their names back.
    if (!moved_.empty() && freshTable_.empty() && FileExists(files_.table)) {
      failure = DeleteFile(files_.table).text;
    }
    if (failure.empty() && !moved_.empty() && freshIndex_.empty() && FileExists(files_.index)) {
      failure = DeleteFile(files_.index).text;
    }
    if (failure.empty() && linkedIndex_) failure = DeleteFile(files_.indexBackup).text;
    for (auto move = moved_.rbegin(); move != moved_.rend(); ++move) {
      if (failure.empty()) {
        const FileResult back = RenameFile(move->to, move->from);
        if (back.ok()) continue;
        failure = back.text;
      }
      stranded += (stranded.empty() ? "" : ", ") + move->from + " is now " + move->to;
    }
    if (discarded_) {
      return Stop(text + "; the unfinished table was removed, and the backups " +
                  files_.tableBackup + " and " + files_.indexBackup + " hold the last whole table");
    }
    if (failure.empty()) return Stop(text + kPutBack + Deleted());
    return Stop(text + "; putting the files back failed too (" + failure +
                "); nothing is lost: the " + "previous " + stranded);
  }

  // What StopAndUndo says of the old backups that were deleted before the stop ("" for none): a
  // deleted backup does not come back.
  std::string Deleted() const {
    std::string names;
    for (const std::string& backup : deletedBackups_) {
      names += (names.empty() ? "" : " and ") + backup;
    }
    if (names.empty()) return names;
    return ", but the old backup" + std::string(deletedBackups_.size() > 1 ? "s " : " ") + names +
           (deletedBackups_.size() > 1 ? " were" : " was") + " deleted";
  }

  struct Moved {
    std::string from;
    std::string to;
  };

  const TableFileSet files_;
  std::string freshTable_;
  std::string freshIndex_;
  std::vector<Moved> moved_;
  bool discarded_ = false;
  std::vector<std::string> deletedBackups_;
  bool linkedIndex_ = false;  // the index's backup name is given and the index has its own still
  bool refused_ = false;      // the reset stopped by Refuse
};

}  // namespace

engine::Status ResetTableFileSet(const TableFileSet& files, engine::ReplaceOutcome* outcome) {
  *outcome = engine::ReplaceOutcome();
  return Reset(files).Run(*outcome);
}

engine::Status CheckTableFileSetReset(const TableFileSet& files) {
  const Reset reset(files);
  if (engine::Status checked = reset.CheckFirst(); !checked.ok()) return checked;
  return reset.CheckBackupsWritable();
}

}  // namespace quorvane
