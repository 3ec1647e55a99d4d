// The disk an open table takes beside its files: the table file's log is copied back and started
// again while records are appended, so that it does not grow with them, and the merge of many
// keys at Close writes the index file through a rollback journal where it can, through the log
// where another connection holds the file open; either way the index holds every key.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "StorageTestSupport.h"
#include "support/FileBytes.h"
#include "tablefiles/TableFile.h"

namespace quorvane::tablefiles {
namespace {

using testing::FileExists;
using testing::OpenOrFail;
using testing::RawSql;
using testing::TempDir;
using T = engine::FieldType;

int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// A name that sorts apart from its record number, so that the keys arrive out of order.
std::string NameOf(int64_t i) { return "name " + std::to_string((i * 7919) % 100003); }

TEST(TableFileDisk, TheLogStaysASmallShareOfTheTableWhileRecordsAreAppended) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(TableFile::Create(path, {{{"NAME", T::kCharacter, 20, 0}, {"NOTE", T::kMemo, 0, 0}},
                                       {{"BYNAME", "NAME"}}})
                  .ok());
  const std::string note(1000, 'x');
  constexpr int64_t kRecords = 60000;  // about 60 MB of records
  int64_t largestLog = 0;
  {
    auto table = OpenOrFail(path);
    ASSERT_NE(table, nullptr);
    for (int64_t i = 0; i < kRecords; ++i) {
      ASSERT_TRUE(table->Append({NameOf(i), note}).ok());
      if (i % 500 == 0) largestLog = std::max(largestLog, SizeOf(path + "-wal"));
    }
    largestLog = std::max(largestLog, SizeOf(path + "-wal"));
    ASSERT_TRUE(table->Close().ok());
  }
  const int64_t table = SizeOf(path);
  ASSERT_GT(table, kRecords * 1000);
  // The bound is a sixteenth of the table, at least 2 MiB, with what the writer commits while a
  // checkpoint runs; a log that is never started again holds every record, as large as the table.
  EXPECT_LT(largestLog, table / 4) << "largest log " << largestLog << " for a table of " << table;
  EXPECT_FALSE(FileExists(path + "-wal"));
  EXPECT_EQ(RawSql(path, "SELECT count(*) FROM records"), std::to_string(kRecords));
  auto reopened = OpenOrFail(path);
  ASSERT_NE(reopened, nullptr);
  EXPECT_TRUE(reopened->Check().ok()) << reopened->Check().text();
  ASSERT_TRUE(reopened->Close().ok());
}

// Closes a table into which enough records were appended for the merge to go through a
// rollback journal; with `holdIndex` another connection reads the index file meanwhile, which
// keeps it in its log's mode. Either way every key is in order and the file is back in its log's
// mode (header bytes 18 and 19 are 2 for a file in write-ahead-log mode), with no log, journal
// or shared memory left beside it.
void MergeManyKeys(bool holdIndex) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  const std::string index = dir.File("t.adi");
  ASSERT_TRUE(
      TableFile::Create(path, {{{"NAME", T::kCharacter, 20, 0}}, {{"BYNAME", "NAME"}}}).ok());
  constexpr int64_t kRecords = 30000;
  sqlite3* other = nullptr;
  if (holdIndex) {
    ASSERT_EQ(sqlite3_open_v2(index.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(other, 5000);
    ASSERT_EQ(testing::QueryRows(other, "SELECT count(*) FROM ordered"), "0\n");
  }
  {
    auto table = OpenOrFail(path);
    ASSERT_NE(table, nullptr);
    for (int64_t i = 0; i < kRecords; ++i) ASSERT_TRUE(table->Append({NameOf(i)}).ok());
    ASSERT_TRUE(table->Close().ok());
  }
  if (other != nullptr) {
    EXPECT_EQ(testing::QueryRows(other, "SELECT count(*) FROM ordered"),
              std::to_string(kRecords) + "\n");
    sqlite3_close(other);
  }
  for (const char* side : {"-wal", "-shm", "-journal"}) {
    EXPECT_FALSE(FileExists(index + side)) << side;
  }
  const std::string header = quorvane::testing::ReadBytes(index).substr(18, 2);
  EXPECT_EQ(header, std::string("\x02\x02", 2)) << "the index file is in its log's mode";
  EXPECT_EQ(RawSql(index, "SELECT count(*) FROM ordered"), std::to_string(kRecords));
  auto reopened = OpenOrFail(path);
  ASSERT_NE(reopened, nullptr);
  EXPECT_TRUE(reopened->Check().ok()) << reopened->Check().text();
  ASSERT_TRUE(reopened->Close().ok());
}

TEST(TableFileDisk, AMergeOfManyKeysPutsEveryKeyInOrder) { MergeManyKeys(false); }

TEST(TableFileDisk, AMergeBesideAnotherConnectionToTheIndexGoesThroughTheLog) {
  MergeManyKeys(true);
}

}  // namespace
}  // namespace quorvane::tablefiles
