// The tables of one base name on a database server, as the table file set is in a working
// directory: the working table B ("customer"), its blank template bB ("bcustomer") and the
// backup of the last replace B_backup ("customer_backup").
//
// Replace and Restore each run in one transaction: they change every table they touch or, when
// they stop, none (their texts then end with "; no table was changed"). Both first take the
// advisory locks of the table and its backup exclusively (TableLock.h), and refuse with kInUse
// while any terminal holds either open; a table opened meanwhile waits for them to end.
#pragma once

#include <memory>
#include <string>

#include "engine/Status.h"

namespace quorvane::pgstore {

using engine::Status;

class PgConnection;

struct PgTableNames {
  std::string table;
  std::string tableTemplate;
  std::string backup;

  static PgTableNames For(const std::string& baseName);
};

// Longest base name, so that its backup's name is still kept whole by the server.
constexpr size_t kMaxBaseNameLength = 56;

// Replace mode's reset: the blank template must be there (checked before anything changes);
// then the old backup is dropped and the working table becomes the backup, and a fresh working
// table is made from the template (its layout and whatever records it holds), marked unfinished
// until PgTable::MarkFinished. When the working table is itself unfinished (a replace whose
// import did not complete filled it), it is dropped instead and the backup kept, so the backup
// still holds the last whole table; when there is no working table the backup is kept too.
// With `held`, a replace that went through gives its connection there, holding the fresh
// table's lock shared as an open table does (TableLock.h): until it is closed, another replace
// or a restore is refused as while the table is open, so none comes in between the reset and the
// open of the fresh table that the import fills.
Status ReplaceTables(const std::string& conninfo, const std::string& baseName,
                     std::unique_ptr<PgConnection>* held = nullptr);

// Undoes the last replace: the working table and its backup change places (the backup alone
// becomes the working table when there is none). kNotFound when there is no backup.
Status RestoreTables(const std::string& conninfo, const std::string& baseName);

}  // namespace quorvane::pgstore
