// The key sorter against SQLite's own ORDER BY: the order the index file keeps must be the one
// SQLite gives the same values, in memory and across runs on disk.
#include "tablefiles/KeySorter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {
namespace {

using testing::TempDir;

// Keys of every kind, some equal, some one the start of another, one longer than a read chunk.
std::vector<engine::Value> Keys() {
  // The integer 2 and the real 2.0 compare equal, so only the record number orders them.
  // INT64_MAX, about 9.22e18, must come before the real 9.3e18, which tests comparison across the
  // two number kinds. The two longest texts differ only in their 70,000th byte, so a comparison
  // that stops early gets them wrong.
  std::vector<engine::Value> keys = {std::monostate{},
                                     int64_t{2},
                                     2.0,
                                     2.5,
                                     int64_t{-7},
                                     -7.25,
                                     int64_t{INT64_MAX},
                                     9.3e18,
                                     std::string("abc"),
                                     std::string("ab"),
                                     std::string(""),
                                     std::string("abd"),
                                     std::string("\xc3\xa9t\xc3\xa9"),
                                     std::string("Zebra"),
                                     engine::Bytes{"ab"},
                                     engine::Bytes{std::string("a\0b", 3)},
                                     engine::Bytes{""},
                                     std::string(70000, 'q'),
                                     std::string(69999, 'q') + "r",
                                     std::monostate{}};
  std::vector<engine::Value> all;
  for (int round = 0; round < 40; ++round) {
    // There are 20 keys and 7 shares no factor with 20, so each round takes each key exactly once,
    // starting 3 places further on. Round 0 takes indexes 0, 7, 14, 1 and so on; 40 rounds give
    // 800 keys with every value repeated.
    for (size_t i = 0; i < keys.size(); ++i) all.push_back(keys[(i * 7 + round * 3) % keys.size()]);
  }
  return all;
}

// "record:value" of each key in SQLite's order of (value, record), NULLs first.
std::vector<std::string> SqliteOrder(const std::vector<engine::Value>& keys) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  // Column v has no declared type, so SQLite converts nothing on insert: 2 stays an integer, 2.0 a
  // real and bytes a blob.
  sqlite3_exec(db, "CREATE TABLE k (v, r INTEGER)", nullptr, nullptr, nullptr);
  {
    sqlite::Statement insert;
    EXPECT_EQ(insert.Prepare(db, "INSERT INTO k VALUES (?1, ?2)"), SQLITE_OK);
    for (size_t i = 0; i < keys.size(); ++i) {
      insert.Bind(1, keys[i]);
      // Records are numbered from 1 in input order, as SorterOrder numbers them; the two lists can
      // be compared only while both do the same.
      insert.BindInt(2, static_cast<int64_t>(i + 1));
      EXPECT_EQ(insert.Step(), SQLITE_DONE);
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      insert.Reset();
    }
  }
  std::vector<std::string> order;
  sqlite3_stmt* select = nullptr;
  // The cast makes length count bytes, where a text's length would count characters: the accented
  // key is 5 bytes but 3 characters. An integer is cast through its decimal text, so -7 has length
  // 2. Sorting by r as well settles equal values, which SQLite would otherwise return in no
  // promised order.
  sqlite3_prepare_v2(db, "SELECT r, typeof(v), length(CAST(v AS BLOB)) FROM k ORDER BY v, r", -1,
                     &select, nullptr);
  while (sqlite3_step(select) == SQLITE_ROW) {
    order.push_back(std::to_string(sqlite3_column_int64(select, 0)) + ":" +
                    reinterpret_cast<const char*>(sqlite3_column_text(select, 1)) + ":" +
                    std::to_string(sqlite3_column_int64(select, 2)));
  }
  // The statement must be finalized first, because sqlite3_close refuses to close a connection
  // that still has one.
  sqlite3_finalize(select);
  sqlite3_close(db);
  return order;
}

