/*
 * Turns keys handed in line by line into the records that hold them, in three stages. Add fills
 * one sorter; Match drains it in key order past up to two cursors and puts (line, record) pairs
 * into a second sorter, whose drain writes them in line order to a scratch file; Next reads that
 * file back, gathering the pairs of one line. Calls go in that order, with Rewind to read the
 * matches again. buffer_ serves the writing first and the reading afterwards, so Match ends by
 * rewinding.
 */
#include "tablefiles/KeyMatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "tablefiles/KeySorterParts.h"
#include "tablefiles/ScratchFile.h"

namespace quorvane::tablefiles {

namespace {

using key_sorter::SystemText;

// The memory each of the two sorts may take before it goes on in runs on disk.
constexpr size_t kSortMemory = size_t{1} << 20;
// The matches are written and read in pieces of this size.
constexpr size_t kChunk = size_t{64} << 10;
// A pair is 16 bytes and a chunk a whole number of them (65536 / 16 = 4096), so a pair never lies
// across two reads of Get.
constexpr size_t kPair = 2 * sizeof(int64_t);
// How many rows of the order a key is stepped to before it is sought instead.
constexpr int kStepsBeforeSeek = 16;

// The same value (of whichever records).
bool SameValue(SortedKey a, SortedKey b) {
  // CompareKeys settles equal values by record, so the copies are given the same one. An integer 5
  // and a real 5.0 count as the same value.
  a.record = 0;
  b.record = 0;
  return CompareKeys(a, b) == 0;
}

// SQLITE_TRANSIENT makes SQLite keep its own copy of texts and bytes: the statement is stepped on
// in later calls, when the key's bytes may be gone.
int BindKey(sqlite3_stmt* statement, int index, const SortedKey& key) {
  switch (key.kind) {
    case SortedKey::Kind::kInteger:
      return sqlite3_bind_int64(statement, index, key.integer);
    case SortedKey::Kind::kReal:
      return sqlite3_bind_double(statement, index, key.real);
    case SortedKey::Kind::kText:
      return sqlite3_bind_text(statement, index, key.bytes.data(),
                               static_cast<int>(key.bytes.size()), SQLITE_TRANSIENT);
    case SortedKey::Kind::kBlob:
      return sqlite3_bind_blob(statement, index, key.bytes.data(),
                               static_cast<int>(key.bytes.size()), SQLITE_TRANSIENT);
    case SortedKey::Kind::kNull:
      break;
  }
  return sqlite3_bind_null(statement, index);
}

// The key of column 0 of the row (its record in column 1); `bytes` valid until the next step.
SortedKey RowKey(sqlite3_stmt* statement) {
  SortedKey key;
  key.record = sqlite3_column_int64(statement, 1);
  switch (sqlite3_column_type(statement, 0)) {
    case SQLITE_INTEGER:
      key.kind = SortedKey::Kind::kInteger;
      key.integer = sqlite3_column_int64(statement, 0);
      break;
    case SQLITE_FLOAT:
      key.kind = SortedKey::Kind::kReal;
      key.real = sqlite3_column_double(statement, 0);
      break;
    case SQLITE_TEXT: {
      key.kind = SortedKey::Kind::kText;
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      key.bytes = std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
      break;
    }
    case SQLITE_BLOB: {
      key.kind = SortedKey::Kind::kBlob;
      const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, 0));
      key.bytes = std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
      break;
    }
    default:
      break;
  }
  return key;
}

// Rows of (key, record) in key order from a statement that takes the lowest key as ?1: each key
// asked for, in key order, is stepped to, or sought where it is far ahead.
class KeyCursor {
 public:
  int Prepare(sqlite3* db, const std::string& sql) { return select_.Prepare(db, sql); }
  bool prepared() const { return select_.get() != nullptr; }

  // Adds the records of the rows holding key. Requires: keys asked for in increasing order.
  int Find(const SortedKey& key, std::vector<int64_t>* records) {
    // The cursor stops at the first row past the key and waits there for the next, larger one. A
    // value asked for twice would find its rows already passed, so Match asks once per value. When
    // the rows have run out, row_ stays false and later calls find nothing.
    int code = SQLITE_OK;
    if (!started_) {
      code = Seek(key);
      started_ = true;
    }
    int steps = 0;
    while (code == SQLITE_OK && row_ && Compare(key) < 0) {
      // After 16 steps with the row still below the key, the 17th move binds the key anew and
      // lands on the first row not below it.
      code = ++steps > kStepsBeforeSeek ? Seek(key) : Step();
      if (steps > kStepsBeforeSeek) steps = 0;
    }
    while (code == SQLITE_OK && row_ && Compare(key) == 0) {
      records->push_back(sqlite3_column_int64(select_.get(), 1));
      code = Step();
    }
    return code;
  }

