// What ties an index file to its table file, and what says that a table is not yet whole.
//
// Format (in both files of a table): identity (id TEXT NOT NULL, generation TEXT NOT NULL,
// unfinished INTEGER NOT NULL), one row.
//  - id is made when the table is created; a copy of a blank template keeps it, so every table
//    made from one template has the same id.
//  - generation is made anew for both files whenever replace mode puts fresh copies of the
//    templates in place, so a table and the backup it replaced differ in it.
//  - unfinished (table file only; 0 in the index file) is 1 while a replace-mode import has not
//    completed filling the table; it stays across the program's end and a kill, and any
//    completed import clears it.
// An index belongs to its table when both carry the same id and generation. Files made before
// the identity existed have none; opening such a table gives both files one (they count as
// belonging together), and such a table counts as finished.
#pragma once

#include <string>

#include "engine/Status.h"

struct sqlite3;

namespace quorvane::tablefiles {

struct TableIdentity {
  bool present = false;  // false: a file made before the identity existed
  std::string id;
  std::string generation;
  bool unfinished = false;

  static TableIdentity New();  // a new id and generation, finished
  bool SamePair(const TableIdentity& other) const {
    return present && other.present && id == other.id && generation == other.generation;
  }
};

// Reads the identity of an open table or index file. Requires: identity != nullptr.
engine::Status ReadIdentity(sqlite3* db, const std::string& path, TableIdentity* identity);
// Replaces the identity of an open file (made when missing). Run it inside a write transaction
// when it must go with other changes.
engine::Status WriteIdentity(sqlite3* db, const std::string& path, const TableIdentity& identity);

// The same on a closed file, through a connection of its own. ReadFileIdentity fails with
// kInvalid on a file that is not a table or index file of ours (no database, an empty file,
// another program's database). Requires: identity != nullptr.
engine::Status ReadFileIdentity(const std::string& path, TableIdentity* identity);
engine::Status SetUnfinished(const std::string& tablePath, bool unfinished);

// Gives fresh copies of the templates, not yet in place, their identity: the templates' id (a
// new one when they have none), a new generation, and for the table the unfinished mark.
engine::Status StampFreshCopies(const std::string& table, const std::string& index,
                                bool unfinished);

// For the open of a table: when the index carries another id or generation than the table, it
// is another table's or another copy's, and its keys say nothing of these records: every tag is
// marked to be ordered anew from the records (the open's reconciling then rebuilds them) and the
// index takes the table's identity; *note then says so. A table without identity is given one,
// and so is its index. Requires: both files open for writing, no transaction open; note !=
// nullptr.
engine::Status MatchIndexToTable(sqlite3* table, const std::string& tablePath, sqlite3* index,
                                 const std::string& indexPath, std::string* note);

}  // namespace quorvane::tablefiles
