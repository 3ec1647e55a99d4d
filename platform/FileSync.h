// The syncs that make the table files' changes durable, each checked, and the seam through which
// a test fails one of them. Every sync of the program goes through SyncFault first: the file
// services' own (SyncFile, SyncFolderOf) and the engine's (its SQLite files, storage/
// CheckedSyncVfs.h), so that one count covers them all.
//
// Guarantees:
//  - SyncFile and SyncFolderOf give the system's error of a failed sync, never drop it.
//  - A folder is synced whole (its entries: which file stands under which name), so that a
//    rename, link or unlink in it is on the disk once SyncFolderOf has returned 0.
#pragma once

#include <string>

namespace quorvane {

// Syncs the file's data and size (fsync); 0 or errno. path names it for the test seam only.
int SyncFile(int fd, const std::string& path);

// Syncs the folder that holds path ("." for a name without a folder); 0 or errno.
int SyncFolderOf(const std::string& path);

// The test seam, asked before every sync with the path of what is synced. When the environment
// variable QUORVANE_SYNC_FAULT is "<n>", the n-th sync of the process (counted from 1) fails: it
// gives EIO, and the caller fails as if the system's sync had. "<n>:kill" kills the process
// (SIGKILL) at the n-th sync instead, before it is made. In every ordinary run it gives 0.
int SyncFault(const std::string& path);

// The record of the syncs for the tests of a power loss, made by SyncFault too: when the
// environment variable QUORVANE_SYNC_RECORD names a folder, each sync of a file or folder (about
// to be made, so what it writes is what stands now) is event n there, numbered from 1 in the
// order they come: "<n>.what" holds "file <inode>" or "folder", and "<n>.data" the file's bytes,
// or the folder's entries as lines "<inode> <name>". A test replays the events up to any one of
// them to see what a machine that stopped there would find on its disk. Otherwise it does
// nothing. The engine calls it itself for the folder that SQLite syncs inside a file's sync.
void RecordSync(const std::string& path);

}  // namespace quorvane
