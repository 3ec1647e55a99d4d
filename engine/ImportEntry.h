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

  int64_t entry = 0;  // its number in the table's history, 1, 2, ... in the order they began
  // As read from the history (HistoryTimeLocal): "YYYY-MM-DD HH:MM:SS +HHMM", the local time
  // with its offset from UTC; an entry written before the history kept its times in UTC has its
  // time as it was written, "YYYY-MM-DD HH:MM:SS", the local time of the machine that wrote it.
  std::string started;
  std::string ended;  // the same; "" while running or after a kill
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

// Now, as history entries keep it: "YYYY-MM-DD HH:MM:SS +0000", in UTC, so that an entry
// tells the same moment wherever and in whichever season it is read.
std::string HistoryTimeNow();
// A kept time as it is shown: "2027-01-03 14:02:05 +0100", the local time (of the TZ the
// program runs in) with its offset from UTC at that moment. A time kept without an offset (by
// the first versions of the history: a local time of a zone not recorded) and anything that is
// not a kept time are given as they are.
std::string HistoryTimeLocal(const std::string& kept);

}  // namespace quorvane::engine
