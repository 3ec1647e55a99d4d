// The key order of the index file: the keys of appended records are put in key order in bulk, by
// Close (from the keys sorted while the records were written) and by the next Open when a
// process died before its Close (from the records).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "tablefiles/TableFile.h"

namespace quorvane::tablefiles {
namespace {

using testing::ForkedChild;
using testing::OpenOrFail;
using testing::RawSql;
using testing::TempDir;
using T = engine::FieldType;

engine::TableSchema Layout() {
  return engine::TableSchema{{{"NAME", T::kCharacter, 12, 0}, {"QTY", T::kInteger, 0, 0}},
                             {{"BYNAME", "NAME"}, {"BYQTY", "QTY"}}};
}

// Names and quantities in no order, empty fields among them.
std::vector<std::vector<engine::Value>> Records() {
  std::vector<std::vector<engine::Value>> records;
  for (int64_t i = 0; i < 300; ++i) {
    const int64_t scrambled = (i * 7919) % 300;
    engine::Value name = "n" + std::to_string(scrambled);
    engine::Value qty = scrambled % 50;
    if (i % 37 == 5) name = std::monostate{};
    if (i % 41 == 3) qty = std::monostate{};
    records.push_back({name, qty});
  }
  return records;
}

// The tag's keys as `ordered` holds them, in its order: "record:quote(key)" joined by spaces.
std::string OrderedKeys(const std::string& indexPath, int tag) {
  return RawSql(indexPath,
                "SELECT group_concat(record || ':' || CASE WHEN present THEN quote(\"key\") "
                "ELSE 'NULL' END, ' ') FROM (SELECT * FROM ordered WHERE tag = " +
                    std::to_string(tag) + " ORDER BY present, \"key\", record)");
}

// The keyed field of the records sorted by SQLite, in the same form.
std::string SortedKeys(const std::string& tablePath, const std::string& field) {
  return RawSql(tablePath, "SELECT group_concat(_recno || ':' || quote(" + field +
                               "), ' ') FROM (SELECT * FROM records ORDER BY " + field +
                               ", _recno)");
}

void AppendAll(TableFile& table, const std::vector<std::vector<engine::Value>>& records) {
  for (const auto& record : records) {
    const engine::Status status = table.Append(record);
    ASSERT_TRUE(status.ok()) << status.text();
  }
}

// A table of Layout() made at path, holding records and closed, so that their keys are merged.
void CreateWith(const std::string& path, const std::vector<std::vector<engine::Value>>& records) {
  ASSERT_TRUE(TableFile::Create(path, Layout()).ok());
  auto table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  AppendAll(*table, records);
  ASSERT_TRUE(table->Close().ok());
}

TEST(KeyOrder, CloseMergesTheNewKeysInKeyOrder) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  const std::string index = dir.File("t.adi");
  ASSERT_TRUE(TableFile::Create(path, Layout()).ok());
  const auto records = Records();
  // Two sessions, so that the second merge goes into a tree that already holds keys.
  for (size_t half = 0; half < 2; ++half) {
    auto table = OpenOrFail(path);
    ASSERT_NE(table, nullptr);
    AppendAll(*table, {records.begin() + static_cast<long>(half * 150),
                       records.begin() + static_cast<long>(half * 150 + 150)});
    ASSERT_TRUE(table->Commit().ok());
    EXPECT_EQ(RawSql(index, "SELECT group_concat(upto, ' ') FROM merged"),
              half == 0 ? "0 0" : "150 150")
        << "committed keys wait for the merge";
    ASSERT_TRUE(table->Close().ok());
    EXPECT_EQ(RawSql(index, "SELECT group_concat(upto || ':' || verify, ' ') FROM merged"),
              half == 0 ? "150:0 150:0" : "300:0 300:0");
  }
  for (int tag : {1, 2}) {
    EXPECT_EQ(RawSql(index, "SELECT count(*) FROM ordered WHERE tag = " + std::to_string(tag)),
              "300");
    EXPECT_EQ(OrderedKeys(index, tag), SortedKeys(path, tag == 1 ? "NAME" : "QTY"))
        << "tag " << tag;
  }
  // Empty fields come first, then the values in order: spot-check the ends of BYNAME.
  EXPECT_EQ(RawSql(index,
                   "SELECT present || ':' || record FROM ordered WHERE tag = 1 "
                   "ORDER BY present, \"key\", record LIMIT 1"),
            "0:6");
  EXPECT_EQ(RawSql(index,
                   "SELECT \"key\" FROM ordered WHERE tag = 1 "
                   "ORDER BY present DESC, \"key\" DESC LIMIT 1"),
            "n99");
  auto table = OpenOrFail(path);
  const engine::Status check = table->Check();
  EXPECT_TRUE(check.ok()) << check.text();
}

// Keys of empty fields go into the order many at a time, as present ones do: a list where most
// names are missing, in runs longer and shorter than one statement's rows.
TEST(KeyOrder, ManyEmptyFieldsAreMergedInKeyOrder) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  std::vector<std::vector<engine::Value>> records;
  for (int64_t i = 0; i < 400; ++i) {
    const bool empty = (i >= 10 && i < 160) || i % 7 == 3;
    records.push_back(
        {empty ? engine::Value{} : engine::Value{"n" + std::to_string((i * 13) % 400)}, i % 9});
  }
  ASSERT_NO_FATAL_FAILURE(CreateWith(path, records));
  EXPECT_EQ(OrderedKeys(dir.File("t.adi"), 1), SortedKeys(path, "NAME"));
  auto table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  const engine::Status check = table->Check();
  EXPECT_TRUE(check.ok()) << check.text();
}

