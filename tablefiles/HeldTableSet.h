// One table's file set held for a reset (replace mode) or a restore, from its first check until
// its last file is in place:
//  - the set's lock exclusive (tablefiles/TableSetLock.h), so that no other reset, restore or open
//    of the table comes in between; it waits a few seconds for other programs' open tables;
//  - an exchange in three renames that a killed restore left half done finished or undone from
//    its record (platform/FileServices.h), and only then temporary copies of processes that are
//    gone removed (a killed reset leaves them);
//  - a set that a killed reset or restore left half-moved made whole again (Repair);
//  - SQLite's own locks held on each file before its name changes (tablefiles/SqliteLockout.h), so
//    that SQLite programs that take no flock wait or get "database is locked" meanwhile.
//
// What a killed reset or restore can leave, and what Repair makes of it (T the table, I its
// index, XT and XI their backups; the generation is the one in TableIdentity.h):
//  - an empty file as T or I (a SQLite program made it while the name was free): removed, it
//    holds nothing; then as below.
//  - T, I, XT and XI, T and XI of one generation and XT and I of another: a restore killed
//    between its two exchanges. The indexes are exchanged back to their tables (the restore is
//    finished).
//  - no T, XT, I of XT's generation, no XI: a reset killed between moving the table and its index
//    to the backups. I is moved to XI (the move is finished).
//  - no T, XT, XI and I: a reset killed after moving both and placing a fresh index, or while
//    discarding an unfinished table. I, a copy of the blank template or an index without its
//    table, is removed; the backups are whole.
//  - no T, no I, XT and XI: nothing to repair; the reset fills a fresh table and keeps the
//    backups, restore brings the backups back.
// Each repair is said in notes(). Nothing is deleted that holds a record.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Status.h"
#include "engine/TableFileSet.h"
#include "tablefiles/SqliteLockout.h"
#include "tablefiles/TableIdentity.h"
#include "tablefiles/TableSetLock.h"

namespace quorvane {

// Every step that stops returns a failed Status (kIoError) whose text says what stands in the way;
// changed() says whether a file of the set had changed already.
class HeldTableSet {
 public:
  // Holds nothing yet: Take holds the set.
  explicit HeldTableSet(const TableFileSet& files);
  HeldTableSet(const HeldTableSet&) = delete;
  HeldTableSet& operator=(const HeldTableSet&) = delete;

  // Takes the lock and removes stale temporary copies; fails when the lock cannot be had.
  // Requires: called once, before any other step.
  [[nodiscard]] engine::Status Take();

  const TableFileSet& files() const { return files_; }
  const std::vector<std::string>& notes() const { return notes_; }
  void AddNote(std::string note) { notes_.push_back(std::move(note)); }
  // True when Repair finished a restore that had been stopped between its two exchanges.
  bool finishedRestore() const { return finishedRestore_; }
  // Whether any file of the set changed so far (by a repair or a step of the caller).
  bool changed() const { return changed_; }
  void MarkChanged() { changed_ = true; }

  // Fails when a program holds the file open (tablefiles/EngineFileState.h): a lock that another
  // program takes only for a moment, to test the file the same way, is waited out.
  [[nodiscard]] static engine::Status CheckNotHeldOpen(const std::string& path);
  // Fails ("cannot <action> PATH: it is read-only") when the file stands but may not be changed:
  // no write permission bit is set for anyone, or this user may not write it. So do the engine's
  // journal, log and shared-memory files beside it.
  [[nodiscard]] static engine::Status CheckWritable(const std::string& path,
                                                    const std::string& action);
  // Fails when no file can be made, renamed or deleted in the folder that holds path (a
  // read-only folder or file system).
  [[nodiscard]] static engine::Status CheckFolderWritable(const std::string& path);
  // Fails when two files of the set are one file under two names (a hard link), so
  // that writing one would change the other: the table or the index beside a template, a backup
  // or each other. The index and its backup name may be one file: a reset gives the index that
  // name first (ResetTableFiles.h), and a killed one can leave both.
  [[nodiscard]] static engine::Status CheckNoSharedFiles(const TableFileSet& files);
  // Makes the set whole again after a killed reset or restore (see above).
  [[nodiscard]] engine::Status Repair();
  // Settles the table or backup and its index: afterwards no journal or log of the engine stands
  // beside them. Fails when it cannot.
  [[nodiscard]] engine::Status Settle(const std::string& tablePath);
  // Fails when a journal, log or shared-memory file of the engine stands beside path.
  [[nodiscard]] engine::Status CheckNoCompanion(const std::string& path) const;
  // Holds SQLite's locks on the file until the set is let go (once per file).
  [[nodiscard]] engine::Status LockOut(const std::string& path);
  // The identity of a file of the set (not present when the file is missing, not ours, or has a
  // journal or log of the engine beside it).
  tablefiles::TableIdentity IdentityOf(const std::string& path) const;

  // Renames or deletes a file of the set, marking the set changed (also when only syncing its
  // folder failed).
  [[nodiscard]] engine::Status Rename(const std::string& from, const std::string& to);
  [[nodiscard]] engine::Status Delete(const std::string& path);
  // Deletes the file where there is one, and every journal, log or shared-memory file of the
  // engine beside it (tablefiles/EngineFileState.h), marking the set changed.
  [[nodiscard]] engine::Status DeleteWithCompanions(const std::string& path);
  // Deletes the journal, log and shared-memory file beside path, as DeleteWithCompanions does;
  // those that hold nothing (tablefiles::CompanionsHoldNothing) also when they are read-only.
  [[nodiscard]] engine::Status DeleteCompanions(const std::string& path);

  // Gives up the lockouts and hands the lock over (the caller keeps it until the table is open).
  std::shared_ptr<tablefiles::TableSetLock> Release();

 private:
  const TableFileSet files_;
  std::shared_ptr<tablefiles::TableSetLock> lock_;
  std::vector<std::unique_ptr<tablefiles::SqliteLockout>> lockouts_;
  std::set<std::string> lockedOut_;  // the paths of lockouts_
  std::vector<std::string> notes_;
  std::string settleFailure_;  // why the last Settle could not settle, for CheckNoCompanion
  bool finishedRestore_ = false;
  bool changed_ = false;
};

}  // namespace quorvane
