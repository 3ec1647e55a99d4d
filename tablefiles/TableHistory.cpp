#include "tablefiles/TableHistory.h"

#include <cassert>
#include <optional>

#include "engine/RecordImage.h"
#include "platform/FileServices.h"
#include "tablefiles/HistoryTables.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {

namespace {

using sqlite::QuoteIdentifier;
using sqlite::Statement;

// The caches of the connections an update by key reads and changes records with. An update
// touches pages all over the table file, so each cache fills whatever its size; bounded, they
// take 4.5 MiB less at 1,000,000 lines and no more time (measured on 1,000,000 lines: 3.0-3.3 s
// with these, 3.6-3.8 s with the reader's 4 MiB, 2 MiB of the index file and of its temporary
// store and the writer's 4 MiB).
constexpr const char* kReaderCacheSetUp =
    "PRAGMA main.cache_size=-1024; PRAGMA temp.cache_size=-256";
constexpr const char* kReaderIndexCacheSetUp = "PRAGMA ix.cache_size=-512";
constexpr const char* kChangeWriterCacheSetUp = "PRAGMA main.cache_size=-1024";
// What the change writer goes back to (kConnectionSetUp's cache).
constexpr const char* kWriterCacheSetUp = "PRAGMA main.cache_size=-4096";

// A text as the body of an SQL string literal: each single quote doubled.
std::string EscapedLiteral(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    escaped += c;
    if (c == '\'') escaped += '\'';
  }
  return escaped;
}

std::string Columns(const engine::TableSchema& schema) {
  std::string columns;
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    columns += (i > 0 ? ", " : "") + QuoteIdentifier(schema.fields[i].name);
  }
  return columns;
}

// Reads the record's values with `select` (?1 the record number); false when there is none.
int ReadWith(Statement& select, size_t count, int64_t record, std::vector<engine::Value>* values) {
  select.BindInt(1, record);
  int code = select.Step();
  if (code == SQLITE_ROW) {
    values->resize(count);
    for (size_t i = 0; i < count; ++i) (*values)[i] = select.Column(static_cast<int>(i));
  }
  select.Reset();
  return code;
}

}  // namespace

engine::Status TableHistory::Begin(const engine::ImportStart& start, int64_t* entry) {
  assert(entry != nullptr);
  if (entry_ != 0 || started_) {
    return engine::Status::Error(engine::StatusCode::kArgument,
                                 "an import is already recorded in table file " + files_.path());
  }
  start_ = start;
  started_ = true;
  *entry = 0;
  return engine::Status::Ok();
}

engine::Status TableHistory::BeforeWrite() {
  if (!started_ || entry_ != 0) return engine::Status::Ok();
  int64_t entry = 0;
  if (engine::Status s = writer_.CommitThen(
          [&] { return BeginHistoryEntry(files_.db().get(), files_.path(), start_, &entry); });
      !s.ok()) {
    return s;
  }
  entry_ = entry;
  return writer_.RecordRangesOf(entry_);
}

engine::Status TableHistory::End(int64_t lines, const std::string& outcome) {
  started_ = false;
  if (entry_ == 0) return engine::Status::Ok();
  // Its changes are written as its own first. A completed import is written whole before it
  // says so; a stopped one leaves its appended records' fate to the Commit that follows (its
  // groups still record their ranges as its own).
  engine::Status result = Flush();
  if (outcome == engine::ImportEntry::kCompleted) {
    if (engine::Status s = writer_.RecordRangesOf(0); !s.ok() && result.ok()) result = s;
  }
  const int64_t entry = entry_;
  entry_ = 0;
  if (engine::Status s = writer_.CommitThen(
          [&] { return EndHistoryEntry(files_.db().get(), files_.path(), entry, lines, outcome); });
      !s.ok() && result.ok()) {
    result = s;
  }
  return result;
}

engine::Status TableHistory::Entries(std::vector<engine::ImportEntry>* entries) {
  if (engine::Status s = Flush(); !s.ok()) return s;
  return writer_.CommitThen(
      [&] { return ReadHistoryEntries(files_.db().get(), files_.path(), entries); });
}

