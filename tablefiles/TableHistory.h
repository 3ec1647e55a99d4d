// The import history of an open table file (HistoryTables.h has the format), and what rests on
// it: an import's entry begun and ended, its records' numbers recorded by the record writer in
// each group's transaction, the records an update by key changes (with their values before and
// after, in the transactions that change them), the lookup of records by a field's value, and
// the undo of the last import.
//
// Guarantees:
//  - An update is committed with its history row in one transaction of the table file, in
//    groups of at most kUpdateGroup records or kUpdateAge of age (and by Flush, which Commit and
//    Close call): a kill leaves every update whole with its old values kept, or not made. The
//    changes of SetFields that come out of record order, from the first such on, are sorted on
//    disk instead and written by Flush in record order, group by group (in a file in no order
//    each change would write a page of its own, and the same page again at each group).
//  - Undo is one transaction of the table file: a kill leaves the table as it was before the
//    undo or as it is after, never between. The index is marked to be ordered anew before the
//    records change, and brought in step after (a kill between leaves that to the next open).
//  - A changed value of a tagged field marks its tag to be ordered anew at the next open, before
//    the change is committed, so that the index is never left behind the records.
//
// Used by the one thread that uses the table, through the record writer's CommitThen.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/ImportEntry.h"
#include "engine/KeyMatches.h"
#include "engine/Status.h"
#include "engine/Value.h"
#include "tablefiles/FilePair.h"
#include "tablefiles/KeyIndex.h"
#include "tablefiles/KeyMatch.h"
#include "tablefiles/KeySorter.h"
#include "tablefiles/RecordWriter.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {

class TableHistory {
 public:
  static constexpr size_t kUpdateGroup = 4096;
  static constexpr auto kUpdateAge = std::chrono::milliseconds(50);

  // Requires: all three outlive this, and the schema is read before the first call.
  TableHistory(FilePair* files, const engine::TableSchema* schema, RecordWriter* writer,
               KeyIndex* keys)
      : files_(*files), schema_(*schema), writer_(*writer), keys_(*keys) {}
  TableHistory(const TableHistory&) = delete;
  TableHistory& operator=(const TableHistory&) = delete;

  // Table::BeginImport, EndImport, History, ReadRecord, SetFields (Table.h).
  engine::Status Begin(const engine::ImportStart& start, int64_t* entry);
  engine::Status End(int64_t lines, const std::string& outcome);
  engine::Status Entries(std::vector<engine::ImportEntry>* entries);
  // Table::MatchKeys: a matcher (KeyMatch.h) reading through this history's reading connection.
  engine::Status Match(size_t field, std::unique_ptr<engine::KeyMatches>* matches);
  engine::Status Read(int64_t record, std::vector<engine::Value>* values);
  // set: the fields that take the values' (Table::SetFields; the record is read in the change's
  // transaction, and left as it is when nothing would change), or nullptr: all of them.
  engine::Status Update(int64_t record, const std::vector<bool>* set,
                        const std::vector<engine::Value>& values);
  // Table::UpdateCounts.
  engine::Status Counts(int64_t* changed, int64_t* unchanged);
  // Writes the updates that wait (those sorted into record order too).
  engine::Status Flush();
  // Writes the entry of the import begun, where it is not written yet: called before the first
  // record of the import is appended or changed.
  engine::Status BeforeWrite();
  bool writePending() const { return started_ && entry_ == 0; }

  // Undoes the entry (the last one not undone, not a replace): see the top of this file and
  // Table.h's UndoLastImport. *done says what was done. Requires: the table set's lock held
  // alone, so that no other program has the table open.
  engine::Status Undo(const engine::ImportEntry& entry, std::string* done);

  // Finalizes the statements and closes the reading connection, before the table's connections
  // close.
  void Close();

 private:
  engine::Status WriteUpdates();
  // Writes the group of updates in updates_ (not the sorted ones).
  engine::Status WriteWaiting();
  // Flush's writing (the change writer's cache given back after it by Flush).
  engine::Status WriteAllChanges();
  // A change of SetFields as one sortable string (record order first).
  static std::string EncodeChange(int64_t record, const std::vector<bool>& set,
                                  const std::vector<engine::Value>& values);
  engine::Status MarkTagsChanged(const std::vector<int64_t>& tags);
  // The tag ids of the index file keyed on each field (0: none).
  engine::Status TagOfFields(std::vector<int64_t>* tags);

  FilePair& files_;
  const engine::TableSchema& schema_;
  RecordWriter& writer_;
  KeyIndex& keys_;
  bool started_ = false;       // an import begun and not ended
  engine::ImportStart start_;  // what it said of itself
  int64_t entry_ = 0;          // its entry, once written (0: none yet)
  std::vector<std::pair<int64_t, std::vector<engine::Value>>> updates_;  // waiting to be written
  std::vector<std::vector<bool>> updatesSet_;  // the fields each changes (none: all)
  // SetFields' changes that came out of record order (from the first such on), sorted on disk
  // and written in record order by Flush; those before, in record order, go in groups.
  static constexpr size_t kSortedChangesMemory = size_t{1} << 20;
  std::unique_ptr<KeySorter> laterChanges_;
  bool writerCacheBounded_ = false;  // the change writer runs with its update cache
  bool sorting_ = false;
  int64_t lastSetRecord_ = 0;
  int64_t changed_ = 0;    // records SetFields changed
  int64_t unchanged_ = 0;  // and left as they were
  std::chrono::steady_clock::time_point firstUpdate_;
  std::vector<int64_t> fieldTags_;  // TagOfFields, read once
  bool fieldTagsRead_ = false;
  std::vector<bool> tagMarked_;  // per field: its tag is marked to be ordered anew
  // Find and Read go through a connection of their own, which sees what is committed, so that
  // they neither wait for nor hasten the record writer's groups.
  engine::Status OpenReader();
  // Where the field's records are found by key (KeyMatch.h): its tag, the tag's merged mark and
  // the highest record now.
  engine::Status PlacesOf(size_t field, KeyPlaces* places);
  sqlite::Connection reader_;  // the table file, and its index file attached as "ix"
  std::chrono::steady_clock::time_point readSince_;  // when its read transaction began
  sqlite::Statement readRecord_;
};

}  // namespace quorvane::tablefiles
