// The file services that replace mode uses on the table files: existence test, delete, rename
// that never replaces, and copy that replaces its target whole or not at all; and the exchange
// of two files that undoing a replace uses. "Held open by a
// program" is known through the advisory lock (flock) that every open table and index file
// holds: a file is in use when an exclusive lock on it cannot be had within a moment
// (kMomentaryLockGrace). That includes
// this process's own open tables, which hold their locks on descriptors of their own.
//
// Guarantees:
//  - Each change of a name (delete, rename, link, exchange, a copy put in place) is synced, with
//    the folder that holds it, before it is reported done (platform/FileSync.h); a failed sync
//    is a failure (FileResult::done says that the change was made).
//  - DeleteFile and RenameFile hold an exclusive lock on the file while they act, so a program
//    that opens it meanwhile cannot be cut off from it unnoticed.
//  - RenameFile never replaces an existing entry.
//  - ExchangeFiles swaps two names in one atomic step where the file system offers it
//    (renameat2 RENAME_EXCHANGE), holding an exclusive lock on both files while it acts.
//  - CopyFile writes a temporary file beside the target and renames it over the target only once
//    it is complete and closed, so the target name holds either the old file or a whole copy,
//    also if the process is killed; the temporary file is removed on failure.
// Failures are values (FileResult), never exceptions: the caller decides what a failure means.
// FileResult is this layer's own result and not the engine's Status, because the engine is built
// on this layer and a layer uses only those below it; it carries what a Status has no room for
// (the errno, and whether a change was made though its sync failed). The engines turn it into a
// Status where they use it.
//
// Closing a descriptor drops this process's POSIX record locks on that file, so these services
// are not for files that this process itself holds open through SQLite.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace quorvane {

// How long a file's exclusive lock must stay out of reach before the file counts as held open,
// and how often it is tried meanwhile: a program that has a table open holds its lock all along,
// while another program's held-open test takes it for a moment only, and such a test must not
// stop a reset half-way.
inline constexpr std::chrono::milliseconds kMomentaryLockGrace{250};
inline constexpr std::chrono::milliseconds kMomentaryLockPoll{2};

// Success, or the system's error code with a text that names the file and says what is wrong,
// e.g. "cannot delete customer.xdt: it is in use (a program holds it open)".
struct FileResult {
  int error = 0;  // errno; EWOULDBLOCK for a file in use
  std::string text;
  // For a failure: the change was made all the same, only syncing its folder failed, so that it
  // may not be on the disk (the names stand as asked until the machine stops).
  bool done = false;

  bool ok() const { return error == 0; }
  static FileResult Ok() { return FileResult(); }
};

// True when an entry of that name exists and is not a directory (a folder counts as absent).
bool FileExists(const std::string& path);

// Sets *held to whether a program holds path open (an exclusive lock cannot be had at once). A
// missing file is not held. Fails only when the test cannot be made (e.g. no read permission).
// Requires: held != nullptr.
FileResult IsHeldOpen(const std::string& path, bool* held);

// Removes the file. Fails when it is missing, is a folder, is read-only (no write permission
// bit set for anyone) or is held open by a program.
FileResult DeleteFile(const std::string& path);

// Renames from to to. Fails when from is missing or a folder, when an entry named to already
// exists (it never replaces), or when from is held open by a program.
FileResult RenameFile(const std::string& from, const std::string& to);

// Exchanges the two files: afterwards the name a holds what b held and b what a held, so doing it
// again gets back to where it was. Fails, changing nothing, when either is missing, is neither a
// plain file nor a symbolic link to one (a link is exchanged as the link) or is held open by a
// program. Where the file system cannot exchange in one step
// (or QUORVANE_EXCHANGE is "renames", for the tests) it first writes and syncs a record of the
// exchange beside a, then renames a to a temporary name ".<name of a>.exchange-<pid>", b to a and
// the temporary name to b, each synced, putting back what it moved when a step fails; a process
// killed in between leaves the record, from which RecoverStoppedExchanges finishes or undoes it.
// Requires: a and b in one folder for that.
FileResult ExchangeFiles(const std::string& a, const std::string& b);

// Finishes or undoes each exchange of a (as ExchangeFiles' first file is named target) that a
// process that is gone left half done, from its record: a's file under the temporary name goes
// back to a when b still stands, or on to b when a holds b's file already. Gives what it did,
// one sentence each (and what it left, when the files are not as any step of the exchange leaves
// them).
std::vector<std::string> RecoverStoppedExchanges(const std::string& target);

// True when a process that is gone left an exchange of target half done (the record stands).
bool HasStoppedExchange(const std::string& target);

// Gives the file from a second name to (a hard link), never replacing an entry named to; where
// the file system has no links, to becomes a whole copy of from instead. Fails when from is
// missing or a folder, or when an entry named to exists.
FileResult LinkFile(const std::string& from, const std::string& to);

// Makes to a copy of from, replacing a file of that name. Fails when from is missing or a
// folder, when to is a folder or held open by a program, or when the copy cannot be written.
FileResult CopyFile(const std::string& from, const std::string& to);

// Copies from to a new temporary file beside target, named ".<name of target>.copy-<pid>-<n>",
// written whole and synced; *temporary is its name. The caller renames it into place (or removes
// it). Nothing is left behind on failure.
// Requires: temporary != nullptr.
FileResult CopyToTemporary(const std::string& from, const std::string& target,
                           std::string* temporary);

// Removes the temporary files that CopyFile and CopyToTemporary of processes that are gone left
// beside target (a process killed in the middle of one), with any journal or log of
// the engine beside them. Gives the names removed; a file that cannot be removed stays.
std::vector<std::string> RemoveStaleTemporaries(const std::string& target);

// A seam for the tests of what a killed or stopped program leaves behind: marks one step of a
// file operation of several steps. When the environment variable QUORVANE_STEP_FAULT is
// "<step>:kill" the process kills itself (SIGKILL) at that step ("<step>@<n>:kill" the n-th
// time it comes to it); "<step>:stop" stops it (SIGSTOP)
// until it is continued. Otherwise, and in every ordinary run, it does nothing.
void FileStep(const char* step);

}  // namespace quorvane