TEST(KeyOrder, AProcessKilledBeforeItsCloseLeavesTheMergeToTheNextOpen) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  const std::string index = dir.File("t.adi");
  const auto records = Records();
  ASSERT_NO_FATAL_FAILURE(CreateWith(path, {records.begin(), records.begin() + 100}));
  ForkedChild child([&] {
    std::unique_ptr<TableFile> table;
    if (!TableFile::Open(path, &table).ok()) return 1;
    for (size_t i = 100; i < records.size(); ++i) {
      if (!table->Append(records[i]).ok()) return 2;
    }
    if (!table->Commit().ok()) return 3;
    ::raise(SIGKILL);
    return 4;
  });
  ASSERT_EQ(child.Wait(), ForkedChild::kEndedBySignal) << "the child was killed";
  EXPECT_EQ(RawSql(path, "SELECT count(*) FROM records"), "300") << "the records were committed";
  EXPECT_EQ(RawSql(index, "SELECT count(*) FROM ordered"), "200") << "the tail was not merged";

  auto table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(RawSql(index, "SELECT group_concat(upto, ' ') FROM merged"), "300 300");
  for (int tag : {1, 2}) {
    EXPECT_EQ(OrderedKeys(index, tag), SortedKeys(path, tag == 1 ? "NAME" : "QTY"));
  }
  const engine::Status check = table->Check();
  EXPECT_TRUE(check.ok()) << check.text();
}

// Damage to the key order made behind the engine's back: Check finds it, and the next open
// builds the order anew.
struct OrderDamage {
  const char* name;
  const char* sql;
  const char* found;  // what Check says after "index file PATH: tag BYNAME "
};

class KeyOrderDamage : public ::testing::TestWithParam<OrderDamage> {};

TEST_P(KeyOrderDamage, IsFoundByCheckAndRepairedByOpen) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  const std::string index = dir.File("t.adi");
  ASSERT_NO_FATAL_FAILURE(CreateWith(path, Records()));
  const std::string before = OrderedKeys(index, 1);
  {
    auto table = OpenOrFail(path);
    RawSql(index, GetParam().sql);
    const engine::Status check = table->Check();
    EXPECT_EQ(check.code(), engine::StatusCode::kCorrupt);
    EXPECT_EQ(check.text(), "index file " + index + ": tag BYNAME " + GetParam().found);
    ASSERT_TRUE(table->Close().ok());
  }
  auto table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  const engine::Status check = table->Check();
  EXPECT_TRUE(check.ok()) << check.text();
  EXPECT_EQ(OrderedKeys(index, 1), before);
  EXPECT_EQ(RawSql(index, "SELECT group_concat(upto || ':' || verify, ' ') FROM merged"),
            "300:0 300:0");
}

INSTANTIATE_TEST_SUITE_P(
    Damages, KeyOrderDamage,
    ::testing::Values(
        OrderDamage{"key_left_out", "DELETE FROM ordered WHERE tag = 1 AND record = 2",
                    "does not hold the key of record 2 in key order"},
        OrderDamage{"wrong_key", "UPDATE ordered SET \"key\" = 'a' WHERE tag = 1 AND record = 1",
                    "holds a wrong key for record 1 in key order"},
        OrderDamage{"key_beyond_mark", "INSERT INTO ordered VALUES (1, 1, 'zzz', 999)",
                    "holds record 999 in key order beyond its keys up to record 300"},
        OrderDamage{"mark_too_low", "UPDATE merged SET upto = 299 WHERE tag = 1",
                    "holds record 300 in key order beyond its keys up to record 299"}),
    [](const auto& info) { return std::string(info.param.name); });