engine::Status TableHistory::TagOfFields(std::vector<int64_t>* tags) {
  tags->assign(schema_.fields.size(), 0);
  Statement select;
  int code = select.Prepare(files_.idx().get(), "SELECT tag, field FROM main.tags ORDER BY tag");
  while (code == SQLITE_OK && (code = select.Step()) == SQLITE_ROW) {
    const std::string field = select.ColumnText(1);
    for (size_t i = 0; i < schema_.fields.size(); ++i) {
      if (schema_.fields[i].name == field && (*tags)[i] == 0) (*tags)[i] = select.ColumnInt(0);
    }
    code = SQLITE_OK;
  }
  if (code != SQLITE_DONE) return files_.IndexFailure(code, "cannot read the tags of index file");
  return engine::Status::Ok();
}

engine::Status TableHistory::OpenReader() {
  if (reader_.isOpen()) {
    // One read transaction serves many lookups (each of its own would take and give back the
    // files' locks); it is renewed as often as updates are committed, so that it sees what
    // others commit meanwhile and holds no checkpoint back for long.
    if (std::chrono::steady_clock::now() - readSince_ < kUpdateAge) return engine::Status::Ok();
    int code = sqlite::Exec(reader_.get(), "COMMIT; BEGIN");
    if (code != SQLITE_OK)
      return sqlite::Failure(reader_, code, "cannot read table file", files_.path());
    readSince_ = std::chrono::steady_clock::now();
    return engine::Status::Ok();
  }
  int code = reader_.Open(files_.path(), false);
  if (code == SQLITE_OK) code = sqlite3_busy_timeout(reader_.get(), sqlite::kBusyTimeoutMs);
  if (code == SQLITE_OK) code = sqlite::Exec(reader_.get(), kReaderCacheSetUp);
  // The index file beside it, read in the same transactions.
  if (code == SQLITE_OK) {
    code = sqlite::Exec(
        reader_.get(),
        ("ATTACH DATABASE '" + EscapedLiteral(sqlite::FileUri(files_.indexPath(), "")) + "' AS ix")
            .c_str());
  }
  if (code == SQLITE_OK) code = sqlite::Exec(reader_.get(), kReaderIndexCacheSetUp);
  if (code == SQLITE_OK) code = sqlite::Exec(reader_.get(), "BEGIN");
  readSince_ = std::chrono::steady_clock::now();
  if (code != SQLITE_OK) {
    engine::Status failure =
        sqlite::Failure(reader_, code, "cannot read table file", files_.path());
    reader_.Close();
    return failure;
  }
  if (!fieldTagsRead_) {
    if (engine::Status s = TagOfFields(&fieldTags_); !s.ok()) return s;
    fieldTagsRead_ = true;
  }
  return engine::Status::Ok();
}

engine::Status TableHistory::PlacesOf(size_t field, KeyPlaces* places) {
  const std::string what = "cannot look up a record of table file";
  places->column = QuoteIdentifier(schema_.fields[field].name);
  places->tag = fieldTags_[field];
  if (places->tag != 0) {
    std::optional<int64_t> upto;
    const int code = sqlite::RunInts(reader_.get(), "SELECT upto FROM ix.merged WHERE tag = ?1",
                                     {places->tag}, &upto);
    if (code != SQLITE_OK) return files_.IndexFailure(code, what);
    places->upto = upto.value_or(0);
  }
  // The records above the mark are those of the table now: the records an import appends after
  // its first lookup are not looked at (a key that stands on two lines is refused before), so
  // that each lookup reads a few records, not every new one.
  std::optional<int64_t> high;
  const int code =
      sqlite::RunInts(reader_.get(), "SELECT max(_recno) FROM main.records", {}, &high);
  if (code != SQLITE_OK) return files_.TableFailure(code, what);
  places->high = high.value_or(0);
  return engine::Status::Ok();
}