// Writes a key in the form SqliteOrder uses, "record:type:length". With the list from Keys, record
// 3 is the blob "ab" and becomes "3:blob:2".
std::string Describe(const SortedKey& key) {
  // Indexed by the numeric value of SortedKey::Kind, so the names must stay in the order of that
  // enum.
  static const char* const kTypes[] = {"null", "integer", "real", "text", "blob"};
  size_t length = key.bytes.size();
  // SQLite's length of NULL is NULL, which sqlite3_column_int64 reads as 0.
  if (key.kind == SortedKey::Kind::kNull) length = 0;
  // The number of characters in the decimal form, sign included, to match what SQLite's cast to a
  // blob gives.
  if (key.kind == SortedKey::Kind::kInteger) length = std::to_string(key.integer).size();
  if (key.kind == SortedKey::Kind::kReal) length = 0;  // compared by type and record only
  return std::to_string(key.record) + ":" + kTypes[static_cast<int>(key.kind)] + ":" +
         std::to_string(length);
}

// The order Drain gives, or DrainInBatches with batches of `batchSize` when it is above 0.
std::vector<std::string> SorterOrder(KeySorter& sorter, const std::vector<engine::Value>& keys,
                                     size_t batchSize = 0) {
  for (size_t i = 0; i < keys.size(); ++i) {
    const engine::Status status = sorter.Add(keys[i], static_cast<int64_t>(i + 1));
    EXPECT_TRUE(status.ok()) << status.text();
  }
  // Every key counts, empty fields and keys already written to runs included.
  EXPECT_EQ(sorter.count(), keys.size());
  std::vector<std::string> order;
  const engine::Status status =
      batchSize == 0 ? sorter.Drain([&](const SortedKey& key) {
        order.push_back(Describe(key));
        return engine::Status::Ok();
      })
                     : sorter.DrainInBatches(batchSize, [&](const std::vector<SortedKey>& batch) {
                         // The last batch may be shorter, so only the upper bound holds for each
                         // one.
                         EXPECT_LE(batch.size(), batchSize);
                         for (const SortedKey& key : batch) order.push_back(Describe(key));
                         return engine::Status::Ok();
                       });
  EXPECT_TRUE(status.ok()) << status.text();
  // A drain empties the sorter, which lets the callers below fill the same one again.
  EXPECT_EQ(sorter.count(), 0u) << "drained";
  return order;
}

// The reals' lengths are left out on both sides (SQLite writes them its own way).
std::vector<std::string> WithoutRealLengths(std::vector<std::string> order) {
  // Record 10 from Keys is 2.5, which SQLite reports as "10:real:3"; it becomes "10:real:0", the
  // form Describe gives.
  for (std::string& item : order) {
    const size_t real = item.find(":real:");
    if (real != std::string::npos) item = item.substr(0, real) + ":real:0";
  }
  return order;
}

TEST(KeySorter, GivesSqlitesOrderFromMemoryAndFromRuns) {
  TempDir dir;
  const std::vector<engine::Value> keys = Keys();
  const std::vector<std::string> expected = WithoutRealLengths(SqliteOrder(keys));
  // The 80 long texts come to about 5.6 million bytes, so 64 MiB holds the whole list in memory.
  // The budget of 4096 is smaller than a single long text, and a budget of 1 is the extreme case.
  for (size_t budget : {size_t{64} << 20, size_t{4096}, size_t{1}}) {
    KeySorter sorter(dir.path(), budget);
    EXPECT_EQ(SorterOrder(sorter, keys), expected) << "memory budget " << budget;
    // Used again after a drain, with fewer keys.
    const std::vector<engine::Value> some(keys.begin(), keys.begin() + 30);
    // Keys or runs left from the first drain would show up here as extra entries.
    EXPECT_EQ(SorterOrder(sorter, some), WithoutRealLengths(SqliteOrder(some)));
    // One key at a time; then 7, where 800 keys make 114 full batches and a last one of 2; then a
    // size above the count, which a single batch can satisfy.
    for (size_t batchSize : {size_t{1}, size_t{7}, keys.size() + 1}) {
      EXPECT_EQ(SorterOrder(sorter, keys, batchSize), expected)
          << "memory budget " << budget << ", batches of " << batchSize;
    }
  }
}