// A key of a record above the mark put into the order behind an open table's back: Close's merge
// meets it, keeps it once, and still stores every key.
TEST(KeyOrder, AKeyAlreadyInPlaceAboveTheMarkIsKeptOnce) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  const std::string index = dir.File("t.adi");
  const auto records = Records();
  ASSERT_NO_FATAL_FAILURE(CreateWith(path, {records.begin(), records.begin() + 100}));
  auto table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  AppendAll(*table, {records.begin() + 100, records.end()});
  ASSERT_TRUE(table->Commit().ok());
  const std::string name = RawSql(path, "SELECT NAME FROM records WHERE _recno = 150");
  ASSERT_FALSE(name.empty());
  RawSql(index, "INSERT INTO ordered VALUES (1, 1, '" + name + "', 150)");
  const engine::Status closed = table->Close();
  EXPECT_TRUE(closed.ok()) << closed.text();
  EXPECT_EQ(RawSql(index, "SELECT count(*) FROM ordered WHERE tag = 1"), "300");
  EXPECT_EQ(OrderedKeys(index, 1), SortedKeys(path, "NAME"));
  EXPECT_EQ(RawSql(index, "SELECT group_concat(upto || ':' || verify, ' ') FROM merged"),
            "300:0 300:0");
}

TEST(KeyOrder, AnIndexFileOfTheFirstFormatIsRefused) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(TableFile::Create(path, Layout()).ok());
  RawSql(dir.File("t.adi"), "PRAGMA user_version = 1");
  std::unique_ptr<TableFile> table;
  const engine::Status status = TableFile::Open(path, &table);
  EXPECT_EQ(status.code(), engine::StatusCode::kInvalid);
  EXPECT_EQ(status.text(), "index file " + dir.File("t.adi") +
                               " has format version 1; this engine reads version 3 (make the "
                               "table anew from its schema)");
}

// The format before this one kept every key a second time, in record order; opening such a file
// drops that copy and keeps the order.
TEST(KeyOrder, AnIndexFileOfTheFormatWithKeysIsBroughtUpToDate) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  const std::string index = dir.File("t.adi");
  ASSERT_NO_FATAL_FAILURE(CreateWith(path, Records()));
  const std::string before = OrderedKeys(index, 1);
  RawSql(index,
         "CREATE TABLE keys (tag INTEGER NOT NULL, record INTEGER NOT NULL, \"key\", "
         "PRIMARY KEY (tag, record)) WITHOUT ROWID; "
         "CREATE TRIGGER keys_deleted AFTER DELETE ON keys BEGIN "
         "UPDATE merged SET verify = 1 WHERE tag = OLD.tag; END; "
         "INSERT INTO keys SELECT tag, record, CASE WHEN present THEN \"key\" END FROM ordered; "
         "PRAGMA user_version = 2");
  auto table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(RawSql(index, "PRAGMA user_version"), "3");
  EXPECT_EQ(RawSql(index, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'keys%'"), "0");
  EXPECT_EQ(RawSql(index, "SELECT group_concat(upto || ':' || verify, ' ') FROM merged"),
            "300:0 300:0");
  EXPECT_EQ(OrderedKeys(index, 1), before);
  const engine::Status check = table->Check();
  EXPECT_TRUE(check.ok()) << check.text();
}

// More keys than the sorter holds in memory: they go to runs on disk and are merged from there.
TEST(KeyOrder, KeysBeyondTheSortMemoryAreMergedFromRuns) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  const std::string index = dir.File("t.adi");
  ASSERT_TRUE(TableFile::Create(path, engine::TableSchema{{{"NAME", T::kCharacter, 200, 0}},
                                                          {{"BYNAME", "NAME"}}})
                  .ok());
  auto table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  // 40,000 keys of about 150 bytes: several megabytes, in no order, some repeated.
  for (int64_t i = 0; i < 40000; ++i) {
    const int64_t scrambled = (i * 7919) % 30011;
    const engine::Status status =
        table->Append({std::string(140, 'k') + std::to_string(scrambled * 104729 % 1000003)});
    ASSERT_TRUE(status.ok()) << status.text();
  }
  ASSERT_TRUE(table->Close().ok());
  EXPECT_EQ(OrderedKeys(index, 1), SortedKeys(path, "NAME"));
  // Check sorts the records' keys the same way, through runs of its own.
  table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  const engine::Status check = table->Check();
  EXPECT_TRUE(check.ok()) << check.text();
  ASSERT_TRUE(table->Close().ok());
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  // The table set's lock file stays (it is never removed); the runs leave nothing.
  EXPECT_EQ(files, (std::vector<std::string>{".t.lock", "t.adi", "t.adt"}))
      << "the runs leave no file behind";
}

}  // namespace
}  // namespace quorvane::tablefiles
