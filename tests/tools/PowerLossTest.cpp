// A replace and a restore run as processes while every sync they make (the file services' own
// and SQLite's, platform/FileSync.h) is recorded; then the machine is stopped, in thought, after
// each sync in turn: the folder holds the names it held at its last sync, each file the bytes it
// held at its last sync (a file never synced, what it held before the run, or nothing when it is
// new), and whatever came after is gone. At every such point the last whole table is there, in
// the table or the backup, and the next replace or restore goes through; once the run has said
// it is done, its outcome is on the disk.
#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CustomerWorkplace.h"
#include "SetStateSupport.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {
namespace {

struct SyncEvent {
  bool folder = false;
  ino_t inode = 0;   // the file's
  std::string data;  // the file's bytes, or the folder's "<inode> <name>" lines
};

// The events the run recorded, in their order.
std::vector<SyncEvent> ReadEvents(const std::string& dir) {
  std::vector<SyncEvent> events;
  for (int n = 1;; ++n) {
    const std::string what = dir + "/" + std::to_string(n) + ".what";
    if (!std::filesystem::exists(what)) break;
    SyncEvent event;
    std::istringstream line(ReadBytes(what));
    std::string kind;
    line >> kind;
    event.folder = kind == "folder";
    if (!event.folder) line >> event.inode;
    event.data = ReadBytes(dir + "/" + std::to_string(n) + ".data");
    events.push_back(std::move(event));
  }
  return events;
}

// A folder as the disk holds it: name to inode, inode to bytes.
struct DiskState {
  std::map<std::string, ino_t> names;
  std::map<ino_t, std::string> bytes;
};

DiskState StateOf(const std::string& dir) {
  DiskState state;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    struct stat info;
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    state.names[entry.path().filename()] = info.st_ino;
    state.bytes[info.st_ino] = ReadBytes(entry.path());
  }
  return state;
}

// What the disk holds after the first `upto` events: written out into target.
void Rebuild(const DiskState& start, const std::vector<SyncEvent>& events, size_t upto,
             const std::string& target) {
  std::map<std::string, ino_t> names = start.names;
  std::map<ino_t, std::string> bytes = start.bytes;
  for (size_t i = 0; i < upto; ++i) {
    const SyncEvent& event = events[i];
    if (!event.folder) {
      bytes[event.inode] = event.data;
      continue;
    }
    names.clear();
    std::istringstream lines(event.data);
    ino_t inode;
    std::string name;
    while (lines >> inode && std::getline(lines >> std::ws, name)) names[name] = inode;
  }
  for (const auto& [name, inode] : names) {
    const auto found = bytes.find(inode);
    WriteBytes(target + "/" + name, found == bytes.end() ? std::string() : found->second);
  }
}

// The records of a table file read straight from its records table (no index needed), and
// whether it carries the unfinished mark; nothing when it is missing or cannot be read.
struct RawTable {
  Records records;
  bool unfinished = false;
};

std::optional<RawTable> ReadRaw(const std::string& path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return std::nullopt;
  }
  RawTable table;
  bool ok = true;
  sqlite3_stmt* rows = nullptr;
  ok = sqlite3_prepare_v2(db, "SELECT * FROM records ORDER BY 1", -1, &rows, nullptr) == SQLITE_OK;
  int code = SQLITE_ROW;
  while (ok && (code = sqlite3_step(rows)) == SQLITE_ROW) {
    CustomerRecord record;
    for (int c = 1; c < sqlite3_column_count(rows); ++c) {
      const unsigned char* text = sqlite3_column_text(rows, c);
      record.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text));
    }
    table.records.push_back(std::move(record));
  }
  ok = ok && code == SQLITE_DONE;
  sqlite3_finalize(rows);
  sqlite3_stmt* mark = nullptr;
  if (ok &&
      sqlite3_prepare_v2(db, "SELECT unfinished FROM identity", -1, &mark, nullptr) == SQLITE_OK &&
      sqlite3_step(mark) == SQLITE_ROW) {
    table.unfinished = sqlite3_column_int(mark, 0) != 0;
  }
  sqlite3_finalize(mark);
  sqlite3_close(db);
  if (!ok) return std::nullopt;
  return table;
}

bool Holds(const std::optional<RawTable>& table, const Records& records, bool finished = false) {
  return table && table->records == records && (!finished || !table->unfinished);
}

// The table passes its check, and nothing stands in the folder that a completed run leaves none
// of: temporary files (names with a leading dot, the sets' lock files aside), journals or logs.
void ExpectWhole(const std::string& dir) {
  const ToolResult check = RunTool(QUORVANE_TABLE_TOOL, {"check", "customer.adt"}, dir);
  EXPECT_EQ(check.exitCode, 0) << check.err;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    const bool temporary = name.front() == '.' && !name.ends_with(".lock");
    EXPECT_FALSE(temporary || name.ends_with("-wal") || name.ends_with("-shm") ||
                 name.ends_with("-journal"))
        << name;
  }
}

