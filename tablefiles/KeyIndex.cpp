// Open brings the index in step, in one transaction on both files (write locks on the table file,
// then the index file, as every program takes them): rows of tags that are gone are removed; a
// tag without its row in merged, with `verify` set, or whose `ordered` count differs from the
// count of records up to `upto`, is ordered anew from every record; then the keys of the records
// above `upto` are read from the records, sorted and merged into `ordered`. Close merges the
// tail in one transaction of the index file, from the sorter when it holds exactly the keys of
// the records above `upto` (the usual case: this table alone appended since the last merge),
// else from the records; a kill leaves either the old `upto` or the new one, never half a merge.
#include "tablefiles/KeyIndex.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/ExceptionStatus.h"
#include "platform/FileServices.h"
#include "tablefiles/FileLayout.h"

namespace quorvane::tablefiles {

namespace {

using sqlite::QuoteIdentifier;
using sqlite::RunInts;
using sqlite::Statement;

// Memory the keys of appended records may take before they are sorted into a run on disk, shared
// by the tags of a table.
constexpr size_t kKeySortMemory = size_t{3} << 20;
constexpr size_t kMinKeySortMemory = size_t{256} << 10;
// Keys handed over at a time by the merge, each batch put into `ordered` by one run of the insert.
constexpr size_t kKeysPerBatch = 1024;
// A merge of at least this many keys goes through a rollback journal (MergeAll); a smaller one,
// whose log is small, through the log, which costs no change of the file's mode (and so leaves
// the file as it was where there is nothing to merge).
constexpr size_t kJournalMergeKeys = 10000;
// Removed records in at most this many ranges have their keys taken out of `ordered` in one
// pass over it (RemoveKeys); more, and the tag is ordered anew.
constexpr size_t kRemovedRangesAtMost = 16;

}  // namespace

engine::Status KeyIndex::ReadTags() {
  std::vector<StoredTag> tags;
  if (engine::Status s =
          tablefiles::ReadTags(files_.idx(), files_.indexPath(), schema_.fields, &tags);
      !s.ok()) {
    return s;
  }
  for (StoredTag& tag : tags) {
    tagId_.push_back(tag.id);
    tagField_.push_back(tag.field);
    schema_.tags.push_back(std::move(tag.tag));
  }
  return engine::Status::Ok();
}

int KeyIndex::Prepare() {
  sqlite3* idx = files_.idx().get();
  int code = keyRows_.Register(idx);
  // A key already in its place (left there by a damaged mark) is kept, not refused.
  for (int keepHeld = 0; keepHeld < 2 && code == SQLITE_OK; ++keepHeld) {
    code = insertBatch_[keepHeld].Prepare(
        idx, std::string("INSERT ") + (keepHeld ? "OR IGNORE " : "") +
                 "INTO ordered (tag, present, \"key\", record) SELECT ?1, " + KeyRows::kColumns +
                 " FROM " + KeyRows::kName);
  }
  return code;
}

void KeyIndex::MakeSorters() {
  const std::string& indexPath = files_.indexPath();
  const std::string sortDirectory =
      indexPath.rfind('/') == std::string::npos ? "." : indexPath.substr(0, indexPath.rfind('/'));
  for (size_t tag = 0; tag < tagId_.size(); ++tag) {
    sorters_.push_back(std::make_unique<KeySorter>(
        sortDirectory, std::max(kMinKeySortMemory, kKeySortMemory / tagId_.size())));
  }
}

void KeyIndex::AddKeys(const RecordGroup& group, const std::vector<int64_t>& records) {
  for (size_t tag = 0; tag < sorters_.size(); ++tag) {
    KeySorter& sorter = *sorters_[tag];
    const size_t field = static_cast<size_t>(tagField_[tag]);
    for (size_t i = 0; i < group.size() && !sorter.failed(); ++i) {
      (void)sorter.Add(group.Key(i, field, records[i]));
    }
  }
}

void KeyIndex::Close() {
  for (Statement& insert : insertBatch_) insert = Statement();
}

engine::Status KeyIndex::Upgrade() {
  std::optional<int64_t> id;
  std::optional<int64_t> version;
  // A file that cannot be read so is left to the header check, which says what it is.
  if (RunInts(files_.idx().get(), "PRAGMA application_id", {}, &id) != SQLITE_OK ||
      RunInts(files_.idx().get(), "PRAGMA user_version", {}, &version) != SQLITE_OK ||
      id != kIndexApplicationId || version != kKeysIndexFormatVersion ||
      sqlite3_db_readonly(files_.idx().get(), "main") == 1) {
    return engine::Status::Ok();
  }
  // `ordered` and `merged` mean what they meant; the keys in record order are no longer kept
  // (dropping the table drops its triggers).
  const int code = sqlite::Exec(files_.idx().get(),
                                "BEGIN IMMEDIATE; DROP TABLE IF EXISTS keys; "
                                "PRAGMA user_version=3; COMMIT");
  if (code != SQLITE_OK) {
    sqlite::Exec(files_.idx().get(), "ROLLBACK");
    return files_.IndexFailure(code, "cannot bring index file to format version 3");
  }
  return engine::Status::Ok();
}

engine::Status KeyIndex::SortRecordKeys(KeySorter& sorter, size_t tag, int64_t above,
                                        int64_t upto) {
  const std::string& field = schema_.fields[static_cast<size_t>(tagField_[tag])].name;
  Statement records;
  int code = records.Prepare(files_.db().get(),
                             "SELECT _recno, " + QuoteIdentifier(field) +
                                 " FROM main.records WHERE _recno > ?1 AND _recno <= ?2");
  if (code == SQLITE_OK) code = records.BindInt(1, above);
  if (code == SQLITE_OK) code = records.BindInt(2, upto);
  if (code != SQLITE_OK) return files_.TableFailure(code, "cannot read the keys of table file");
  sorter.Clear();
  while ((code = records.Step()) == SQLITE_ROW) {
    if (engine::Status s = sorter.Add(records.Column(1), records.ColumnInt(0)); !s.ok()) return s;
  }
  if (code != SQLITE_DONE) return files_.TableFailure(code, "cannot read the keys of table file");
  return engine::Status::Ok();
}

engine::Status KeyIndex::CheckOrder(size_t tag) {
  const int64_t id = tagId_[tag];
  const std::string where = "index file " + files_.indexPath() + ": tag " + schema_.tags[tag].name;
  const auto fail = [&](int code) { return files_.IndexFailure(code, "cannot check index file"); };
  std::optional<int64_t> upto;
  int code = RunInts(files_.idx().get(), "SELECT upto FROM merged WHERE tag = ?1", {id}, &upto);
  if (code != SQLITE_OK) return fail(code);
  if (!upto)
    return engine::Status::Error(engine::StatusCode::kCorrupt, where + " has no merged mark");
  // Both in key order: `ordered` as it is kept, the records' keys up to upto sorted the same way.
  KeySorter expected(sorters_[tag]->directory(), kKeySortMemory);
  if (engine::Status s = SortRecordKeys(expected, tag, 0, *upto); !s.ok()) return s;
  Statement ordered;
  code = ordered.Prepare(files_.idx().get(),
                         "SELECT CASE WHEN present THEN \"key\" END, record FROM ordered "
                         "WHERE tag = ?1 ORDER BY present, \"key\", record");
  if (code == SQLITE_OK) code = ordered.BindInt(1, id);
  if (code != SQLITE_OK) return fail(code);
  // What `ordered` holds that is not a record's key, at the first place where the two differ.
  const auto extra = [&](int64_t record) {
    if (record > *upto) {
      return engine::Status::Error(engine::StatusCode::kCorrupt,
                                   where + " holds record " + std::to_string(record) +
                                       " in key order beyond its keys up to record " +
                                       std::to_string(*upto));
    }
    return engine::Status::Error(
        engine::StatusCode::kCorrupt,
        where + " holds a wrong key for record " + std::to_string(record) + " in key order");
  };
  engine::Value held;
  int64_t heldRecord = 0;
  int step = SQLITE_ROW;
  const auto next = [&] {
    step = ordered.Step();
    if (step == SQLITE_ROW) {
      held = ordered.Column(0);
      heldRecord = ordered.ColumnInt(1);
    }
  };
  next();
  engine::Status result = expected.Drain([&](const SortedKey& key) -> engine::Status {
    if (step != SQLITE_ROW && step != SQLITE_DONE) return fail(step);
    if (step == SQLITE_ROW) {
      const SortedKey heldKey = SortedKey::Of(held, heldRecord);
      if (heldKey.SameAs(key)) {
        next();
        return engine::Status::Ok();
      }
      if (CompareKeys(heldKey, key) < 0) return extra(heldRecord);
    }
    return engine::Status::Error(
        engine::StatusCode::kCorrupt,
        where + " does not hold the key of record " + std::to_string(key.record) + " in key order");
  });
  if (!result.ok()) return result;
  if (step == SQLITE_ROW) return extra(heldRecord);
  if (step != SQLITE_DONE) return fail(step);
  return engine::Status::Ok();
}

engine::Status KeyIndex::Reconcile() {
  // Both files are locked for writing, so that no other program's commit falls between the
  // reading of the records and of the index.
  const std::string what = "cannot bring the index up to date for table file";
  if (engine::Status s = files_.Begin(what); !s.ok()) return s;
  const auto indexFailure = [&](int code) {
    return files_.Rollback(files_.IndexFailure(code, what));
  };
  // Rows of tags that are gone. The tags present are found by seeking from one to the next, so
  // that this costs a few lookups, not a pass over every key.
  for (const char* table : {"ordered", "merged"}) {
    std::vector<int64_t> strays;
    std::optional<int64_t> tag = INT64_MIN;
    for (;;) {
      const int64_t after = *tag;
      int code =
          RunInts(files_.idx().get(),
                  std::string("SELECT tag FROM ") + table + " WHERE tag > ?1 ORDER BY tag LIMIT 1",
                  {after}, &tag);
      if (code != SQLITE_OK) return indexFailure(code);
      if (!tag) break;
      // A damaged tree may give a tag again or go back; the seek would then never end.
      if (*tag <= after) {
        return files_.Rollback(engine::Status::Error(
            engine::StatusCode::kCorrupt, "index file " + files_.indexPath() + " is damaged: its " +
                                              table + " rows are out of order"));
      }
      if (std::find(tagId_.begin(), tagId_.end(), *tag) == tagId_.end()) strays.push_back(*tag);
    }
    for (int64_t stray : strays) {
      int code = RunInts(files_.idx().get(),
                         std::string("DELETE FROM ") + table + " WHERE tag = ?1", {stray});
      if (code != SQLITE_OK) return indexFailure(code);
    }
  }

  std::optional<int64_t> recordMax;
  int code = RunInts(files_.db().get(), "SELECT max(_recno) FROM main.records", {}, &recordMax);
  if (code != SQLITE_OK) return files_.Rollback(files_.TableFailure(code, what));
  std::optional<int64_t> recordCount;  // of the records up to each tag's mark, when needed
  int64_t countedUpto = -1;

  for (size_t tag = 0; tag < tagId_.size(); ++tag) {
    const int64_t id = tagId_[tag];
    std::optional<int64_t> upto;
    std::optional<int64_t> verify;
    code = RunInts(files_.idx().get(), "SELECT upto FROM merged WHERE tag = ?1", {id}, &upto);
    if (code == SQLITE_OK) {
      code = RunInts(files_.idx().get(), "SELECT verify FROM merged WHERE tag = ?1", {id}, &verify);
    }
    if (code != SQLITE_OK) return indexFailure(code);
    // A tag without its row in merged, or marked, is ordered anew from every record; so is one
    // whose order holds more or fewer keys than there are records up to its mark (rows put into
    // `ordered` by other tools, records removed from the table).
    bool rebuild = !upto || !verify || *verify != 0;
    if (!rebuild) {
      std::optional<int64_t> orderedCount;
      code = RunInts(files_.idx().get(), "SELECT count(*) FROM ordered WHERE tag = ?1", {id},
                     &orderedCount);
      if (code != SQLITE_OK) return indexFailure(code);
      if (countedUpto != *upto) {
        code =
            *upto >= recordMax.value_or(0)
                ? RunInts(files_.db().get(), "SELECT count(*) FROM main.records", {}, &recordCount)
                : RunInts(files_.db().get(), "SELECT count(*) FROM main.records WHERE _recno <= ?1",
                          {*upto}, &recordCount);
        if (code != SQLITE_OK) return files_.Rollback(files_.TableFailure(code, what));
        countedUpto = *upto;
      }
      rebuild = orderedCount != recordCount;
    }
    if (rebuild) {
      code = DeleteOrdered(id, "");
      if (code != SQLITE_OK) return indexFailure(code);
      upto = 0;
    }
    if (engine::Status s = MergeTail(tag, *upto, rebuild, false, what); !s.ok())
      return files_.Rollback(s);
  }
  code = sqlite::Exec(files_.idx().get(), "COMMIT");
  if (code != SQLITE_OK) return indexFailure(code);
  return files_.Rollback(engine::Status::Ok());  // the table file was only read
}

int KeyIndex::DeleteOrdered(int64_t tagId, const std::string& condition) {
  // The trigger that marks a tag whose rows are removed one by one (by other tools) would fire
  // for every key, and cost most of the time of the removal: it is dropped for the one statement
  // and made again from its statement in this transaction, so that no other connection ever
  // finds the file without it.
  std::string trigger;
  for (const SchemaObject& object : IndexFileObjects()) {
    if (object.type == "trigger" && object.name == "ordered_deleted") trigger = object.sql;
  }
  int code = sqlite::Exec(files_.idx().get(), "DROP TRIGGER main.ordered_deleted");
  if (code == SQLITE_OK) {
    code = RunInts(files_.idx().get(), "DELETE FROM ordered WHERE tag = ?1" + condition, {tagId});
  }
  if (code == SQLITE_OK) code = sqlite::Exec(files_.idx().get(), trigger.c_str());
  return code;
}

engine::Status KeyIndex::RemoveKeys(std::vector<std::pair<int64_t, int64_t>> ranges) {
  // Ranges that follow each other (the groups of one import, with no other program's records
  // between them) are one range.
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<int64_t, int64_t>> joined;
  for (const auto& range : ranges) {
    if (!joined.empty() && range.first <= joined.back().second + 1) {
      joined.back().second = std::max(joined.back().second, range.second);
    } else {
      joined.push_back(range);
    }
  }
  // Each key in `ordered` is looked at once for all the ranges; with many ranges (other
  // programs' records between the groups), or no record left, ordering anew costs less.
  if (joined.empty() || joined.size() > kRemovedRangesAtMost || tagId_.empty())
    return engine::Status::Ok();
  const std::string what = "cannot bring the index up to date for table file";
  if (engine::Status s = files_.Begin(what); !s.ok()) return s;
  std::optional<int64_t> recordMax;
  int code = RunInts(files_.db().get(), "SELECT max(_recno) FROM main.records", {}, &recordMax);
  if (code != SQLITE_OK) return files_.Rollback(files_.TableFailure(code, what));
  if (!recordMax) return files_.Rollback(engine::Status::Ok());
  std::string condition = " AND (";
  for (size_t i = 0; i < joined.size(); ++i) {
    condition += std::string(i > 0 ? " OR " : "") + "record BETWEEN " +
                 std::to_string(joined[i].first) + " AND " + std::to_string(joined[i].second);
  }
  condition += ")";
  for (const int64_t id : tagId_) {
    std::optional<int64_t> upto;
    std::optional<int64_t> verify;
    code = RunInts(files_.idx().get(), "SELECT upto FROM merged WHERE tag = ?1", {id}, &upto);
    if (code == SQLITE_OK) {
      code = RunInts(files_.idx().get(), "SELECT verify FROM merged WHERE tag = ?1", {id}, &verify);
    }
    // A tag that is to be ordered anew is left to Reconcile.
    if (code == SQLITE_OK && upto && verify && *verify == 0) {
      code = DeleteOrdered(id, condition);
      // The mark comes down to the highest record left, so that the numbers of records
      // appended next are above it.
      if (code == SQLITE_OK && *upto > *recordMax) {
        code = RunInts(files_.idx().get(), "UPDATE merged SET upto = ?2 WHERE tag = ?1",
                       {id, *recordMax});
      }
    }
    if (code != SQLITE_OK) return files_.Rollback(files_.IndexFailure(code, what));
  }
  FileStep("undo-keys-removed");
  code = sqlite::Exec(files_.idx().get(), "COMMIT");
  if (code != SQLITE_OK) return files_.Rollback(files_.IndexFailure(code, what));
  return files_.Rollback(engine::Status::Ok());  // the table file was only read
}

engine::Status KeyIndex::InsertSorted(int64_t tagId, KeySorter& sorter, bool keepHeld,
                                      const std::string& what, int* failure) {
  Statement& insert = insertBatch_[keepHeld];
  if (const int rc = sqlite3_bind_int64(insert.get(), 1, tagId); rc != SQLITE_OK) {
    *failure = rc;
    return files_.IndexFailure(rc, what);
  }
  // The keys come in batches (the last may be short), while the sorter merges the next batch;
  // each batch goes in with one run of the insert, which reads the keys where they lie.
  return sorter.DrainInBatches(kKeysPerBatch,
                               [&](const std::vector<SortedKey>& keys) -> engine::Status {
                                 keyRows_.Serve(&keys);
                                 const int rc = insert.Step();
                                 insert.Reset();
                                 keyRows_.Serve(nullptr);
                                 if (rc != SQLITE_DONE) {
                                   *failure = rc;
                                   return files_.IndexFailure(rc, what);
                                 }
                                 return engine::Status::Ok();
                               });
}

engine::Status KeyIndex::MergeTail(size_t tag, int64_t upto, bool rewrite, bool fromSorter,
                                   const std::string& what) {
  const int64_t id = tagId_[tag];
  KeySorter& sorter = *sorters_[tag];
  std::optional<int64_t> last;
  int code = RunInts(files_.db().get(), "SELECT max(_recno) FROM main.records", {}, &last);
  if (code != SQLITE_OK) return files_.TableFailure(code, what);
  const int64_t high = last.value_or(0);
  if (high > upto) {
    // The sorter serves when it holds the keys of every record number above the mark: as
    // many keys as numbers, all in that range, no number twice (each record is added once).
    // Records another program removed meanwhile show at the next open, whose count of the
    // records up to the mark then differs from the keys in order, and the order is built anew.
    const bool useSorter = fromSorter && !sorter.failed() && sorter.lowestRecord() == upto + 1 &&
                           sorter.highestRecord() == high &&
                           static_cast<int64_t>(sorter.count()) == high - upto;
    engine::Status inserted;
    if (useSorter) {
      // Above the mark `ordered` holds nothing, unless the mark was damaged while the table was
      // open: a key found in its place then undoes this tag's merge, which is done again from
      // the records, keeping the keys that are there.
      int failure = SQLITE_OK;
      code = sqlite::Exec(files_.idx().get(), "SAVEPOINT merge_tail");
      if (code != SQLITE_OK) return files_.IndexFailure(code, what);
      inserted = InsertSorted(id, sorter, false, what, &failure);
      if (!inserted.ok() && (failure & 0xff) == SQLITE_CONSTRAINT) {
        code = sqlite::Exec(files_.idx().get(), "ROLLBACK TO merge_tail");
        if (code != SQLITE_OK) return files_.IndexFailure(code, what);
        if (engine::Status s = SortRecordKeys(sorter, tag, upto, high); !s.ok()) return s;
        inserted = InsertSorted(id, sorter, true, what, &failure);
      }
      code = sqlite::Exec(files_.idx().get(), "RELEASE merge_tail");
      if (inserted.ok() && code != SQLITE_OK) return files_.IndexFailure(code, what);
    } else {
      if (engine::Status s = SortRecordKeys(sorter, tag, upto, high); !s.ok()) return s;
      int failure = SQLITE_OK;
      inserted = InsertSorted(id, sorter, true, what, &failure);
    }
    if (!inserted.ok()) return inserted;
  }
  sorter.Clear();
  // Nothing is written when nothing changes, so that an open and a close leave the file as it
  // was.
  if (rewrite || high > upto) {
    code = RunInts(files_.idx().get(),
                   "INSERT OR REPLACE INTO merged (tag, upto, verify) VALUES (?1, ?2, 0)",
                   {id, std::max(upto, high)});
    if (code != SQLITE_OK) return files_.IndexFailure(code, what);
  }
  return engine::Status::Ok();
}

engine::Status KeyIndex::MergeAllUnguarded() {
  if (tagId_.empty()) return engine::Status::Ok();
  const std::string what = "cannot put the keys in order in index file";
  int code = sqlite::Exec(files_.idx().get(), "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return files_.IndexFailure(code, what);
  // The records are read in one snapshot; other programs may append meanwhile, above it.
  code = sqlite::Exec(files_.db().get(), "BEGIN");
  if (code != SQLITE_OK) return files_.Rollback(files_.TableFailure(code, what));
  for (size_t tag = 0; tag < tagId_.size(); ++tag) {
    std::optional<int64_t> upto;
    code =
        RunInts(files_.idx().get(), "SELECT upto FROM merged WHERE tag = ?1", {tagId_[tag]}, &upto);
    if (code != SQLITE_OK) return files_.Rollback(files_.IndexFailure(code, what));
    // Without its row the tag waits for the next open, which orders it whole.
    if (!upto) {
      sorters_[tag]->Clear();
      continue;
    }
    if (engine::Status s = MergeTail(tag, *upto, false, true, what); !s.ok())
      return files_.Rollback(s);
  }
  code = sqlite::Exec(files_.idx().get(), "COMMIT");
  if (code != SQLITE_OK) return files_.Rollback(files_.IndexFailure(code, what));
  return files_.Rollback(engine::Status::Ok());  // the table file was only read
}

bool KeyIndex::LeaveLog() {
  sqlite3* idx = files_.idx().get();
  // A connection of another program keeps the file in its log's mode: the merge then goes
  // through the log, at once, without waiting for it.
  sqlite3_busy_timeout(idx, 0);
  Statement mode;
  int code = mode.Prepare(idx, "PRAGMA journal_mode=DELETE");
  const bool left =
      code == SQLITE_OK && mode.Step() == SQLITE_ROW && mode.ColumnText(0) == "delete";
  mode = Statement();
  sqlite3_busy_timeout(idx, sqlite::kBusyTimeoutMs);
  // The journal's commit syncs the journal before the file is changed, so that a kill, or the
  // machine's end, always finds it whole.
  if (left) code = sqlite::Exec(idx, "PRAGMA synchronous=FULL");
  return left;
}

void KeyIndex::ReturnToLog() {
  // What fails here leaves the merged keys committed in a file in the rollback journal's mode,
  // which every program reads; the next open of ours puts it back in its log's mode
  // (kConnectionSetUp).
  (void)sqlite::Exec(files_.idx().get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
}

engine::Status KeyIndex::MergeAll() {
  size_t keys = 0;
  for (const auto& sorter : sorters_) keys += sorter->count();
  const bool journaled = keys >= kJournalMergeKeys && LeaveLog();
  engine::Status status;
  try {
    status = MergeAllUnguarded();
  } catch (...) {
    status = engine::StatusOfCurrentException("cannot put the keys in order in index file",
                                              files_.indexPath());
    status = engine::Guarded("cannot put the keys in order in index file", files_.indexPath(),
                             [&] { return files_.Rollback(status); });
  }
  if (journaled) ReturnToLog();
  return status;
}

}  // namespace quorvane::tablefiles
