// The check of a source file before it is imported: every line is read by the import's rules,
// split, and filled by the page's profile into a record made on its own from the fields of the
// table the import would fill, with the import's own FillRecord, conversions and messages. So
// every line that the import would refuse is found, each with the message the import would
// raise for it, and the first one found is the line where the import would stop.
//
// In the same reading it warns of what the import would do without a word (the import itself
// is not changed); the kinds of warning are listed, with their descriptions, in
// CheckWarningKinds.h.
//
// Guarantees:
//  - Nothing is written: no file of the table file set is created, changed, moved or settled, in
//    replace mode neither; the tables are read through the read-only schema reader.
//  - One reading of the file; memory grows with the longest line, not with the file: one line
//    and one record at a time, and of each kind of warning only the few dozen lines it names.
//  - The fields checked against are those the import would fill: the table's in append mode,
//    the blank template's in replace mode (the import fills a copy of it).
// Not foreseen: failures of the engine while it writes (a full disk, a table file that cannot
// be written), which only writing shows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "import/preflight/CheckWarning.h"
#include "import/reading/SourceReading.h"
#include "import/run/FillRecord.h"
#include "import/run/ImportContext.h"
#include "import/run/ImportProfile.h"
#include "platform/RegionalSettings.h"

namespace quorvane {

// One line that the import would refuse.
struct RefusedLine {
  int64_t lineNumber = 0;  // from 1, as the import counts its lines
  FillPlace place;         // the profile entry at which the line failed
  int ordinal = -1;        // that entry's field ordinal
  std::string fieldName;   // the table's field at that ordinal; "" when the table has none there
  std::string message;     // the failure's message, before the error display's period rule
};

struct ImportCheckResult {
  int64_t lines = 0;
  int64_t refused = 0;
  int64_t warnings = 0;
};

// Raises, as the import would before its first line: in replace mode the reset's refusals that
// can be told without touching a file (ResetTableFiles.h); a data directory that cannot be
// reached; the table error for a table (replace mode: blank template) that is missing, has no
// index, is no table or has a layout the table would not open with; the source file's I/O
// errors. Then calls refused for every line the import would refuse and warned for every
// warning, in file order: first what is known before the first line (an unknown locale, a box
// that names no column), then each line's refusal and its warnings, then what is about the
// whole file. The lines refused at a box that names no column are all counted, but only the
// first is passed to refused. tableName is the table object's name, which opens the message of
// a table error. database names the tables' database as TAdsConnection::SetDatabase takes it
// ("" for the working directory's table files).
ImportCheckResult CheckImport(const ImportProfile& profile, bool commaChosen, bool appendChosen,
                              const std::string& sourceFile, const MappingBoxes& boxes,
                              const RegionalSettings& settings, const std::string& tableName,
                              const std::function<void(const RefusedLine&)>& refused,
                              const WarningSink& warned, const std::string& database = "");

// The same check by any reading (SourceReading.h), as ImportRun reads it: a header row is no
// line; a text that the encoding refuses is a refused line at the entry that takes its column;
// line numbers are the physical lines where each line begins. linesRead, when given, is told the
// number of lines read so far every kCheckProgressLines lines; what it raises ends the check (a
// front end that stops a check midway raises its own exception there).
inline constexpr int64_t kCheckProgressLines = 4096;
ImportCheckResult CheckImport(const ImportProfile& profile, const SourceReading& reading,
                              bool appendChosen, const std::string& sourceFile,
                              const MappingBoxes& boxes, const RegionalSettings& settings,
                              const std::string& tableName,
                              const std::function<void(const RefusedLine&)>& refused,
                              const WarningSink& warned, const std::string& database = "",
                              const std::function<void(int64_t)>& linesRead = {});

}  // namespace quorvane
