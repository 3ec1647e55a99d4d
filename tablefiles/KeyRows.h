// The keys of a batch as rows that the key merge's INSERT reads where they lie: a table of the
// index file's connection alone (ServedRows.h, named kName) with the columns of `ordered` but the
// tag (kColumns), whose rows are the keys being merged. One run of the INSERT ... SELECT puts a
// whole batch into `ordered`, where binding each key's value and record would cost two calls
// per key and a statement run per handful of keys.
//
// Guarantees:
//  - The rows are the batch's keys in order: a key that is present as (1, its value in its
//    storage class, its record); an empty field's key as (0, 0, its record), since a key of a
//    table without rowids cannot be NULL.
//  - Outside a Serve the table has no rows; only the connection's own statements can read it.
//
// Threads: the index file connection's (KeyIndex.h).
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <vector>

#include "tablefiles/KeySorter.h"
#include "tablefiles/ServedRows.h"

namespace quorvane::tablefiles {

class KeyRows {
 public:
  static constexpr char kName[] = "quorvane_key_rows";
  static constexpr char kColumns[] = "present, \"key\", record";

  KeyRows() = default;
  KeyRows(const KeyRows&) = delete;
  KeyRows& operator=(const KeyRows&) = delete;

  // Makes the table on `db`. Requires: the rows outlive the connection's statements that read
  // them.
  int Register(sqlite3* db) { return rows_.Register(db, kName, kColumns); }

  // The keys that the table's rows are, until Serve(nullptr).
  // Requires: the keys, and the bytes they point to, stay unchanged while a statement reads them.
  void Serve(const std::vector<SortedKey>* keys) {
    batch_.keys = keys;
    rows_.Serve(keys == nullptr ? nullptr : &batch_);
  }

 private:
  struct Batch {
    const std::vector<SortedKey>* keys = nullptr;
    size_t size() const { return keys->size(); }
    void Result(sqlite3_context* context, size_t row, size_t column) const;
  };

  Batch batch_;
  ServedRows<Batch> rows_;
};

}  // namespace quorvane::tablefiles
