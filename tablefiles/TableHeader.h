// What every reader of a table or index file checks first, and the one way such a file is opened:
// the file is there, SQLite can open it, and its header values mark it as one of ours
// (application id and format version, FileLayout.h). Shared by the table engine and the
// read-only schema reader, so both accept and refuse the same files with the same texts.
#pragma once

#include <functional>
#include <string>

#include "engine/Status.h"
#include "tablefiles/FileLayout.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {

// A kind of file of ours: the words that name it in messages, and its header values.
struct FileKind {
  const char* role;    // "table file"
  const char* notOne;  // "not a table file"
  int applicationId;
  int formatVersion;
};
inline constexpr FileKind kTableFileKind{"table file", "not a table file", kTableApplicationId,
                                         kTableFormatVersion};
inline constexpr FileKind kIndexFileKind{"index file", "not an index file", kIndexApplicationId,
                                         kIndexFormatVersion};

// True when an entry of that name exists (a dangling link included).
bool Exists(const std::string& path);

// Ok when the file exists and is no directory; the texts name the file by its role ("table
// file", "not a table file").
engine::Status CheckFilePresent(const std::string& path, const std::string& role,
                                const std::string& notOne);

// Reads and checks the application id and format version of an attached database ("main" or
// "idx"), and that SQLite can read its schema. `role` and `notOne` name the file in messages
// ("table file", "not a table file").
engine::Status CheckHeader(const sqlite::Connection& db, const char* schemaName, int expectedId,
                           int expectedVersion, const std::string& path, const std::string& role,
                           const std::string& notOne);

// Opens one of our files on *db, with SQLite's extended result codes and the busy timeout:
//  - read-write when readOnlyQuery is nullptr. A file that cannot be written is refused (kIoError,
//    "cannot open <role> for writing: PATH") before anything of it is read, since a read-only
//    connection to a file in WAL mode would leave a log and its index beside it that only it
//    could use; and again once its header is read (a file of a newer SQLite format is read-only
//    to this one, known only then);
//  - read-only, with the URI query readOnlyQuery ("mode=ro", ...), otherwise.
// Then runs beforeHeader (when given; a failure of it is the open's) and checks the header
// (CheckHeader). A file that SQLite cannot open fails with "cannot open <role>: PATH (why)".
// The file's presence is the caller's to check first (CheckFilePresent), where its messages
// are wanted. Requires: db != nullptr and not open.
engine::Status OpenOurFile(sqlite::Connection* db, const std::string& path, const FileKind& kind,
                           const char* readOnlyQuery = nullptr,
                           const std::function<engine::Status()>& beforeHeader = {});

}  // namespace quorvane::tablefiles