engine::Status TableHistory::Match(size_t field, std::unique_ptr<engine::KeyMatches>* matches) {
  assert(field < schema_.fields.size() && matches != nullptr);
  if (engine::Status s = OpenReader(); !s.ok()) return s;
  const std::string& indexPath = files_.indexPath();
  const size_t slash = indexPath.rfind('/');
  *matches = std::make_unique<FileKeyMatches>(
      &reader_, files_.path(), slash == std::string::npos ? "." : indexPath.substr(0, slash),
      [this, field](KeyPlaces* places) -> engine::Status {
        if (engine::Status s = OpenReader(); !s.ok()) return s;
        return PlacesOf(field, places);
      });
  return engine::Status::Ok();
}

engine::Status TableHistory::Read(int64_t record, std::vector<engine::Value>* values) {
  assert(values != nullptr);
  if (engine::Status s = OpenReader(); !s.ok()) return s;
  int code = SQLITE_OK;
  if (readRecord_.get() == nullptr) {
    code = readRecord_.Prepare(
        reader_.get(), "SELECT " + Columns(schema_) + " FROM main.records WHERE _recno = ?1");
  }
  if (code == SQLITE_OK) code = ReadWith(readRecord_, schema_.fields.size(), record, values);
  if (code == SQLITE_DONE) {
    return engine::Status::Error(
        engine::StatusCode::kNotFound,
        "table file " + files_.path() + " has no record " + std::to_string(record));
  }
  if (code != SQLITE_ROW) return files_.TableFailure(code, "cannot read a record of table file");
  return engine::Status::Ok();
}

engine::Status TableHistory::Counts(int64_t* changed, int64_t* unchanged) {
  if (engine::Status s = Flush(); !s.ok()) return s;
  *changed = changed_;
  *unchanged = unchanged_;
  return engine::Status::Ok();
}

engine::Status TableHistory::Update(int64_t record, const std::vector<bool>* set,
                                    const std::vector<engine::Value>& values) {
  if (engine::Status s = BeforeWrite(); !s.ok()) return s;
  if (entry_ == 0) {
    return engine::Status::Error(
        engine::StatusCode::kArgument,
        "a record is changed only by an import recorded in the history: " + files_.path());
  }
  if (values.size() != schema_.fields.size()) {
    return engine::Status::Error(engine::StatusCode::kArgument,
                                 "cannot change a record of table file " + files_.path() + ": " +
                                     std::to_string(values.size()) + " values for " +
                                     std::to_string(schema_.fields.size()) + " fields");
  }
  if (set != nullptr && (sorting_ || record <= lastSetRecord_)) {
    // Out of record order: each change would touch a page of its own in the table file, and a
    // page again at each group; kept sorted on disk instead, and written in record order.
    if (set->size() != values.size()) {
      return engine::Status::Error(engine::StatusCode::kArgument,
                                   "cannot change a record of table file " + files_.path());
    }
    sorting_ = true;
    if (laterChanges_ == nullptr) {
      const std::string& indexPath = files_.indexPath();
      const size_t slash = indexPath.rfind('/');
      laterChanges_ = std::make_unique<KeySorter>(
          slash == std::string::npos ? "." : indexPath.substr(0, slash), kSortedChangesMemory);
    }
    return laterChanges_->Add(engine::Value(engine::Bytes{EncodeChange(record, *set, values)}),
                              record);
  }
  if (set != nullptr) lastSetRecord_ = record;
  if (updates_.empty()) firstUpdate_ = std::chrono::steady_clock::now();
  updates_.emplace_back(record, values);
  updatesSet_.resize(updates_.size());
  if (set != nullptr && set->size() == values.size()) updatesSet_.back() = *set;
  if (updates_.size() >= kUpdateGroup ||
      std::chrono::steady_clock::now() - firstUpdate_ >= kUpdateAge) {
    return WriteWaiting();
  }
  return engine::Status::Ok();
}

std::string TableHistory::EncodeChange(int64_t record, const std::vector<bool>& set,
                                       const std::vector<engine::Value>& values) {
  // The record number big-endian first, so that the changes sort in record order; then one byte
  // per field (set or not), then the values.
  std::string change(8, '\0');
  for (int i = 0; i < 8; ++i) {
    change[static_cast<size_t>(i)] =
        static_cast<char>((static_cast<uint64_t>(record) >> (56 - 8 * i)) & 0xff);
  }
  for (bool marked : set) change.push_back(marked ? '\1' : '\0');
  change += engine::EncodeRecord(values);
  return change;
}

