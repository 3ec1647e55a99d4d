// The index of an open table: its tags, and for each tag the keys of the records in key order
// in the index file (the format is described at the top of FileLayout.cpp). It brings an index
// file of an older format to the current one, brings the index in step with the records on
// open (Reconcile), keeps the keys of appended records in a KeySorter per tag, merges them into
// key order at Close (MergeAll), and checks a tag's order against the records (CheckOrder).
//
// Guarantees:
//  - After Reconcile, every tag's `ordered` rows hold exactly its keys of the records up to its
//    merged mark, and the mark is the highest record; a kill at any instant leaves either the
//    old mark with its keys or the new one with its keys, never half a merge.
//  - The index file is not written while records are appended: their keys wait in the sorters.
//  - An open followed by a close with nothing appended leaves the index file as it was.
//
// Threads: the sorters are used by whoever holds the record writer's turn (AddKeys, while a
// group is written; RecordWriter.h), and by open and Close while no writer runs; everything
// else is used by the one thread that uses the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/Status.h"
#include "tablefiles/FilePair.h"
#include "tablefiles/KeyRows.h"
#include "tablefiles/KeySorter.h"
#include "tablefiles/RecordGroup.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {

class KeyIndex {
 public:
  // The tags are read into schema->tags (ReadTags). Requires: files and schema outlive the index.
  KeyIndex(FilePair* files, engine::TableSchema* schema) : files_(*files), schema_(*schema) {}
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  // Brings an index file of the format with `keys` to the current one; leaves any other file as
  // it is, for the header check to say what it is. Requires: the index file open, not yet checked.
  engine::Status Upgrade();
  // Reads the tags of the index file into the schema, in tag order.
  // Requires: the index file's objects checked (CheckIndexFileObjects), the fields read.
  engine::Status ReadTags();
  // Makes the rows of the keys being merged on the index file's connection and prepares the
  // statements that put them into `ordered`; SQLite's code.
  int Prepare();
  // Makes the sorters: one per tag, their runs beside the index file, sharing the memory budget.
  void MakeSorters();
  // Brings the index in step with the records, in one transaction on both files.
  // Requires: MakeSorters done.
  engine::Status Reconcile();

  // Takes the keys of the records numbered in `ranges`, removed from the table, out of every
  // tag's order that is in step (not marked to be ordered anew), in one transaction of the index
  // file, and brings the tag's mark down to the highest record left; when that would cost more
  // than ordering the tag anew (no record left, the ranges many) it leaves the index to
  // Reconcile, which is to follow either way (a kill before this commits leaves the index to the
  // next open's Reconcile too). Requires: MakeSorters done, the records committed.
  engine::Status RemoveKeys(std::vector<std::pair<int64_t, int64_t>> ranges);

  // Adds the keys of a group of records just committed, numbered `records`, to the sorters; a
  // sorter that cannot keep them leaves the merge to read them from the records.
  // Requires: the record writer's turn.
  void AddKeys(const RecordGroup& group, const std::vector<int64_t>& records);

  // Merges every tag's keys above its mark in one transaction of the index file, turning what
  // the merge throws into its failure, with nothing of it kept. Where no other connection has
  // the index file open, the transaction goes through a rollback journal rather than the log:
  // the new pages of the keys are written once, into the file, instead of into the log and then
  // copied back, and only the few pages it changes are kept aside, so that the merge takes the
  // disk once for the keys, not twice. Either way it is one transaction: after a kill the next
  // open finds the old mark with its keys, or the new one with its keys.
  engine::Status MergeAll();

  size_t tagCount() const { return tagId_.size(); }
  // Ok when `ordered` holds exactly the tag's keys up to its merged mark; kCorrupt otherwise.
  // Requires: read transactions on both files.
  engine::Status CheckOrder(size_t tag);

  // Finalizes the statements, before the connections close.
  void Close();

 private:
  // Merges every tag's tail; what it throws is MergeAll's to handle.
  engine::Status MergeAllUnguarded();
  // Puts the index file in a rollback journal's mode, synced fully at the commit; false, with
  // the file left in its log's mode, where another connection has it open.
  bool LeaveLog();
  // Puts the index file back in its log's mode and its usual syncs.
  void ReturnToLog();
  // Merges the keys of the records above `upto` into `ordered` and records the new upto (and
  // verify 0); with `rewrite` the tag's row in merged is written also when no key was merged.
  // The keys come from the tag's sorter when `fromSorter` and it holds exactly those records,
  // else from the records (the sorter is emptied either way).
  // Requires: a write transaction on the index file, a read or write one on the table file.
  engine::Status MergeTail(size_t tag, int64_t upto, bool rewrite, bool fromSorter,
                           const std::string& what);
  // Removes the tag's keys from `ordered` that meet `condition` (" AND ..." on its columns, or
  // "" for all), as one statement without the per-row trigger; SQLite's code. Requires: a write
  // transaction on the index file.
  int DeleteOrdered(int64_t tagId, const std::string& condition);
  // Puts the sorter's keys into `ordered` for the tag, emptying the sorter; with keepHeld a key
  // that is there already is kept, else it fails the insert (*failure is SQLite's code).
  engine::Status InsertSorted(int64_t tagId, KeySorter& sorter, bool keepHeld,
                              const std::string& what, int* failure);
  // Puts the tag's keys of the records in (above, upto] into `sorter`, emptied first.
  engine::Status SortRecordKeys(KeySorter& sorter, size_t tag, int64_t above, int64_t upto);

  FilePair& files_;
  engine::TableSchema& schema_;
  std::vector<int> tagField_;  // the ordinal of each tag's field
  std::vector<int64_t> tagId_;
  // Per tag, the keys of the records stored since the last merge.
  std::vector<std::unique_ptr<KeySorter>> sorters_;
  // The keys of the batch being merged, as rows the insert reads (KeyRows.h).
  KeyRows keyRows_;
  // Per [keepHeld]: plain, and "OR IGNORE" to keep a key that is in its place already; each puts
  // the rows of keyRows_ into `ordered`, the tag at parameter 1.
  sqlite::Statement insertBatch_[2];
};

}  // namespace quorvane::tablefiles