// The keys of one field are mostly of one kind, texts or bytes, with empty fields among them:
// many share their first 8 bytes, are the start of one another or differ only after padding.
TEST(KeySorter, GivesSqlitesOrderForKeysOfOneKind) {
  // "Michael Smith" stands here twice, so even within one round the record number has to decide
  // between equal texts.
  const std::vector<std::string> names = {
      "Michael Smith",  "Michael Smit",     "Michael ",   "Michael",   "Michaela",
      "Michael Abbott", "Michael Smith",    "",           "M",         "Michael\xc3\xa9",
      "michael",        "Michael Smith Jr", "Michael Xb", "Michael Ya"};
  // "abcdefg" and "abcdefg" with a zero byte after it look alike once the shorter is padded with
  // zeros to 8 bytes, so the length has to tell them apart.
  const std::vector<std::string> raw = {
      std::string("abcdefg", 7),      std::string("abcdefg\0", 8), std::string("abcdefgh", 8),
      std::string("abcdefgh\0", 9),   std::string("\0\0\0", 3),    std::string(),
      std::string("abcdefgh\xff", 9), std::string("abc", 3)};
  std::vector<engine::Value> texts, textsAndEmpty, bytes, bytesAndEmpty, allEmpty;
  for (int round = 0; round < 30; ++round) {
    for (size_t i = 0; i < names.size(); ++i) {
      // 5 shares no factor with the 14 names, so each round uses every entry once in a scattered
      // order; the step of 3 over the 8 byte strings below works the same way.
      const std::string& name = names[(i * 5 + round * 7) % names.size()];
      texts.push_back(name);
      // 5 of every 14 keys become empty fields, 150 of the 420.
      if (i % 3 == 0) {
        textsAndEmpty.emplace_back(std::monostate{});
      } else {
        textsAndEmpty.emplace_back(name);
      }
    }
    for (size_t i = 0; i < raw.size(); ++i) {
      const std::string& data = raw[(i * 3 + round * 5) % raw.size()];
      bytes.push_back(engine::Bytes{data});
      if (i % 4 == 1) {
        bytesAndEmpty.emplace_back(std::monostate{});
      } else {
        bytesAndEmpty.emplace_back(engine::Bytes{data});
      }
    }
    // These keys are all equal, so the record number alone gives their order.
    allEmpty.push_back(std::monostate{});
  }
  // Enough keys, and empty fields, to be sorted by their bytes rather than compared: texts that
  // differ in several of their first bytes, and one-letter texts, which differ in one.
  std::vector<engine::Value> many, letters;
  for (int copy = 0; copy < 3; ++copy) {
    // Three copies make 1,260 keys, 450 of them empty fields.
    many.insert(many.end(), textsAndEmpty.begin(), textsAndEmpty.end());
  }
  // Steps of 7 through 26 letters reach them all (a, h, o, v, c and so on), and 300 keys repeat
  // each letter 11 or 12 times, leaving many ties to the record number.
  for (int i = 0; i < 300; ++i)
    letters.emplace_back(std::string(1, static_cast<char>('a' + i * 7 % 26)));
  const struct {
    const char* name;
    std::vector<engine::Value> keys;
  } cases[] = {{"texts", texts},
               {"texts and empty fields", textsAndEmpty},
               {"bytes", bytes},
               {"bytes and empty fields", bytesAndEmpty},
               {"empty fields only", allEmpty},
               {"many texts and empty fields", many},
               {"many one-letter texts", letters}};
  TempDir dir;
  for (const auto& c : cases) {
    // No case holds reals, so the lengths are compared as they are.
    const std::vector<std::string> expected = SqliteOrder(c.keys);
    // The names come to 128 bytes a round, 3,840 over 30 rounds, so the text cases far exceed the
    // smaller budget.
    for (size_t budget : {size_t{64} << 20, size_t{512}}) {
      KeySorter sorter(dir.path(), budget);
      EXPECT_EQ(SorterOrder(sorter, c.keys), expected) << c.name << ", memory budget " << budget;
    }
  }
}