engine::Status TableHistory::Flush() {
  engine::Status result = WriteAllChanges();
  if (writerCacheBounded_) {
    engine::Status restored = writer_.CommitThen([this]() -> engine::Status {
      const int code = sqlite::Exec(files_.db().get(), kWriterCacheSetUp);
      if (code != SQLITE_OK) return files_.TableFailure(code, "cannot set up table file");
      return engine::Status::Ok();
    });
    writerCacheBounded_ = false;
    if (result.ok()) result = restored;
  }
  return result;
}

engine::Status TableHistory::WriteAllChanges() {
  if (engine::Status s = WriteWaiting(); !s.ok()) return s;
  if (laterChanges_ == nullptr || laterChanges_->count() == 0) return engine::Status::Ok();
  const size_t count = schema_.fields.size();
  engine::Status drained = laterChanges_->Drain([&](const SortedKey& key) -> engine::Status {
    const std::string_view change = key.bytes;
    if (change.size() < 8 + count) {
      return engine::Status::Error(engine::StatusCode::kCorrupt,
                                   "a change being sorted was damaged: " + files_.path());
    }
    uint64_t record = 0;
    for (size_t i = 0; i < 8; ++i) record = (record << 8) | static_cast<unsigned char>(change[i]);
    std::vector<bool> set(count);
    for (size_t i = 0; i < count; ++i) set[i] = change[8 + i] != '\0';
    std::vector<engine::Value> values;
    if (!engine::DecodeRecord(std::string(change.substr(8 + count)), count, &values)) {
      return engine::Status::Error(engine::StatusCode::kCorrupt,
                                   "a change being sorted was damaged: " + files_.path());
    }
    updates_.emplace_back(static_cast<int64_t>(record), std::move(values));
    updatesSet_.push_back(std::move(set));
    return updates_.size() >= kUpdateGroup ? WriteWaiting() : engine::Status::Ok();
  });
  if (!drained.ok()) {
    updates_.clear();
    updatesSet_.clear();
    return drained;
  }
  return WriteWaiting();
}

engine::Status TableHistory::WriteWaiting() {
  if (updates_.empty()) return engine::Status::Ok();
  // The reading connection lets go of its snapshot first (its next read takes a new one), so
  // that the checkpoint that starts the log again after this commit does not wait for it.
  if (reader_.isOpen()) {
    const int code = sqlite::Exec(reader_.get(), "COMMIT; BEGIN");
    if (code != SQLITE_OK)
      return sqlite::Failure(reader_, code, "cannot read table file", files_.path());
    readSince_ = std::chrono::steady_clock::now();
  }
  engine::Status result = writer_.CommitThen([this] { return WriteUpdates(); });
  updates_.clear();
  updatesSet_.clear();
  return result;
}

engine::Status TableHistory::MarkTagsChanged(const std::vector<int64_t>& tags) {
  for (int64_t tag : tags) {
    const int code = sqlite::RunInts(files_.idx().get(),
                                     "UPDATE main.merged SET verify = 1 WHERE tag = ?1", {tag});
    if (code != SQLITE_OK) {
      return files_.IndexFailure(code, "cannot mark the order of index file");
    }
  }
  return engine::Status::Ok();
}