  void Finish() { select_ = sqlite::Statement(); }

 private:
  int Compare(const SortedKey& key) const {
    // Values are compared alone first: the row carries a record and the key a line in the same
    // field, and CompareKeys would order equal values by it.
    return SameValue(RowKey(select_.get()), key) ? 0 : CompareKeys(RowKey(select_.get()), key);
  }
  int Seek(const SortedKey& key) {
    select_.Reset();
    const int code = BindKey(select_.get(), 1, key);
    return code == SQLITE_OK ? Step() : code;
  }
  int Step() {
    const int code = select_.Step();
    row_ = code == SQLITE_ROW;
    return code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
  }

  sqlite::Statement select_;
  bool started_ = false;
  bool row_ = false;
};

}  // namespace

// The sorters take the member directory_, as the parameter may be moved from by then; this needs
// directory_ declared before them.
FileKeyMatches::FileKeyMatches(sqlite::Connection* reader, std::string path, std::string directory,
                               std::function<engine::Status(KeyPlaces*)> placesOf)
    : reader_(*reader),
      path_(std::move(path)),
      directory_(directory.empty() ? "." : std::move(directory)),
      placesOf_(std::move(placesOf)),
      keys_(directory_, kSortMemory),
      matches_(directory_, kSortMemory) {}

FileKeyMatches::~FileKeyMatches() {
  if (fd_ >= 0) ::close(fd_);
}

engine::Status FileKeyMatches::Add(const engine::Value& key, int64_t line) {
  return keys_.Add(key, line);
}

engine::Status FileKeyMatches::Failed(int code, const std::string& what) const {
  return sqlite::Failure(reader_, code, what, path_);
}

engine::Status FileKeyMatches::Match() {
  const std::string what = "cannot look up the records of table file";
  KeyPlaces places_;
  if (engine::Status s = placesOf_(&places_); !s.ok()) return s;
  sqlite3* db = reader_.get();
  KeyCursor ordered, mapped;
  int code = SQLITE_OK;
  if (places_.tag != 0) {
    // Rows of empty fields are stored with present 0 and the key 0, so without present = 1 a key 0
    // in the file would match them.
    code = ordered.Prepare(
        db, "SELECT \"key\", record FROM ix.ordered WHERE tag = " + std::to_string(places_.tag) +
                " AND present = 1 AND \"key\" >= ?1 ORDER BY \"key\", record");
  }
  // The records the order does not hold: every record for a field without a tag, those above
  // the mark for one with a tag (usually none).
  const bool map = places_.tag == 0 || places_.high > places_.upto;
  if (code == SQLITE_OK && map) {
    // With upto 100 and high 103 this takes records 101 to 103. The lower bound keeps a record
    // from being found by both cursors and reported twice.
    std::string range = places_.tag == 0 ? std::string()
                                         : " AND _recno > " + std::to_string(places_.upto) +
                                               " AND _recno <= " + std::to_string(places_.high);
    // The first DROP clears a map left by a Match that returned before its own drop. Column k has
    // no declared type, so values keep their storage class and compare as in the records. The
    // index holds both columns, so the cursor can read it without the table.
    const std::string make =
        "DROP TABLE IF EXISTS temp.quorvane_keymatch; "
        "CREATE TEMP TABLE quorvane_keymatch (k, r INTEGER); "
        "INSERT INTO temp.quorvane_keymatch SELECT " +
        places_.column + ", _recno FROM main.records WHERE " + places_.column + " IS NOT NULL" +
        range + " ORDER BY 1, 2; CREATE INDEX temp.quorvane_keymatch_k ON quorvane_keymatch (k, r)";
    code = sqlite::Exec(db, make.c_str());
    if (code == SQLITE_OK) {
      code =
          mapped.Prepare(db, "SELECT k, r FROM temp.quorvane_keymatch WHERE k >= ?1 ORDER BY k, r");
    }
  }
  if (code != SQLITE_OK) return Failed(code, what);

  // The file's keys in key order: equal keys come together, earliest line first.
  SortedKey first;
  std::string firstBytes;  // first.bytes is valid only during its call
  bool any = false;
  std::vector<int64_t> records;
  engine::Status merged = keys_.Drain([&](const SortedKey& key) -> engine::Status {
    if (any && SameValue(key, first)) {
      SortedKey pair;
      pair.kind = SortedKey::Kind::kInteger;
      pair.integer = key.record;
      pair.record = -first.record;
      return matches_.Add(pair);
    }
    first = key;
    firstBytes.assign(key.bytes);
    first.bytes = firstBytes;
    any = true;
    records.clear();
    int found = ordered.prepared() ? ordered.Find(key, &records) : SQLITE_OK;
    if (found == SQLITE_OK && mapped.prepared()) found = mapped.Find(key, &records);
    if (found != SQLITE_OK) return Failed(found, what);
    // A key that no record holds adds no pair here, so Next passes over its line.
    for (int64_t record : records) {
      SortedKey pair;
      pair.kind = SortedKey::Kind::kInteger;
      pair.integer = key.record;
      pair.record = record;
      if (engine::Status s = matches_.Add(pair); !s.ok()) return s;
    }
    return engine::Status::Ok();
  });
  // The cursors let go of their statements before the drop, as SQLite refuses to drop a table that
  // a statement is reading. A failed merge is returned only after this, so the map goes then too.
  ordered.Finish();
  mapped.Finish();
  if (map) sqlite::Exec(db, "DROP TABLE IF EXISTS temp.quorvane_keymatch");
  if (!merged.ok()) return merged;

  if (engine::Status s = OpenScratchFile(directory_, ".quorvane-match-",
                                         "cannot make a file to match keys in", &fd_);
      !s.ok()) {
    return s;
  }
  buffer_.clear();
  // The pairs are integer keys, so they come out by line and, within a line, by record.
  if (engine::Status s =
          matches_.Drain([&](const SortedKey& pair) { return Put(pair.integer, pair.record); });
      !s.ok()) {
    return s;
  }
  if (engine::Status s = FlushOut(); !s.ok()) return s;
  return Rewind();
}