TEST(KeySorter, ARunThatCannotBeWrittenFailsAndIsForgottenByClear) {
  // A budget of one byte sends the first key to a run at once, and the missing folder makes that
  // run fail.
  KeySorter sorter("/nonexistent-quorvane-directory", 1);
  // The first run is written while keys go on; its failure shows at the next run.
  ASSERT_TRUE(sorter.Add(std::string("a"), 1).ok());
  const engine::Status status = sorter.Add(std::string("a"), 2);
  EXPECT_EQ(status.code(), engine::StatusCode::kIoError);
  EXPECT_NE(
      status.text().find("cannot make a file to sort keys in /nonexistent-quorvane-directory"),
      std::string::npos)
      << status.text();
  // The failure sticks: both Add and Drain refuse from here on, so a caller that missed the first
  // error cannot get an incomplete order.
  EXPECT_TRUE(sorter.failed());
  EXPECT_FALSE(sorter.Add(std::string("b"), 2).ok()) << "refused until cleared";
  EXPECT_FALSE(sorter.Drain([](const SortedKey&) { return engine::Status::Ok(); }).ok());
  sorter.Clear();
  // One short key stays far below a budget of 1 MiB, so the missing folder is never touched.
  KeySorter inMemory("/nonexistent-quorvane-directory", size_t{1} << 20);
  EXPECT_TRUE(inMemory.Add(std::string("b"), 2).ok()) << "no run, no file needed";
  EXPECT_EQ(inMemory.lowestRecord(), 2);
}

TEST(KeySorter, AFailureOfTheVisitorStopsTheDrain) {
  TempDir dir;
  KeySorter sorter(dir.path(), 64);
  // The values go in from 100 down to 1 while the records go up, so the drain has to turn the
  // whole input round.
  for (int64_t i = 0; i < 100; ++i) ASSERT_TRUE(sorter.Add(int64_t{100 - i}, i + 1).ok());
  int seen = 0;
  const engine::Status status = sorter.Drain([&](const SortedKey&) {
    // The visitor's own error must come back unchanged, and exactly 10 calls show that no key is
    // visited after it.
    return ++seen == 10 ? engine::Status::Error(engine::StatusCode::kIoError, "stop")
                        : engine::Status::Ok();
  });
  EXPECT_EQ(status.text(), "stop");
  EXPECT_EQ(seen, 10);

  // Filling the sorter again works only if a stopped drain neither marks it failed nor keeps its
  // 90 unvisited keys. With those left in, the third batch below would begin at 14 instead of 17.
  for (int64_t i = 0; i < 100; ++i) ASSERT_TRUE(sorter.Add(int64_t{100 - i}, i + 1).ok());
  int batches = 0;
  const engine::Status batched = sorter.DrainInBatches(8, [&](const std::vector<SortedKey>& keys) {
    // Batches of 8 over the values 1 to 100 begin at 1, 9 and 17.
    EXPECT_EQ(keys.front().integer, 8 * batches + 1) << "in order, batch after batch";
    return ++batches == 3 ? engine::Status::Error(engine::StatusCode::kIoError, "stop")
                          : engine::Status::Ok();
  });
  EXPECT_EQ(batched.text(), "stop");
  EXPECT_EQ(batches, 3);
  // The keys not yet handed out are dropped too, although the drain stopped early.
  EXPECT_EQ(sorter.count(), 0u);
}

}  // namespace
}  // namespace quorvane::tablefiles
