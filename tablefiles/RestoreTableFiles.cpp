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

// The backup must be a table of the table's own layout: restoring another (a product table's
// backup beside the customer table) would give the table's users records of other fields.
void CheckSameLayout(const TableFileSet& f) {
  engine::TableSchema table;
  engine::TableSchema backup;
  const engine::Status readTable = tablefiles::ReadTableSchema(f.table, &table);
  const engine::Status readBackup = tablefiles::ReadTableSchema(f.tableBackup, &backup);
  if (!readBackup.ok()) {
    throw HeldTableSet::Stopped{"the backup " + f.tableBackup + " cannot be read as a table (" +
                                readBackup.text() + ")"};
  }
  if (readTable.ok() && !SameFields(table, backup)) {
    throw HeldTableSet::Stopped{"the backup " + f.tableBackup + " holds other fields than " +
                                f.table + " (a table of another layout)"};
  }
}

std::string Restore(HeldTableSet& set) {
  const TableFileSet& f = set.files();
  for (const std::string* file : {&f.table, &f.index, &f.tableBackup, &f.indexBackup}) {
    if (IsFolder(*file)) throw HeldTableSet::Stopped{*file + " is a folder, not a file"};
    HeldTableSet::CheckNotHeldOpen(*file);
    HeldTableSet::CheckWritable(*file, "move");
  }
  HeldTableSet::CheckFolderWritable(f.table);
  HeldTableSet::CheckNoSharedFiles(f);
  // Afterwards every committed record is in the table and index files themselves. The backups
  // were settled when they were moved; anything beside them now is refused below.
  set.Settle(f.table);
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
    set.LockOut(f.tableBackup);
    set.LockOut(f.indexBackup);
    set.DeleteCompanions(f.tableBackup);
    set.DeleteCompanions(f.indexBackup);
    for (const std::string& companion : leftBeside) {
      set.AddNote("removed " + companion +
                  ", which a program that was stopped left holding "
                  "nothing");
    }
  }
  set.Repair();
  if (set.finishedRestore()) return Joined(set.notes());

  if (!FileExists(f.table) && !FileExists(f.index) && FileExists(f.tableBackup) &&
      FileExists(f.indexBackup)) {
    // A replace stopped after keeping the table as the backup: the backup comes back.
    for (const std::string* file : {&f.table, &f.index, &f.tableBackup, &f.indexBackup}) {
      set.CheckNoCompanion(*file);
      set.LockOut(*file);
    }
    FileStep(RestoreStep::kChecked);
    set.Rename(f.indexBackup, f.index);
    FileStep(RestoreStep::kBroughtBackTable);
    set.Rename(f.tableBackup, f.table);
    return Joined(set.notes()) + "restored " + f.table + " and " + f.index + " from " +
           f.tableBackup + " and " + f.indexBackup + " (there was no table); no backup is left\n";
  }

  for (const std::string* file : {&f.table, &f.index, &f.tableBackup, &f.indexBackup}) {
    if (FileExists(*file)) continue;
    const bool backup = file == &f.tableBackup || file == &f.indexBackup;
    throw HeldTableSet::Stopped{
        (backup ? "no backup to restore from: " : "") + *file + " is missing" +
        (backup ? " (a replace import makes " + f.tableBackup + " and " + f.indexBackup + ")"
                : ", so restoring would leave a table without its index")};
  }
  for (const std::string* file : {&f.table, &f.index, &f.tableBackup, &f.indexBackup}) {
    set.CheckNoCompanion(*file);
  }
  CheckSameLayout(f);
  for (const std::string* file : {&f.table, &f.index, &f.tableBackup, &f.indexBackup}) {
    set.LockOut(*file);
  }
  FileStep(RestoreStep::kChecked);
  const std::string unfinished = f.table + " now holds the backup and " + f.index +
                                 " still the index of the replaced table; restore again to finish";
  if (const FileResult first = ExchangeFiles(f.table, f.tableBackup); !first.ok()) {
    if (first.done) set.MarkChanged();
    throw HeldTableSet::Stopped{first.text + (first.done ? "; " + unfinished : "")};
  }
  set.MarkChanged();
  FileStep(RestoreStep::kExchangedTable);
  if (const FileResult second = ExchangeFiles(f.index, f.indexBackup); !second.ok()) {
    // Exchanged but perhaps not on the disk: the set is whole as it stands.
    if (second.done) throw HeldTableSet::Stopped{second.text};
    if (const FileResult back = ExchangeFiles(f.table, f.tableBackup); !back.ok()) {
      throw HeldTableSet::Stopped{second.text + "; exchanging " + f.table + " and " +
                                  f.tableBackup + " back failed too (" + back.text +
                                  "): " + unfinished};
    }
    throw HeldTableSet::Stopped{second.text + kNothing};
  }
  FileStep(RestoreStep::kExchangedIndex);
  return Joined(set.notes()) + "restored " + f.table + " and " + f.index + " from " +
         f.tableBackup + " and " + f.indexBackup +
         "; the replaced table is now the backup (restore again to undo)\n";
}

}  // namespace

engine::Status RestoreTableFiles(const TableFileSet& files, std::string* done) {
  try {
    // A file held open elsewhere is refused at once, not after waiting for the lock.
    for (const std::string* file :
         {&files.table, &files.index, &files.tableBackup, &files.indexBackup}) {
      HeldTableSet::CheckNotHeldOpen(*file);
    }
    HeldTableSet set(files);
    try {
      *done = Restore(set);
    } catch (const HeldTableSet::Stopped& stopped) {
      // Once a file has changed, the text says itself what was put back.
      return engine::Status::Error(
          engine::StatusCode::kIoError,
          Joined(set.notes()) + stopped.text + (set.changed() ? "" : kNothing));
    }
  } catch (const HeldTableSet::Stopped& stopped) {
    return engine::Status::Error(engine::StatusCode::kIoError, stopped.text + kNothing);
  }
  return engine::Status();
}

}  // namespace quorvane