engine::Status TableHistory::WriteUpdates() {
  const std::string what = "cannot change a record of table file";
  if (!fieldTagsRead_) {
    if (engine::Status s = TagOfFields(&fieldTags_); !s.ok()) return s;
    fieldTagsRead_ = true;
  }
  tagMarked_.resize(schema_.fields.size(), false);
  sqlite3* db = files_.db().get();
  const size_t count = schema_.fields.size();
  std::string set;
  for (size_t i = 0; i < count; ++i) {
    set += (i > 0 ? ", " : "") + QuoteIdentifier(schema_.fields[i].name) + " = ?" +
           std::to_string(i + 2);
  }
  Statement select, update, change;
  // The change writer is the table's own connection (its record writer's too, whose mutex this
  // runs under): its cache is bounded while the update changes records all over the table, and
  // given back its own size when the changes are written (Flush).
  int code = writerCacheBounded_ ? SQLITE_OK : sqlite::Exec(db, kChangeWriterCacheSetUp);
  writerCacheBounded_ = code == SQLITE_OK;
  if (code == SQLITE_OK) code = sqlite::Exec(db, "BEGIN IMMEDIATE");
  // The import's own changes, which the history keeps, are not another program's.
  if (code == SQLITE_OK) code = sqlite::RunInts(db, kBeginOwnChanges, {entry_});
  if (code == SQLITE_OK) {
    code =
        select.Prepare(db, "SELECT " + Columns(schema_) + " FROM main.records WHERE _recno = ?1");
  }
  if (code == SQLITE_OK) {
    code = update.Prepare(db, "UPDATE main.records SET " + set + " WHERE _recno = ?1");
  }
  if (code == SQLITE_OK) code = change.Prepare(db, kInsertHistoryChange);
  if (code != SQLITE_OK) return files_.Rollback(files_.TableFailure(code, what));
  std::vector<engine::Value> old, merged;
  int64_t changed = 0, unchanged = 0;
  for (size_t u = 0; u < updates_.size(); ++u) {
    const int64_t record = updates_[u].first;
    code = ReadWith(select, count, record, &old);
    // Only the fields marked change, where marks were given; nothing is written when none does.
    const std::vector<bool>* set =
        u < updatesSet_.size() && !updatesSet_[u].empty() ? &updatesSet_[u] : nullptr;
    if (code == SQLITE_ROW && set != nullptr) {
      merged = old;
      for (size_t i = 0; i < count; ++i) {
        if ((*set)[i]) merged[i] = updates_[u].second[i];
      }
      if (merged == old) {
        ++unchanged;
        continue;
      }
      ++changed;
    }
    const std::vector<engine::Value>& values = set != nullptr ? merged : updates_[u].second;
    if (code == SQLITE_DONE) {
      return files_.Rollback(engine::Status::Error(
          engine::StatusCode::kNotFound, what + " " + files_.path() + ": record " +
                                             std::to_string(record) + " is not there (any more)"));
    }
    if (code != SQLITE_ROW) return files_.Rollback(files_.TableFailure(code, what));
    std::vector<int64_t> marks;
    for (size_t i = 0; i < count; ++i) {
      if (fieldTags_[i] != 0 && !tagMarked_[i] && !(old[i] == values[i])) {
        marks.push_back(fieldTags_[i]);
        tagMarked_[i] = true;
      }
    }
    // The index learns before the records change that its order is to be made anew.
    if (engine::Status s = MarkTagsChanged(marks); !s.ok()) return files_.Rollback(s);
    update.BindInt(1, record);
    for (size_t i = 0; i < count; ++i) update.Bind(static_cast<int>(i + 2), values[i]);
    code = update.Step();
    update.Reset();
    if (code == SQLITE_DONE) {
      change.BindInt(1, entry_);
      change.BindInt(2, record);
      const std::string before = engine::EncodeRecord(old);
      const std::string after = engine::EncodeRecord(values);
      sqlite3_bind_blob(change.get(), 3, before.data(), static_cast<int>(before.size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_blob(change.get(), 4, after.data(), static_cast<int>(after.size()),
                        SQLITE_TRANSIENT);
      code = change.Step();
      change.Reset();
    }
    if (code != SQLITE_DONE) return files_.Rollback(files_.TableFailure(code, what));
  }
  code = sqlite::Exec(db, kEndOwnChanges);
  if (code == SQLITE_OK) code = sqlite::Exec(db, "COMMIT");
  if (code != SQLITE_OK) return files_.Rollback(files_.TableFailure(code, what));
  changed_ += changed;
  unchanged_ += unchanged;
  return engine::Status::Ok();
}

engine::Status TableHistory::Undo(const engine::ImportEntry& entry, std::string* done) {
  assert(done != nullptr);
  if (engine::Status s = Flush(); !s.ok()) return s;
  return writer_.CommitThen([&]() -> engine::Status {
    const std::string what = "cannot undo the import in table file";
    sqlite3* db = files_.db().get();
    const size_t count = schema_.fields.size();
    std::vector<std::pair<int64_t, int64_t>> ranges;
    if (engine::Status s = ReadHistoryRanges(db, files_.path(), entry.entry, &ranges); !s.ok())
      return s;
    // The records it changed must hold what it left in them: a record changed since (by
    // another program) is not overwritten. The changes are read twice, to check them all and
    // then to put the old values back, so that memory does not grow with them.
    std::string set;
    for (size_t i = 0; i < count; ++i) {
      set += (i > 0 ? ", " : "") + QuoteIdentifier(schema_.fields[i].name) + " = ?" +
             std::to_string(i + 2);
    }
    int64_t changed = 0;
    const auto eachChange = [&](bool restore) -> engine::Status {
      Statement select, current, update;
      int code = select.Prepare(
          db, "SELECT record, old, new FROM main.history_changes WHERE entry = ?1 ORDER BY record");
      if (code == SQLITE_OK) {
        code = current.Prepare(
            db, "SELECT " + Columns(schema_) + " FROM main.records WHERE _recno = ?1");
      }
      if (code == SQLITE_OK && restore) {
        code = update.Prepare(db, "UPDATE main.records SET " + set + " WHERE _recno = ?1");
      }
      if (code == SQLITE_OK) code = select.BindInt(1, entry.entry);
      std::vector<engine::Value> before, after, now;
      changed = 0;
      while (code == SQLITE_OK && (code = select.Step()) == SQLITE_ROW) {
        const int64_t record = select.ColumnInt(0);
        const engine::Value oldImage = select.Column(1);
        const engine::Value newImage = select.Column(2);
        const auto* oldBytes = std::get_if<engine::Bytes>(&oldImage);
        const auto* newBytes = std::get_if<engine::Bytes>(&newImage);
        if (oldBytes == nullptr || newBytes == nullptr ||
            !engine::DecodeRecord(oldBytes->data, count, &before) ||
            !engine::DecodeRecord(newBytes->data, count, &after)) {
          return engine::Status::Error(engine::StatusCode::kCorrupt,
                                       "the history of table file " + files_.path() +
                                           " holds a damaged change of record " +
                                           std::to_string(record) + "; nothing was undone");
        }
        ++changed;
        if (restore) {
          update.BindInt(1, record);
          for (size_t i = 0; i < count; ++i) update.Bind(static_cast<int>(i + 2), before[i]);
          code = update.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
          update.Reset();
          continue;
        }
        code = ReadWith(current, count, record, &now);
        if (code != SQLITE_ROW && code != SQLITE_DONE) break;
        if (code == SQLITE_DONE || now != after) {
          return engine::Status::Error(
              engine::StatusCode::kInvalid,
              "cannot undo import " + std::to_string(entry.entry) + ": record " +
                  std::to_string(record) + " of " + files_.path() +
                  (code == SQLITE_DONE ? " is gone" : " was changed since") +
                  "; nothing was undone");
        }
        code = SQLITE_OK;
      }
      if (code != SQLITE_DONE) return files_.TableFailure(code, what);
      return engine::Status::Ok();
    };
    // The check and the change in one write transaction of the table file, so that no other
    // program's write falls between them.
    int code = sqlite::Exec(db, "BEGIN IMMEDIATE");
    // A history made before the records' changes were watched gets its tables now; the undo's
    // own changes are not another program's.
    if (code == SQLITE_OK) code = MakeHistoryTables(db);
    if (code == SQLITE_OK) code = sqlite::RunInts(db, kBeginOwnChanges, {entry.entry});
    if (code != SQLITE_OK) return files_.Rollback(files_.TableFailure(code, what));
    if (engine::Status s = eachChange(false); !s.ok()) return files_.Rollback(s);
    // The records it added must be as it stored them (each change of another program since is
    // noted by the history's trigger).
    int64_t touched = 0;
    if (engine::Status s = FirstTouchedRecord(db, files_.path(), ranges, &touched); !s.ok()) {
      return files_.Rollback(s);
    }
    if (touched != 0) {
      return files_.Rollback(engine::Status::Error(
          engine::StatusCode::kInvalid, "cannot undo import " + std::to_string(entry.entry) +
                                            ": record " + std::to_string(touched) + " of " +
                                            files_.path() +
                                            " was changed since; nothing was undone"));
    }
    // The index is told first that its order is to be made anew (the values go back), so that a
    // kill after the records changed leaves that to the next open.
    if (changed > 0) {
      if (!fieldTagsRead_) {
        if (engine::Status s = TagOfFields(&fieldTags_); !s.ok()) return files_.Rollback(s);
        fieldTagsRead_ = true;
      }
      std::vector<int64_t> tags;
      for (int64_t tag : fieldTags_) {
        if (tag != 0) tags.push_back(tag);
      }
      if (engine::Status s = MarkTagsChanged(tags); !s.ok()) return files_.Rollback(s);
    }
    FileStep("undo-index-marked");
    // When the import's records are all the table holds, they go at once (SQLite then drops
    // the tree's pages whole instead of deleting record by record).
    std::optional<int64_t> total;
    code = sqlite::RunInts(db, "SELECT count(*) FROM main.records", {}, &total);
    int64_t inRanges = 0;
    for (const auto& [first, last] : ranges) inRanges += last - first + 1;
    if (code == SQLITE_OK && !ranges.empty() && total.value_or(0) == inRanges) {
      code = sqlite::Exec(db, "DELETE FROM main.records");
    } else {
      for (const auto& [first, last] : ranges) {
        if (code != SQLITE_OK) break;
        code = sqlite::RunInts(db, "DELETE FROM main.records WHERE _recno BETWEEN ?1 AND ?2",
                               {first, last});
      }
    }
    if (code == SQLITE_OK && changed > 0) {
      // In the undo's transaction, which no other program's write can enter since the check:
      // the set's lock is held alone.
      if (engine::Status s = eachChange(true); !s.ok()) return files_.Rollback(s);
    }
    if (code == SQLITE_OK) {
      if (engine::Status s = ForgetTouchedRecords(db, files_.path(), ranges); !s.ok()) {
        return files_.Rollback(s);
      }
      code =
          sqlite::RunInts(db, "UPDATE main.history SET undone = 1 WHERE entry = ?1", {entry.entry});
    }
    if (code == SQLITE_OK) code = sqlite::Exec(db, kEndOwnChanges);
    if (code != SQLITE_OK) return files_.Rollback(files_.TableFailure(code, what));
    FileStep("undo-records-changed");
    code = sqlite::Exec(db, "COMMIT");
    if (code != SQLITE_OK) return files_.Rollback(files_.TableFailure(code, what));
    FileStep("undo-committed");
    int64_t removed = 0;
    for (const auto& [first, last] : ranges) removed += last - first + 1;
    *done = "undid import " + std::to_string(entry.entry) + " (" + entry.start.mode + " of " +
            entry.start.source + ", " + entry.started + "): ";
    if (changed > 0) {
      *done += "put back the old values of " + std::to_string(changed) + " records and ";
    }
    *done += "removed " + std::to_string(removed) + (changed == 0 ? " records" : " new records");
    if (removed > 0) {
      *done += " (" + std::to_string(ranges.front().first) + " to " +
               std::to_string(ranges.back().second) + ")";
    }
    *done += "\n";
    // The order of the index follows the records now (the records removed and the values put
    // back); a kill before this leaves it to the next open.
    if (engine::Status s = keys_.RemoveKeys(ranges); !s.ok()) return s;
    return keys_.Reconcile();
  });
}

void TableHistory::Close() {
  updates_.clear();
  if (laterChanges_ != nullptr) laterChanges_->Clear();
  updatesSet_.clear();
  readRecord_ = Statement();
  if (reader_.isOpen()) sqlite::Exec(reader_.get(), "COMMIT");  // it only read
  reader_.Close();
}

}  // namespace quorvane::tablefiles
