// Fuzz target: any bytes as the keys of one index tag, put in order by the key sorter with a
// small memory budget, so that they are sorted in buffers, written as runs and merged.
// Property: the sorter hands every key over once, in SQLite's own order of (value, record):
// the order SQLite keeps the index file's keys in and checks them against.
//
// The first byte chooses the budget (from 4 KiB, a few dozen keys a run, to 256 KiB), the second
// how the keys are handed over (Drain, or DrainInBatches with batches of 1 to 7 keys) and what
// kinds they are; every byte after them makes one key. Texts-only inputs go through the sorter's
// radix sort of a buffer and its ordering of texts alike in their first 8 bytes, so their texts
// are built from a few prefixes of 0 to 70 bytes that share their first 8, 16 or 24 bytes, and
// short endings; the other inputs mix empty fields, integers, reals, texts and bytes.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "FuzzSupport.h"
#include "engine/Value.h"
#include "tablefiles/KeySorter.h"
#include "tablefiles/Sqlite.h"

namespace {

using quorvane::engine::Bytes;
using quorvane::engine::Status;
using quorvane::engine::Value;
using quorvane::fuzz::Require;
using quorvane::fuzz::ScratchDir;
using quorvane::tablefiles::KeySorter;
using quorvane::tablefiles::SortedKey;

// Prefixes that are alike in their first 8, 16 and 24 bytes, and one beyond the sorter's 64 bytes
// of pieces, so that its runs of equal pieces are ordered by the next pieces and then whole.
const char* const kPrefixes[8] = {
    "",
    "Mic",
    "Michael ",
    "Michael X",
    "Michael Xavier A",
    "Michael Xavier Ab",
    "Michael Xavier Abbott, ",
    "Michael Xavier Abbott, Sandra Anne Abernathy, and some more of the same",
};
const char kEndings[] = {'\0', ' ', 'a', 'b', 'z', '\x7f', '\x80', '\xff'};

// The key one byte makes when every key is a text (or an empty field).
Value TextKey(unsigned char b) {
  if (b == 0xff) return std::monostate{};
  std::string text = kPrefixes[b >> 5];
  // 0 to 3 endings from the low bits.
  const int endings = (b >> 3) & 3;
  for (int i = 0; i < endings; ++i) text.push_back(kEndings[(b + i * 3) & 7]);
  return text;
}

// The key one byte makes when the kinds are mixed.
Value AnyKey(unsigned char b) {
  switch (b & 7) {
    case 0:
      return std::monostate{};
    case 1:
      return int64_t{(b >> 3) - 16};
    case 2:
      // Reals that equal an integer above (-3.0) and that lie between them (-2.5), and a signed
      // zero, which equals zero.
      return b == 0xfa ? -0.0 : static_cast<double>((b >> 3) - 16) / 2;
    case 3:
      return int64_t{b & 0x80 ? INT64_MAX - (b >> 3 & 7) : INT64_MIN + (b >> 3 & 7)};
    case 4:
    case 5:
      return TextKey(static_cast<unsigned char>(b ^ 0x5a));
    default: {
      Value text = TextKey(b);
      if (const auto* t = std::get_if<std::string>(&text)) return Bytes{*t};
      return text;
    }
  }
}

// The records of the keys in SQLite's ORDER BY of (value, record).
std::vector<int64_t> SqliteOrder(const std::vector<Value>& keys) {
  sqlite3* db = nullptr;
  Require(sqlite3_open(":memory:", &db) == SQLITE_OK, "cannot open a database in memory");
  Require(sqlite3_exec(db, "CREATE TABLE k (v, r INTEGER)", nullptr, nullptr, nullptr) == SQLITE_OK,
          "cannot make the table");
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  {
    quorvane::tablefiles::sqlite::Statement insert;
    Require(insert.Prepare(db, "INSERT INTO k VALUES (?1, ?2)") == SQLITE_OK,
            "cannot prepare the insert");
    for (size_t i = 0; i < keys.size(); ++i) {
      insert.Bind(1, keys[i]);
      insert.BindInt(2, static_cast<int64_t>(i + 1));
      Require(insert.Step() == SQLITE_DONE, "cannot insert a key");
      insert.Reset();
    }
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  std::vector<int64_t> order;
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT r FROM k ORDER BY v, r", -1, &select, nullptr);
  while (sqlite3_step(select) == SQLITE_ROW) order.push_back(sqlite3_column_int64(select, 0));
  sqlite3_finalize(select);
  sqlite3_close(db);
  return order;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchDir scratch;
  if (size < 2) return 0;
  const size_t budget = size_t{4096} << (data[0] % 7);
  const size_t batch = data[1] & 7;  // 0: Drain
  const bool textsOnly = (data[1] & 8) != 0;
  std::vector<Value> keys;
  for (size_t i = 2; i < size; ++i) keys.push_back(textsOnly ? TextKey(data[i]) : AnyKey(data[i]));

  KeySorter sorter(scratch.path(), budget);
  for (size_t i = 0; i < keys.size(); ++i) {
    const Status added = sorter.Add(keys[i], static_cast<int64_t>(i + 1));
    Require(added.ok(), "a key was refused: " + added.text());
  }
  std::vector<int64_t> order;
  const auto take = [&order](const SortedKey& key) {
    order.push_back(key.record);
    return Status::Ok();
  };
  const Status drained =
      batch == 0 ? sorter.Drain(take)
                 : sorter.DrainInBatches(batch, [&](const std::vector<SortedKey>& keysOfBatch) {
                     Require(!keysOfBatch.empty() && keysOfBatch.size() <= batch,
                             "a batch of the wrong size");
                     for (const SortedKey& key : keysOfBatch) take(key);
                     return Status::Ok();
                   });
  Require(drained.ok(), "the drain failed: " + drained.text());
  Require(sorter.count() == 0, "keys are left after the drain");

  const std::vector<int64_t> expected = SqliteOrder(keys);
  Require(order.size() == expected.size(), "the sorter handed over " +
                                               std::to_string(order.size()) + " keys of " +
                                               std::to_string(expected.size()));
  for (size_t i = 0; i < order.size(); ++i) {
    Require(order[i] == expected[i], "key " + std::to_string(i + 1) + " in order is record " +
                                         std::to_string(order[i]) + "; SQLite's order has " +
                                         std::to_string(expected[i]));
  }
  return 0;
}
