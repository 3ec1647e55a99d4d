// One import as a table's history keeps it (both engines keep the same facts): when it ran, from
// which file (its name, size and content hash), on which page, in which mode and with which
// options, what it read and stored, and how it ended. The history is written in the table
// itself, in the same transactions as the records, so that a killed import leaves an entry
// that says so, with the records it stored by then.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane::engine {

// What an import says of itself when it starts (Table::BeginImport).
struct ImportStart {
  std::string source;   // the source file's name as given
  int64_t size = 0;     // its size in bytes
  std::string hash;     // its content hash (import/run/ContentHash.h), 16 hex digits
  std::string page;     // "customers" or "products"
  std::string mode;     // "append", "replace" or "update"
  std::string options;  // the rest of what was chosen, as the user reads it
};

struct ImportEntry {
  // Outcomes beside "completed" and "refused at line K: ...": still running in a live process,
  // or stopped without an end written (the process was killed).
  static constexpr const char* kRunning = "running";
  static constexpr const char* kKilled = "killed";
  static constexpr const char* kCompleted = "completed";

  int64_t entry = 0;    // its number in the table's history, 1, 2, ... in the order they began
  std::string started;  // "YYYY-MM-DD HH:MM:SS", local time
  std::string ended;    // "" while running or after a kill
  ImportStart start;
  std::string role;     // the server's connecting role ("" on the table files)
  int64_t lines = 0;    // lines read (0 until it ends)
  int64_t stored = 0;   // records it added
  int64_t updated = 0;  // records whose values it changed
  int64_t first = 0;    // the first and last record number it added (0 when none)
  int64_t last = 0;
  std::string outcome;  // kCompleted, "refused at line K: ...", kRunning or kKilled
  bool undone = false;
  bool ofBackup = false;  // listed from the backup that a replace moved the table to
};

// Now, as history entries keep it: "YYYY-MM-DD HH:MM:SS", local time.
std::string HistoryTimeNow();

}  // namespace quorvane::engine
