/*
 * Keeps one table open on a server connection of its own, taking appended records, changes of
 * records by number, scans and the history entry of an import. Appended rows go through a group
 * writer that shares the connection and its mutex, while changes wait in updates_ until a group is
 * due or a call such as Commit needs them written. An import runs from BeginImport to EndImport,
 * and its entry is made lazily by the first record appended or changed. Code here flushes the
 * writer before it takes the mutex, since the writer's own COPY needs it. Close writes what waits,
 * keeps the tallies for NotStored and lets go of the lock and the connection.
 */
#include "pgstore/PgTable.h"

#include <utility>

#include "engine/ValueForm.h"
#include "pgstore/ColumnForm.h"
#include "pgstore/CopyGroupWriter.h"
#include "pgstore/PgConnection.h"
#include "pgstore/PgHistory.h"
#include "pgstore/PgKeyMatch.h"
#include "pgstore/TableCatalog.h"
#include "pgstore/TableLock.h"

namespace quorvane::pgstore {

using engine::FieldDef;
using engine::FieldType;
using engine::StatusCode;

namespace {

// Records read from the server at a time while scanning a table.
constexpr int kScanBatch = 2000;

Status Corrupt(const std::string& text) { return Status::Error(StatusCode::kCorrupt, text); }

}  // namespace

// The connection serves this call alone, and the transaction means that a failure leaves neither a
// catalog entry nor a records table behind.
Status PgTable::Create(const std::string& conninfo, const std::string& name,
                       const TableSchema& schema) {
  std::unique_ptr<PgConnection> db;
  if (Status s = PgConnection::Connect(conninfo, &db); !s.ok()) return s;
  return db->Transaction([&] { return MakeTable(*db, name, schema, /*unfinished=*/false); },
                         "cannot make table " + name);
}

// The shared lock belongs to the session, so the same connection must pass into the PgTable. When
// a later step fails, the connection goes out of scope and the lock goes with its session.
Status PgTable::Open(const std::string& conninfo, const std::string& name,
                     std::unique_ptr<PgTable>* table) {
  std::unique_ptr<PgConnection> db;
  if (Status s = PgConnection::Connect(conninfo, &db); !s.ok()) return s;
  // The lock first: a replace that holds it is waited for, and the layout read is then the one of
  // the table it made.
  if (Status s = HoldTableShared(*db, name); !s.ok()) return s;
  TableSchema schema;
  if (Status s = ReadLayout(*db, name, &schema); !s.ok()) return s;
  if (Status s = CheckRecordsTable(*db, name); !s.ok()) return s;
  table->reset(new PgTable(name, std::move(db), std::move(schema)));
  return Status::Ok();
}

PgTable::PgTable(std::string name, std::unique_ptr<PgConnection> db, TableSchema schema)
    : name_(std::move(name)),
      what_("cannot append to table " + name_),
      db_(std::move(db)),
      schema_(std::move(schema)) {
  // The COPY names its columns and leaves out the auto-increment ones, so that the server fills
  // those in. For an auto-increment id followed by name and city, the list holds name and city.
  // Append must skip the same fields in the same order, or values land in the wrong columns.
  std::string columns;
  for (const FieldDef& def : schema_.fields) {
    if (def.type == FieldType::kAutoInc) continue;
    columns += (columns.empty() ? "" : ", ") + db_->Quote(def.name);
  }
  writer_ = std::make_unique<CopyGroupWriter>(
      db_.get(), &connectionMutex_,
      "COPY " + db_->Qualified(name_) + " (" + columns + ") FROM STDIN", what_);
}

PgTable::~PgTable() { Close(); }

Status PgTable::Closed() const {
  return Status::Error(StatusCode::kArgument, "table is closed: " + name_);
}

Status PgTable::Append(const std::vector<Value>& record) {
  if (closed_) return Closed();
  if (record.size() != schema_.fields.size()) {
    return Status::Error(StatusCode::kArgument,
                         what_ + " (" + std::to_string(record.size()) + " values for " +
                             std::to_string(schema_.fields.size()) + " fields)");
  }
  // Every value is checked before the record is taken, so that a refused record leaves nothing.
  for (size_t i = 0; i < record.size(); ++i) {
    const FieldDef& def = schema_.fields[i];
    // A value given for an auto-increment field is neither checked nor sent.
    if (def.type == FieldType::kAutoInc) continue;
    Status s = engine::CheckValueForm(def, record[i]);
    if (s.ok()) s = CheckColumnForm(def, record[i]);
    if (!s.ok()) return Status::Error(s.code(), what_ + " (" + s.text() + ")");
  }
  // Comes after the checks, so that an import whose first record is refused does not get an entry
  // for it.
  if (Status s = BeforeWrite(); !s.ok()) return s;
  row_.clear();
  bool first = true;
  for (size_t i = 0; i < record.size(); ++i) {
    const FieldDef& def = schema_.fields[i];
    if (def.type == FieldType::kAutoInc) continue;
    // The separator depends on the first field written, not on i, because an auto-increment field
    // at the front is skipped. Two plain values Ann and Oslo become "Ann", a tab, "Oslo" and a
    // newline.
    if (!first) row_.push_back('\t');
    first = false;
    AppendCopyText(def, record[i], &row_);
  }
  row_.push_back('\n');
  if (Status s = writer_->Add(row_); !s.ok()) return s;
  // Counts only the rows the writer took, as NotStored subtracts the writer's tally from this
  // number.
  ++appended_;
  return Status::Ok();
}

// What waits is what remains of the records taken: with 10 appended, 7 committed and 2 of unknown
// fate, 1 is waiting. Once closed there is no writer to ask, so the numbers Close saved are given.
void PgTable::NotStored(int64_t* waiting, int64_t* unknown) const {
  if (closed_) {
    *waiting = closedWaiting_;
    *unknown = closedUnknown_;
    return;
  }
  int64_t committed = 0;
  (void)writer_->Tally(&committed, unknown);
  *waiting = appended_ - committed - *unknown;
}

Status PgTable::Commit() {
  if (closed_) return Closed();
  // A failure here returns before the writer is asked to flush, so the caller cannot take an Ok as
  // covering only the appended records.
  if (Status s = FlushUpdates(); !s.ok()) return s;
  return writer_->Flush();
}

// Both kinds of waiting work are tried even if the first fails, and the table ends up closed
// either way. A failure of the appended records is the one reported when both fail. A second call
// returns Ok whatever the first one returned, so the first result is the one to look at.
Status PgTable::Close() {
  if (closed_) return Status::Ok();
  const Status updated = FlushUpdates();
  Status result = writer_->Flush();
  // Must run while the writer still exists and closed_ is still false; afterwards NotStored only
  // repeats these two fields.
  NotStored(&closedWaiting_, &closedUnknown_);
  if (!result.ok()) {
    result = Status::Error(result.code(), result.text() + "; " + std::to_string(closedWaiting_) +
                                              " appended records were not stored");
  }
  // The writer goes before the connection it points to, and before the mutex is taken below, which
  // its thread also uses.
  writer_.reset();
  // Lets go of the table's lock before the session ends, so that a replace right after this
  // close finds the table free; should that fail (a connection already lost), the session's end
  // below lets go of it all the same, and the records' fate is told by the flush above.
  engine::MutexLock lock(&connectionMutex_);
  (void)ReleaseTableShared(*db_, name_);
  db_.reset();
  closed_ = true;
  // FlushUpdates leaves a failed group in updates_, so its size is the number of changes lost.
  // That is why the list is cleared only after this text is made.
  if (result.ok() && !updated.ok()) {
    result = Status::Error(updated.code(), updated.text() + "; " + std::to_string(updates_.size()) +
                                               " changed records were not stored");
  }
  updates_.clear();
  return result;
}

Status PgTable::RecordCount(int64_t* count) const {
  if (closed_) return Closed();
  // Brings in the rows still waiting in the writer, so that the count includes every record
  // appended through this object. Changes in updates_ do not alter the count and are left waiting.
  if (Status s = writer_->Flush(); !s.ok()) return s;
  engine::MutexLock lock(&connectionMutex_);
  PgResult result;
  if (Status s = db_->Run("SELECT count(*) FROM " + db_->Qualified(name_), {},
                          "cannot count the records of table " + name_, &result);
      !s.ok()) {
    return s;
  }
  if (!result.Integer(0, 0, count)) {
    return Corrupt("table " + name_ + " (" + db_->server() + ") gave no count of its records");
  }
  return Status::Ok();
}

// Reads through a cursor, so that a large table is never held in memory whole. The cursor lives
// only in its transaction, whose end closes it on success and failure alike. The mutex is held
// throughout, so visit must not call back into this table. Changes still waiting in updates_ are
// not seen.
Status PgTable::Scan(const std::function<Status(int64_t, const std::vector<Value>&)>& visit) const {
  if (closed_) return Closed();
  if (Status s = writer_->Flush(); !s.ok()) return s;
  engine::MutexLock lock(&connectionMutex_);
  PgConnection& db = *db_;  // used under the lock, which the scan holds to its end
  std::string columns = "\"_recno\"";
  for (const FieldDef& def : schema_.fields) columns += ", " + db.Quote(def.name);
  const std::string what = "cannot read the records of table " + name_;
  return db.Transaction(
      [&]() -> Status {
        if (Status s = db.Execute("DECLARE quorvane_scan NO SCROLL CURSOR FOR SELECT " + columns +
                                      " FROM " + db.Qualified(name_) + " ORDER BY \"_recno\"",
                                  what);
            !s.ok()) {
          return s;
        }
        const std::string fetch =
            "FETCH FORWARD " + std::to_string(kScanBatch) + " FROM quorvane_scan";
        // One vector is reused for every row, so visit must copy what it wants to keep.
        std::vector<Value> record(schema_.fields.size());
        for (;;) {
          PgResult batch;
          if (Status s = db.Run(fetch, {}, what, &batch); !s.ok()) return s;
          for (int row = 0; row < batch.rows(); ++row) {
            int64_t number = 0;
            if (!batch.Integer(row, 0, &number) || number <= 0) {
              return Corrupt("table " + name_ + " (" + db.server() +
                             ") has a row whose _recno is " +
                             (batch.IsNull(row, 0) ? std::string("empty")
                                                   : "'" + std::string(batch.Text(row, 0)) + "'") +
                             ", which is not a record number");
            }
            for (size_t i = 0; i < record.size(); ++i) {
              // Column 0 is _recno, so field i stands in column i + 1.
              const int column = static_cast<int>(i) + 1;
              if (batch.IsNull(row, column)) {
                record[i] = std::monostate{};
              } else if (Status s =
                             ReadColumnText(schema_.fields[i], batch.Text(row, column), &record[i]);
                         !s.ok()) {
                return Corrupt("table " + name_ + " (" + db.server() + "), record " +
                               std::to_string(number) + ": " + s.text());
              }
            }
            // An error from visit ends the scan and is returned as it is; ForEachRecord uses this
            // to stop early.
            if (Status s = visit(number, record); !s.ok()) return s;
          }
          // A short batch is the last one. With 4500 records the batches are 2000, 2000 and 500;
          // with 4000 a third, empty batch ends the loop.
          if (batch.rows() < kScanBatch) return Status::Ok();
        }
      },
      what);
}

// The flag tells a stop asked for by the visitor, which is a success, from a real failure of the
// scan, which is passed on.
Status PgTable::ForEachRecord(const std::function<bool(const std::vector<Value>&)>& visit) const {
  bool stopped = false;
  const Status s = Scan([&](int64_t, const std::vector<Value>& record) {
    if (visit(record)) return Status::Ok();
    stopped = true;  // ends the scan; its read-only transaction is merely rolled back
    return Status::Error(StatusCode::kArgument, "stopped by the visitor");
  });
  return stopped ? Status::Ok() : s;
}

Status PgTable::Check() const {
  if (closed_) return Closed();
  std::string where;
  {
    // Held for this block only, because Scan below takes the same mutex.
    engine::MutexLock lock(&connectionMutex_);
    where = "table " + name_ + " (" + db_->server() + ")";
    PgResult columns;
    // to_regclass gives null for a table that does not exist, so a missing table shows up as 0
    // columns and fails the count below. Dropped columns keep their place in pg_attribute and must
    // be filtered out.
    if (Status s = db_->Run("SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute "
                            "WHERE attrelid = to_regclass($1) AND attnum > 0 AND NOT attisdropped "
                            "ORDER BY attnum",
                            {db_->Qualified(name_)}, "cannot check " + where, &columns);
        !s.ok()) {
      return s;
    }
    // The order counts as well as the names: _recno comes first, then the fields as the layout
    // lists them, so a layout of 3 fields expects 4 columns.
    std::vector<std::pair<std::string, std::string>> expected = {{"_recno", "bigint"}};
    for (const FieldDef& def : schema_.fields) expected.emplace_back(def.name, ColumnType(def));
    if (static_cast<size_t>(columns.rows()) != expected.size()) {
      return Corrupt(where + " has " + std::to_string(columns.rows()) + " columns; its layout " +
                     "says " + std::to_string(expected.size()));
    }
    for (int row = 0; row < columns.rows(); ++row) {
      const auto& [name, type] = expected[static_cast<size_t>(row)];
      if (columns.Text(row, 0) != name || columns.Text(row, 1) != type) {
        return Corrupt(where + ": column " + std::to_string(row + 1) + " is " +
                       std::string(columns.Text(row, 0)) + " " + std::string(columns.Text(row, 1)) +
                       "; its layout says " + name + " " + type);
      }
    }
    for (const engine::IndexTag& tag : schema_.tags) {
      PgResult index;
      // indkey counts from 0, so this asks for an index whose leading column is the tag's field.
      // An index the server has marked as not valid does not count.
      if (Status s = db_->Run("SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = "
                              "i.indrelid AND a.attnum = i.indkey[0] WHERE i.indrelid = "
                              "to_regclass($1) AND a.attname = $2 AND i.indisvalid",
                              {db_->Qualified(name_), tag.field}, "cannot check " + where, &index);
          !s.ok()) {
        return s;
      }
      if (index.rows() == 0) {
        return Corrupt(where + " has no index for its tag " + tag.name + " on " + tag.field);
      }
    }
  }
  return Scan([&](int64_t number, const std::vector<Value>& record) {
    for (size_t i = 0; i < record.size(); ++i) {
      const FieldDef& def = schema_.fields[i];
      // An auto-increment field gets a test of its own first, since an empty value there means
      // that the server gave no number.
      Status s = def.type == FieldType::kAutoInc && !std::holds_alternative<int64_t>(record[i])
                     ? Status::Error(StatusCode::kCorrupt, "field " + def.name + " has no number")
                     : engine::CheckValueForm(def, record[i]);
      if (!s.ok()) {
        return Corrupt(where + ", record " + std::to_string(number) + ": " + s.text());
      }
    }
    return Status::Ok();
  });
}

Status PgTable::BeforeWrite() {
  // Nothing is to be done outside an import, or once its entry is written. An import that brings
  // no record therefore leaves no entry at all.
  if (!started_ || entry_ != 0) return Status::Ok();
  // The import's first record: its entry goes first.
  if (Status s = writer_->Flush(); !s.ok()) return s;
  std::string quoted;
  {
    engine::MutexLock lock(&connectionMutex_);
    if (Status s = BeginHistoryEntry(*db_, name_, start_, &entry_); !s.ok()) return s;
    quoted = db_->Qualified(name_);
  }
  // From here on the writer notes the record numbers of its groups under this entry. The flush
  // above keeps rows appended before the import out of those ranges.
  return writer_->RecordRangesOf(entry_, quoted, quoted);
}

// The matcher reaches the connection through this object, so it must not outlive it. It may
// outlive Close: each step checks closed_ under the mutex and then gets an error. The mutex is
// held for one step at a time, so the writer can send groups in between.
Status PgTable::MatchKeys(size_t field, std::unique_ptr<engine::KeyMatches>* matches) {
  if (closed_) return Closed();
  if (field >= schema_.fields.size()) {
    return Status::Error(StatusCode::kArgument,
                         "table " + name_ + " has no field " + std::to_string(field));
  }
  *matches = std::make_unique<PgKeyMatches>(
      [this](const std::function<Status(PgConnection&)>& body) {
        engine::MutexLock lock(&connectionMutex_);
        if (closed_ || db_ == nullptr) return Closed();
        return body(*db_);
      },
      name_, schema_.fields[field]);
  return Status::Ok();
}

// Reads what the server has; a change of this record still waiting in updates_ does not show.
Status PgTable::ReadRecord(int64_t record, std::vector<Value>* values) {
  if (closed_) return Closed();
  engine::MutexLock lock(&connectionMutex_);
  return ReadRecordValues(*db_, name_, schema_, record, values);
}

Status PgTable::SetFields(int64_t record, const std::vector<bool>& set,
                          const std::vector<Value>& values) {
  // The size is checked here because QueueChange does not check it, and a change with no field
  // marked means that every field is replaced.
  if (set.size() != schema_.fields.size()) {
    return Status::Error(StatusCode::kArgument, "cannot change a record of table " + name_ + ": " +
                                                    std::to_string(set.size()) + " fields for " +
                                                    std::to_string(schema_.fields.size()));
  }
  return QueueChange(record, set, values);
}

Status PgTable::QueueChange(int64_t record, const std::vector<bool>& set,
                            const std::vector<Value>& values) {
  if (closed_) return Closed();
  if (Status s = BeforeWrite(); !s.ok()) return s;
  // BeforeWrite succeeds without an entry when no import has begun. Such a change is refused,
  // because its old values could not be recorded under any entry.
  if (entry_ == 0) {
    return Status::Error(StatusCode::kArgument,
                         "a record is changed only by an import recorded in the history: " + name_);
  }
  if (values.size() != schema_.fields.size()) {
    return Status::Error(StatusCode::kArgument, "cannot change a record of table " + name_ + ": " +
                                                    std::to_string(values.size()) + " values for " +
                                                    std::to_string(schema_.fields.size()) +
                                                    " fields");
  }
  // All values are checked, also those of fields that set does not mark, so the caller must pass
  // acceptable values there too. Checking now keeps one bad value from failing a whole group
  // later.
  for (size_t i = 0; i < values.size(); ++i) {
    const FieldDef& def = schema_.fields[i];
    if (def.type == FieldType::kAutoInc) continue;
    Status s = engine::CheckValueForm(def, values[i]);
    if (s.ok()) s = CheckColumnForm(def, values[i]);
    if (!s.ok())
      return Status::Error(s.code(),
                           "cannot change a record of table " + name_ + " (" + s.text() + ")");
  }
  // The age of a group runs from its first change, not from its latest, so a steady stream of
  // changes cannot put off the writing.
  if (updates_.empty()) firstUpdate_ = std::chrono::steady_clock::now();
  updates_.push_back({record, values, set});
  // The age is looked at as a change comes in. A last, partly filled group goes out with
  // UpdateCounts, Commit, Close, or the beginning or end of an import.
  if (updates_.size() >= kUpdateGroup ||
      std::chrono::steady_clock::now() - firstUpdate_ >= CopyGroupWriter::kGroupAge) {
    return FlushUpdates();
  }
  return Status::Ok();
}

Status PgTable::UpdateCounts(int64_t* changed, int64_t* unchanged) {
  if (closed_) return Closed();
  // The counts grow only when a group is written, so waiting changes must go first. They run on
  // from the opening of the table: BeginImport does not set them back to 0.
  if (Status s = FlushUpdates(); !s.ok()) return s;
  *changed = changed_;
  *unchanged = unchanged_;
  return Status::Ok();
}

// Writes the waiting changes under the current entry_, so entry_ must not change while any wait;
// BeginImport and EndImport flush first for that reason.
Status PgTable::FlushUpdates() {
  if (updates_.empty()) return Status::Ok();
  Status result;
  {
    engine::MutexLock lock(&connectionMutex_);
    result = WriteRecordChanges(*db_, name_, schema_, entry_, updates_, &changed_, &unchanged_);
  }
  // A failed group is kept: the next flush tries it again, and Close can tell how many changes
  // were lost.
  if (result.ok()) updates_.clear();
  return result;
}

Status PgTable::BeginImport(const engine::ImportStart& start) {
  if (closed_) return Closed();
  if (Status s = FlushUpdates(); !s.ok()) return s;
  start_ = start;
  started_ = true;
  // Only marks the entry as not yet written; BeforeWrite makes it with the first record.
  entry_ = 0;
  return Status::Ok();
}

Status PgTable::EndImport(int64_t lines, const std::string& outcome) {
  if (closed_) return Closed();
  started_ = false;
  // No record came, so no entry was written and there is nothing to end.
  if (entry_ == 0) return Status::Ok();
  // Its changes are written as its own first. A completed import is written whole before it
  // says so; a stopped one leaves its appended records' fate to the flush that follows (its
  // groups still record their ranges as its own).
  Status updated = FlushUpdates();
  if (outcome == engine::ImportEntry::kCompleted) {
    // Returns with entry_ still set, so that the entry is not marked completed and a later call
    // can end it with another outcome.
    if (!updated.ok()) return updated;
    if (Status s = writer_->RecordRangesOf(0, name_, std::string()); !s.ok()) return s;
  }
  const int64_t entry = entry_;
  // Cleared before the entry is ended, so a failure of that last statement does not leave later
  // records tied to this import.
  entry_ = 0;
  updates_.clear();  // what could not be written is told by the failure that stopped the import
  engine::MutexLock lock(&connectionMutex_);
  return EndHistoryEntry(*db_, entry, lines, outcome);
}

Status PgTable::History(std::vector<engine::ImportEntry>* entries) const {
  if (closed_) return Closed();
  if (Status s = writer_->Flush(); !s.ok()) return s;
  engine::MutexLock lock(&connectionMutex_);
  return ReadHistoryEntries(*db_, name_, entries);
}

Status PgTable::IsUnfinished(bool* unfinished) const {
  if (closed_) return Closed();
  engine::MutexLock lock(&connectionMutex_);
  // The namespace is needed: inside the class the plain name finds this method, not the function
  // that asks the catalog.
  return pgstore::IsUnfinished(*db_, name_, unfinished);
}

Status PgTable::MarkFinished() {
  // The records must be stored before the mark goes; if they cannot be, the table stays marked as
  // unfinished. Commit also refuses a closed table, so db_ is there for the next step.
  if (Status s = Commit(); !s.ok()) return s;
  engine::MutexLock lock(&connectionMutex_);
  return SetUnfinished(*db_, name_, false);
}

}  // namespace quorvane::pgstore
