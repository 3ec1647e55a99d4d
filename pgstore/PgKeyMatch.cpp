/*
 * Finds the records of a server table that hold each of many keys, by joining a temporary table of
 * the keys with the records table. The caller adds keys with their lines, calls Match once, then
 * calls Next until it gives no more; Rewind starts the reading again. Keys collect in two arrays
 * that are sent in groups, and matches come back in pages that resume after the last pair read. A
 * negative record number in a match stands for an earlier line with the same key.
 */
#include "pgstore/PgKeyMatch.h"

#include <limits>
#include <utility>

#include "pgstore/ArrayLiteral.h"
#include "pgstore/ColumnForm.h"

namespace quorvane::pgstore {

namespace {

// The names are fixed, so a session serves one matcher at a time: a second one on the same
// connection drops the tables of the first.
constexpr const char* kKeys = "pg_temp.quorvane_update_keys";
constexpr const char* kMatches = "pg_temp.quorvane_update_matches";

}  // namespace

PgKeyMatches::PgKeyMatches(WithConnection with, std::string table, engine::FieldDef key)
    : with_(std::move(with)),
      table_(std::move(table)),
      key_(std::move(key)),
      what_("cannot look up the records of table " + table_) {}

// The temporary tables are left to the session, which ends with the table's connection (the
// table may be closed before the matcher goes); the next matcher drops them before it begins.
PgKeyMatches::~PgKeyMatches() = default;

Status PgKeyMatches::Add(const engine::Value& key, int64_t line) {
  const Parameter text = ParameterText(key_, key);
  if (!text) return Status::Ok();  // an empty key matches nothing
  lines_.Add(std::to_string(line));
  keys_.Add(*text);
  return ++waiting_ >= kGroup ? SendKeys() : Status::Ok();
}

Status PgKeyMatches::SendKeys() {
  return with_([&](PgConnection& db) -> Status {
    if (!made_) {
      if (Status s = db.Execute(std::string("DROP TABLE IF EXISTS ") + kKeys + ", " + kMatches +
                                    "; CREATE TEMPORARY TABLE " + kKeys +
                                    " (line bigint PRIMARY KEY, key text NOT NULL)",
                                what_);
          !s.ok()) {
        return s;
      }
      made_ = true;
    }
    if (waiting_ == 0) return Status::Ok();
    // unnest pairs the two arrays by position, so lines_ and keys_ must grow together.
    Status s = db.Run(std::string("INSERT INTO ") + kKeys +
                          " (line, key) SELECT * FROM unnest($1::bigint[], $2::text[])",
                      {lines_.Text(), keys_.Text()}, what_);
    lines_.Clear();
    keys_.Clear();
    waiting_ = 0;
    return s;
  });
}

Status PgKeyMatches::Match() {
  if (Status s = SendKeys(); !s.ok()) return s;
  return with_([&](PgConnection& db) -> Status {
    // A line whose key stands on an earlier line is kept with that line, negated; the first line
    // of each key with every record the key matches.
    const std::string sql =
        std::string("CREATE TEMPORARY TABLE ") + kMatches +
        " AS WITH firsts AS (SELECT line, key, min(line) OVER (PARTITION BY key) AS first FROM " +
        kKeys + ") SELECT line, -first AS record FROM firsts WHERE line <> first UNION ALL " +
        "SELECT f.line, t.\"_recno\" FROM firsts f JOIN " + db.Qualified(table_) + " t ON t." +
        db.Quote(key_.name) + " = CAST(f.key AS " + ColumnType(key_) +
        ") WHERE f.line = f.first; CREATE INDEX ON " + kMatches + " (line, record); ANALYZE " +
        kMatches;
    return db.Execute(sql, what_);
  });
}

Status PgKeyMatches::Rewind() {
  page_.clear();
  at_ = 0;
  end_ = false;
  lastLine_ = 0;
  // A negated line sorts below every record number, so the start must lie below those too.
  lastRecord_ = std::numeric_limits<int64_t>::min();
  return Status::Ok();
}

Status PgKeyMatches::ReadPage() {
  page_.clear();
  at_ = 0;
  PgResult rows;
  if (Status s = with_([&](PgConnection& db) {
        return db.Run(std::string("SELECT line, record FROM ") + kMatches +
                          " WHERE (line, record) > ($1::bigint, $2::bigint) ORDER BY line, record"
                          " LIMIT " +
                          std::to_string(kGroup),
                      {std::to_string(lastLine_), std::to_string(lastRecord_)}, what_, &rows);
      });
      !s.ok()) {
    return s;
  }
  for (int row = 0; row < rows.rows(); ++row) {
    int64_t line = 0, record = 0;
    if (!rows.Integer(row, 0, &line) || !rows.Integer(row, 1, &record)) {
      return Status::Error(StatusCode::kCorrupt, what_ + ": a match that is not a number");
    }
    page_.emplace_back(line, record);
  }
  // A full page leaves the end open: 10000 matches take two full pages and an empty third one.
  if (page_.size() < kGroup) end_ = true;
  if (!page_.empty()) {
    lastLine_ = page_.back().first;
    lastRecord_ = page_.back().second;
  }
  return Status::Ok();
}

Status PgKeyMatches::Next(engine::LineMatch* match, bool* more) {
  *more = false;
  if (!made_) return Status::Ok();
  bool started = false;
  while (true) {
    // A line's records may run over a page's end, so the next page is read while the same match is
    // still being filled.
    if (at_ == page_.size()) {
      if (end_) break;
      if (Status s = ReadPage(); !s.ok()) return s;
      if (page_.empty()) break;
    }
    const auto [line, record] = page_[at_];
    // The pair stays unread at at_ and begins the match of the next call.
    if (started && line != match->line) break;
    if (!started) {
      match->line = line;
      match->earlierLine = 0;
      match->records.clear();
      started = true;
    }
    if (record < 0) {
      match->earlierLine = -record;
    } else {
      match->records.push_back(record);
    }
    ++at_;
  }
  *more = started;
  return Status::Ok();
}

}  // namespace quorvane::pgstore