// Rebuilds the disk as it stands before the first sync and after each one in turn, and calls
// check with it, its table and backup read straight from their files, and whether the run had
// made its last sync (it reported done after it).
template <typename Check>
void AtEveryStop(const DiskState& start, const std::vector<SyncEvent>& events, Check check) {
  for (size_t upto = 0; upto <= events.size(); ++upto) {
    SCOPED_TRACE("stopped after sync " + std::to_string(upto) + " of " +
                 std::to_string(events.size()));
    TempDir disk;
    Rebuild(start, events, upto, disk.path());
    check(disk, ReadRaw(disk / "customer.adt"), ReadRaw(disk / "customer.xdt"),
          upto == events.size());
  }
}

class PowerLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<CustomerLine> old = MakeCustomerList(7601, 40, 'O');
    const std::vector<CustomerLine> fresh = MakeCustomerList(7602, 3000, 'N');
    old_.assign(old.begin(), old.end());
    fresh_.assign(fresh.begin(), fresh.end());
    WriteBytes(place_ / "old.csv", ListText(old));
    WriteBytes(place_ / "new.csv", ListText(fresh));
    ASSERT_EQ(place_.Import({"customers", "--columns", kAllColumns, "old.csv"}).exitCode, 0);
  }

  // Runs the tool in the place with every sync recorded; gives the state before and the events.
  std::vector<SyncEvent> Recorded(const std::string& tool, const std::vector<std::string>& args,
                                  DiskState* start) {
    *start = StateOf(place_.path());
    TempDir record;
    const ToolResult run =
        RunTool(tool, args, place_.path(), {"QUORVANE_SYNC_RECORD=" + record.path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return ReadEvents(record.path());
  }

  static ToolResult Replace(const std::string& dir) {
    return RunTool(QUORVANE_IMPORT_TOOL,
                   {"customers", "--replace", "--columns", kAllColumns, "new.csv"}, dir);
  }
  static ToolResult Restore(const std::string& dir) {
    return RunTool(QUORVANE_TABLE_TOOL, {"restore", "customer"}, dir);
  }

  CustomerWorkplace place_;
  Records old_;
  Records fresh_;
};

TEST_F(PowerLossTest, AReplaceStoppedAfterAnySyncKeepsTheLastWholeTable) {
  DiskState start;
  const std::vector<SyncEvent> events =
      Recorded(QUORVANE_IMPORT_TOOL,
               {"customers", "--replace", "--columns", kAllColumns, "new.csv"}, &start);
  EXPECT_GE(events.size(), 8u);
  AtEveryStop(start, events,
              [&](const TempDir& disk, const std::optional<RawTable>& table,
                  const std::optional<RawTable>& backup, bool done) {
                EXPECT_TRUE(Holds(table, old_, true) || Holds(backup, old_))
                    << "table: " << (table ? std::to_string(table->records.size()) : "none")
                    << ", backup: " << (backup ? std::to_string(backup->records.size()) : "none");
                if (done) {
                  // Reported done: the import's table is whole and in place, the old one its
                  // backup.
                  EXPECT_TRUE(Holds(table, fresh_, true));
                  EXPECT_TRUE(Holds(backup, old_));
                }
                const ToolResult next = Replace(disk.path());
                ASSERT_EQ(next.exitCode, 0) << next.err;
                ExpectWhole(disk.path());
                EXPECT_TRUE(Holds(ReadRaw(disk / "customer.adt"), fresh_, true));
              });
}

TEST_F(PowerLossTest, ARestoreStoppedAfterAnySyncKeepsBothTablesAndIsOnTheDiskWhenItSaysSo) {
  ASSERT_EQ(Replace(place_.path()).exitCode, 0);
  DiskState start;
  const std::vector<SyncEvent> events =
      Recorded(QUORVANE_TABLE_TOOL, {"restore", "customer"}, &start);
  AtEveryStop(start, events,
              [&](const TempDir& disk, const std::optional<RawTable>& table,
                  const std::optional<RawTable>& backup, bool done) {
                EXPECT_TRUE((Holds(table, old_) && Holds(backup, fresh_)) ||
                            (Holds(table, fresh_) && Holds(backup, old_)));
                if (done) {
                  // Reported restored: the table is the one before the replace.
                  EXPECT_TRUE(Holds(table, old_));
                  EXPECT_TRUE(Holds(backup, fresh_));
                }
                const ToolResult next = Restore(disk.path());
                ASSERT_EQ(next.exitCode, 0) << next.err;
                ExpectWhole(disk.path());
                const std::optional<RawTable> restored = ReadRaw(disk / "customer.adt");
                const std::optional<RawTable> replaced = ReadRaw(disk / "customer.xdt");
                EXPECT_TRUE((Holds(restored, old_) && Holds(replaced, fresh_)) ||
                            (Holds(restored, fresh_) && Holds(replaced, old_)));
              });
}

}  // namespace
}  // namespace quorvane::testing