engine::Status FileKeyMatches::Put(int64_t line, int64_t record) {
  char pair[kPair];
  std::memcpy(pair, &line, sizeof line);
  std::memcpy(pair + sizeof line, &record, sizeof record);
  buffer_.append(pair, kPair);
  return buffer_.size() >= kChunk ? FlushOut() : engine::Status::Ok();
}

engine::Status FileKeyMatches::FlushOut() {
  if (!WriteAllAt(fd_, buffer_.data(), buffer_.size(), fileEnd_)) {
    return engine::Status::Error(engine::StatusCode::kIoError,
                                 SystemText("cannot write the matched keys", errno));
  }
  fileEnd_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
  return engine::Status::Ok();
}

engine::Status FileKeyMatches::Rewind() {
  // The file stays as written; only the reading place returns to its start. An empty buffer makes
  // the next Get read from there, and the pair read ahead is dropped, or it would come first.
  readAt_ = 0;
  buffer_.clear();
  bufferAt_ = 0;
  pending_ = false;
  return engine::Status::Ok();
}

engine::Status FileKeyMatches::Get(int64_t* line, int64_t* record, bool* got) {
  if (bufferAt_ + kPair > buffer_.size()) {
    *got = false;
    if (readAt_ >= fileEnd_) return engine::Status::Ok();
    const size_t size = static_cast<size_t>(std::min<int64_t>(kChunk, fileEnd_ - readAt_));
    buffer_.resize(size);
    size_t done = 0;
    while (done < size) {
      const ssize_t read =
          ::pread(fd_, buffer_.data() + done, size - done, readAt_ + static_cast<int64_t>(done));
      if (read < 0 && errno == EINTR) continue;
      // A read of 0 bytes before fileEnd_ means the file is shorter than what was written; it sets
      // no errno, so EIO stands in.
      if (read <= 0) {
        return engine::Status::Error(
            engine::StatusCode::kIoError,
            SystemText("cannot read the matched keys", read < 0 ? errno : EIO));
      }
      done += static_cast<size_t>(read);
    }
    readAt_ += static_cast<int64_t>(size);
    bufferAt_ = 0;
  }
  std::memcpy(line, buffer_.data() + bufferAt_, sizeof *line);
  std::memcpy(record, buffer_.data() + bufferAt_ + sizeof *line, sizeof *record);
  bufferAt_ += kPair;
  *got = true;
  return engine::Status::Ok();
}

engine::Status FileKeyMatches::Next(engine::LineMatch* match, bool* more) {
  *more = false;
  if (!pending_) {
    if (engine::Status s = Get(&pendingLine_, &pendingRecord_, &pending_); !s.ok()) return s;
    if (!pending_) return engine::Status::Ok();
  }
  match->line = pendingLine_;
  match->earlierLine = 0;
  match->records.clear();
  *more = true;
  while (pending_ && pendingLine_ == match->line) {
    if (pendingRecord_ < 0) {
      match->earlierLine = -pendingRecord_;
    } else {
      match->records.push_back(pendingRecord_);
    }
    if (engine::Status s = Get(&pendingLine_, &pendingRecord_, &pending_); !s.ok()) return s;
  }
  return engine::Status::Ok();
}

}  // namespace quorvane::tablefiles
