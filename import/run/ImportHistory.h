// The import's side of the table's history (engine/ImportEntry.h): the entry a run writes when
// it starts and when it ends, the warning of a file imported before, and the library calls that
// the terminal tools and the assistant share: the history of a table (going on into its backup
// after a replace) and the undo of its last import.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ImportEntry.h"
#include "import/run/ImportContext.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

class TAdsConnection;
class TAdsTable;

// The page's name as the history keeps it: "customers" or "products".
std::string PageOf(const ImportProfile& profile);

// The newest completed import not undone of a file of that size and hash, among entries.
std::optional<engine::ImportEntry> SameFileImport(const std::vector<engine::ImportEntry>& entries,
                                                  int64_t size, const std::string& hash);
// "the same file was imported into customer.adt on 2027-01-03 14:02: 1,204 records"
std::string SameFileText(const engine::ImportEntry& entry, const std::string& tableLabel);

// "1,204"
std::string GroupedNumber(int64_t number);

// The history of one table for a run: written when the run starts, ended when it completes or
// stops (an entry that is never ended reads as killed). Does nothing on an engine that keeps no
// history. Raises the table error when the engine cannot write it.
class RunHistory {
 public:
  RunHistory(TAdsTable& table, engine::ImportStart start);
  void Begin();
  void Completed(int64_t lines);
  // The run stopped at the state's line with the message.
  void Refused(const ImportState& state, const std::string& message);

 private:
  TAdsTable& table_;
  engine::ImportStart start_;
  bool begun_ = false;
};

// The history of the base name's table ("customer"), newest first, then that of its backup
// (marked ofBackup) where the table's history holds a replace, so that the list reaches as far
// back as undo can. Read without changing or holding anything (DataSource::ReadHistory). Raises
// the table error naming tableObjectName when it cannot be read.
std::vector<engine::ImportEntry> ImportHistoryOf(TAdsConnection& connection,
                                                 std::string_view baseName,
                                                 const std::string& tableObjectName);

// Undoes the table's last import not undone (engine::DataSource::UndoLastImport): an append's
// or update's in the table, a replace's by restoring the table set as `quorvane-table restore`
// does. Gives what was done, for the user; raises Exception with the reason when it refuses.
std::string UndoLastImport(TAdsConnection& connection, std::string_view baseName);

// One line of the history's listing.
std::string HistoryLine(const engine::ImportEntry& entry);

}  // namespace quorvane
