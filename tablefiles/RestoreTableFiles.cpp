#include "tablefiles/RestoreTableFiles.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/FileServices.h"
#include "tablefiles/EngineFileState.h"
#include "tablefiles/HeldTableSet.h"
#include "tablefiles/SchemaReader.h"

namespace quorvane {

namespace {

constexpr const char* kNothing = "; nothing was restored";

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Joined(const std::vector<std::string>& notes) {
  std::string text;
  for (const std::string& note : notes) text += note + "\n";
  return text;
}

bool SameFields(const engine::TableSchema& a, const engine::TableSchema& b) {
  if (a.fields.size() != b.fields.size()) return false;
  for (size_t i = 0; i < a.fields.size(); ++i) {
    const engine::FieldDef& x = a.fields[i];
    const engine::FieldDef& y = b.fields[i];
    if (x.name != y.name || x.type != y.type || x.length != y.length || x.decimals != y.decimals) {
      return false;
    }
  }
  return true;
}

engine::Status Stop(const std::string& text) {
  return engine::Status::Error(engine::StatusCode::kIoError, text);
}

// The backup must be a table of the table's own layout: restoring another (a product table's
// backup beside the customer table) would give the table's users records of other fields.
engine::Status CheckSameLayout(const TableFileSet& f) {
  engine::TableSchema table;
  engine::TableSchema backup;
  const engine::Status readTable = tablefiles::ReadTableSchema(f.table, &table);
  const engine::Status readBackup = tablefiles::ReadTableSchema(f.tableBackup, &backup);
  if (!readBackup.ok()) {
    return Stop("the backup " + f.tableBackup + " cannot be read as a table (" + readBackup.text() +
                ")");
  }
  if (readTable.ok() && !SameFields(table, backup)) {
    return Stop("the backup " + f.tableBackup + " holds other fields than " + f.table +
                " (a table of another layout)");
  }
  return engine::Status();
}

// Restores the held set; *done says what was done. A failure's text says what stood in the way.
engine::Status Restore(HeldTableSet& set, std::string* done) {
  const TableFileSet& f = set.files();
  for (const std::string* file : {&f.table, &f.index, &f.tableBackup, &f.indexBackup}) {
    if (IsFolder(*file)) return Stop(*file + " is a folder, not a file");
    if (engine::Status held = HeldTableSet::CheckNotHeldOpen(*file); !held.ok()) return held;
    if (engine::Status writable = HeldTableSet::CheckWritable(*file, "move"); !writable.ok()) {
      return writable;
    }
  }
  if (engine::Status folder = HeldTableSet::CheckFolderWritable(f.table); !folder.ok()) {
    return folder;
  }
  if (engine::Status shared = HeldTableSet::CheckNoSharedFiles(f); !shared.ok()) return shared;
  // Afterwards every committed record is in the table and index files themselves. The backups
  // were settled when they were moved; anything beside them now is refused below.
  if (engine::Status settled = set.Settle(f.table); !settled.ok()) return settled;
  // A restore killed while it read the backups left their log and its index beside them,
  // empty; those are settled here, so that they do not stop this restore and every one after
  // it. A log with anything in it is another program's, and is refused below.
  std::vector<std::string> leftBeside;
  for (const std::string* backup : {&f.tableBackup, &f.indexBackup}) {
    for (tablefiles::Companion companion : tablefiles::kCompanions) {
      const std::string beside = tablefiles::CompanionPath(*backup, companion);
      if (FileExists(beside)) leftBeside.push_back(beside);
    }
  }
  if (!leftBeside.empty() && tablefiles::CompanionsHoldNothing(f.tableBackup) &&
      tablefiles::CompanionsHoldNothing(f.indexBackup)) {
    // Once no SQLite program has the backups open (it would wait, then stop this restore), what
    // holds nothing is removed, whatever its permissions.
    for (const std::string* backup : {&f.tableBackup, &f.indexBackup}) {
      if (engine::Status locked = set.LockOut(*backup); !locked.ok()) return locked;
    }
    for (const std::string* backup : {&f.tableBackup, &f.indexBackup}) {
      if (engine::Status deleted = set.DeleteCompanions(*backup); !deleted.ok()) return deleted;
    }
    for (const std::string& companion : leftBeside) {
      set.AddNote("removed " + companion +
                  ", which a program that was stopped left holding "
                  "nothing");
    }
  }
  if (engine::Status repaired = set.Repair(); !repaired.ok()) return repaired;
  if (set.finishedRestore()) {
    *done = Joined(set.notes());
    return engine::Status();
  }

  if (!FileExists(f.table) && !FileExists(f.index) && FileExists(f.tableBackup) &&
      FileExists(f.indexBackup)) {
    // A replace stopped after keeping the table as the backup: the backup comes back.
    for (const std::string* file : {&f.table, &f.index, &f.tableBackup, &f.indexBackup}) {
      if (engine::Status beside = set.CheckNoCompanion(*file); !beside.ok()) return beside;
      if (engine::Status locked = set.LockOut(*file); !locked.ok()) return locked;
    }
    FileStep(RestoreStep::kChecked);
    if (engine::Status moved = set.Rename(f.indexBackup, f.index); !moved.ok()) return moved;
    FileStep(RestoreStep::kBroughtBackTable);
    if (engine::Status moved = set.Rename(f.tableBackup, f.table); !moved.ok()) return moved;
    *done = Joined(set.notes()) + "restored " + f.table + " and " + f.index + " from " +
            f.tableBackup + " and " + f.indexBackup + " (there was no table); no backup is left\n";
    return engine::Status();
  }

  for (const std::string* file : {&f.table, &f.index, &f.tableBackup, &f.indexBackup}) {
    if (FileExists(*file)) continue;
    const bool backup = file == &f.tableBackup || file == &f.indexBackup;
    return Stop((backup ? "no backup to restore from: " : "") + *file + " is missing" +
                (backup
                     ? " (a replace import makes " + f.tableBackup + " and " + f.indexBackup + ")"
                     : ", so restoring would leave a table without its index"));
  }
  for (const std::string* file : {&f.table, &f.index, &f.tableBackup, &f.indexBackup}) {
    if (engine::Status beside = set.CheckNoCompanion(*file); !beside.ok()) return beside;
  }
  if (engine::Status layout = CheckSameLayout(f); !layout.ok()) return layout;
  for (const std::string* file : {&f.table, &f.index, &f.tableBackup, &f.indexBackup}) {
    if (engine::Status locked = set.LockOut(*file); !locked.ok()) return locked;
  }
  FileStep(RestoreStep::kChecked);
  const std::string unfinished = f.table + " now holds the backup and " + f.index +
                                 " still the index of the replaced table; restore again to finish";
  if (const FileResult first = ExchangeFiles(f.table, f.tableBackup); !first.ok()) {
    if (first.done) set.MarkChanged();
    return Stop(first.text + (first.done ? "; " + unfinished : ""));
  }
  set.MarkChanged();
  FileStep(RestoreStep::kExchangedTable);
  if (const FileResult second = ExchangeFiles(f.index, f.indexBackup); !second.ok()) {
    // Exchanged but perhaps not on the disk: the set is whole as it stands.
    if (second.done) return Stop(second.text);
    if (const FileResult back = ExchangeFiles(f.table, f.tableBackup); !back.ok()) {
      return Stop(second.text + "; exchanging " + f.table + " and " + f.tableBackup +
                  " back failed too (" + back.text + "): " + unfinished);
    }
    return Stop(second.text + kNothing);
  }
  FileStep(RestoreStep::kExchangedIndex);
  *done = Joined(set.notes()) + "restored " + f.table + " and " + f.index + " from " +
          f.tableBackup + " and " + f.indexBackup +
          "; the replaced table is now the backup (restore again to undo)\n";
  return engine::Status();
}

}  // namespace

engine::Status RestoreTableFiles(const TableFileSet& files, std::string* done) {
  // A file held open elsewhere is refused at once, not after waiting for the lock.
  for (const std::string* file :
       {&files.table, &files.index, &files.tableBackup, &files.indexBackup}) {
    if (const engine::Status held = HeldTableSet::CheckNotHeldOpen(*file); !held.ok()) {
      return Stop(held.text() + kNothing);
    }
  }
  HeldTableSet set(files);
  if (const engine::Status taken = set.Take(); !taken.ok()) return Stop(taken.text() + kNothing);
  if (const engine::Status restored = Restore(set, done); !restored.ok()) {
    // Once a file has changed, the text says itself what was put back.
    return Stop(Joined(set.notes()) + restored.text() + (set.changed() ? "" : kNothing));
  }
  return engine::Status();
}

}  // namespace quorvane
