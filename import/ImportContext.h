// What ImportRun gets from the program that starts it: the database objects, the progress bar,
// the selected source file, the "Field #" boxes and the regional settings, plus the program-wide
// import state. The window, the terminal importer and the tests each supply their own, so all
// three share one import code path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/ImportChoices.h"
#include "import/SourceReader.h"
#include "platform/RegionalSettings.h"

namespace quorvane {

class TAdsConnection;
class TAdsTable;

// The progress bar's four operations the import uses (minimum is always 0).
class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual int Max() const = 0;
  virtual void SetMax(int max) = 0;
  virtual void StepIt() = 0;  // position grows by the step, 1
  virtual void SetPosition(int position) = 0;
};

// The current texts of the "Field #" boxes, by box name ("Edit1" .. "Edit20").
class MappingBoxes {
 public:
  virtual ~MappingBoxes() = default;
  virtual std::string BoxText(std::string_view boxName) const = 0;
};

// Program-wide state the import sets and keeps between runs.
struct ImportState {
  int Delimiter = 0;          // 44 comma, 9 tab (Delimiter.h); set by every run past the guard
  std::string TableBaseName;  // "customer" or "product"; keeps its value after the run
  std::string CurrentLine;    // the line last read
  SourceReader Reader;        // the program's one reader of the source file

  // Where the last run stands, for reporting where a failure happened: the 1-based number of the
  // line being imported (0 before the import pass) and the column number being taken (0 when
  // none, for instance at a constant entry or at Post).
  int64_t lineNumber = 0;
  int columnNumber = 0;

  // What the last run did to the table, for saying after a failure what stayed: the records it
  // posted (and whether its close failed), whether replace mode reset the table files (and
  // whether the table before it is now the backup, or an unfinished one was discarded), and what
  // the reset repaired first.
  int64_t postedRecords = 0;
  // Of the posted records, after a failure: those that were not stored (counted out of
  // postedRecords) and those whose commit got no answer, which may or may not be stored (counted
  // out of postedRecords too).
  int64_t unstoredRecords = 0;
  int64_t unknownRecords = 0;
  // Closing the table failed once every record was posted, and the table could not tell which
  // records that touched (a failed sync, a table file replaced under it): what was written may
  // not be kept.
  bool closeFailed = false;
  bool tableReset = false;
  bool keptTableAsBackup = false;
  std::vector<std::string> resetNotes;
  // What the run found in the table's history: a completed import of the same file (the
  // warning's text, "" when none). Update mode: the records it updated and left unchanged.
  std::string sameFileNote;
  int64_t updatedRecords = 0;
  int64_t unchangedRecords = 0;
};

struct ImportContext {
  TAdsConnection& connection;
  TAdsTable& table;
  ProgressBar& progress;
  std::string& selectedSourceFile;
  const MappingBoxes& boxes;
  ImportState& state;
  RegionalSettings settings;
  const ImportChoices* choices = nullptr;  // none: the window's import (ImportChoices.h)
};

}  // namespace quorvane
