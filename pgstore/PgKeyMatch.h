// The matcher of an update's keys for a table on the server (engine KeyMatches.h): the file's
// keys go to a temporary table of the session in groups (one statement per kGroup keys), Match
// finds in one statement every key's records (a join the server plans as it sees fit: through
// the key column's index, or one hash of the table for a column without one, never a scan per
// key) and the lines whose key stands on an earlier line, into a second temporary table; Next
// reads that back in pages in line order. Both tables go with the session (or with the next
// matcher's start).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/KeyMatches.h"
#include "pgstore/ArrayLiteral.h"
#include "pgstore/PgConnection.h"

namespace quorvane::pgstore {

class PgKeyMatches : public engine::KeyMatches {
 public:
  static constexpr size_t kGroup = 5000;  // keys sent at a time, and matches read at a time
  // Runs its body with the table's connection, one statement at a time.
  using WithConnection = std::function<Status(const std::function<Status(PgConnection&)>&)>;

  // table: the table's name; key: the key field. Requires: the connection outlives this.
  PgKeyMatches(WithConnection with, std::string table, engine::FieldDef key);
  ~PgKeyMatches() override;
  PgKeyMatches(const PgKeyMatches&) = delete;
  PgKeyMatches& operator=(const PgKeyMatches&) = delete;

  Status Add(const engine::Value& key, int64_t line) override;
  Status Match() override;
  Status Next(engine::LineMatch* match, bool* more) override;
  Status Rewind() override;

 private:
  Status SendKeys();
  Status ReadPage();

  WithConnection with_;
  const std::string table_;
  const engine::FieldDef key_;
  const std::string what_;
  bool made_ = false;   // the temporary tables are there
  ArrayLiteral lines_;  // the keys waiting to be sent: their lines and texts
  ArrayLiteral keys_;
  size_t waiting_ = 0;
  // The page of matches read last, where Next is in it, and the last pair read.
  std::vector<std::pair<int64_t, int64_t>> page_;
  size_t at_ = 0;
  bool end_ = false;
  int64_t lastLine_ = 0;
  int64_t lastRecord_ = 0;
};

}  // namespace quorvane::pgstore
