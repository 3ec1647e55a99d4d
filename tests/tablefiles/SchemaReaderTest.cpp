// The read-only schema reader: it gives the fields a table was made with, and leaves every file
// of the directory as it was (names, bytes, modification times), whether the table is settled,
// held open by another program, or left with its log by a killed one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "StorageTestSupport.h"
#include "engine/SchemaParser.h"
#include "support/ChildProcess.h"
#include "support/DirectorySnapshot.h"
#include "tablefiles/SchemaReader.h"

namespace quorvane::tablefiles::testing {
namespace {

using quorvane::testing::ChildProcess;
using quorvane::testing::NamesOf;
using quorvane::testing::Snapshot;

// Four fields and one index. The record appended further down gives its values in this field
// order, so a change here must be made there too.
constexpr const char* kSchemaText =
    "NAME character 40\nQUANTITY integer\nPRICE numeric 10 2\nSOLD date\nindex BYNAME NAME\n";

// Each test starts from a table that was created in a fresh directory but not opened yet, so any
// log or lock file found later comes from the test's own steps. A failed assertion in SetUp keeps
// the test body from running.
class SchemaReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine::ParseSchema(kSchemaText, &schema_).ok());
    ASSERT_TRUE(TableFile::Create(table_, schema_).ok());
  }

  // The sizes are asserted first because the loop indexes both lists. A failed assertion returns
  // from this helper only, and the calling test goes on.
  void ExpectTheFields(const engine::TableSchema& read) const {
    ASSERT_EQ(read.fields.size(), schema_.fields.size());
    for (size_t i = 0; i < read.fields.size(); ++i) {
      EXPECT_EQ(read.fields[i].name, schema_.fields[i].name) << i;
      EXPECT_EQ(read.fields[i].type, schema_.fields[i].type) << i;
      EXPECT_EQ(read.fields[i].length, schema_.fields[i].length) << i;
      EXPECT_EQ(read.fields[i].decimals, schema_.fields[i].decimals) << i;
    }
  }

  TempDir dir_;
  // Built from dir_, so it must stay declared after it: members are initialized in the order of
  // declaration.
  const std::string table_ = dir_.File("t.adt");
  engine::TableSchema schema_;
};

TEST_F(SchemaReaderTest, ASettledTableIsReadWithoutAFileChanging) {
  const auto before = Snapshot(dir_.path());
  // Pins the starting state: creating a table leaves its two files and nothing else, so the
  // comparison at the end would show a log or lock file added by the reader.
  ASSERT_EQ(NamesOf(before), (std::vector<std::string>{"t.adi", "t.adt"}));
  engine::TableSchema read;
  const engine::Status status = ReadTableSchema(table_, &read);
  ASSERT_TRUE(status.ok()) << status.text();
  ExpectTheFields(read);
  EXPECT_TRUE(Snapshot(dir_.path()) == before);
}

TEST_F(SchemaReaderTest, ATableHeldOpenByAnotherProgramIsReadThroughItsLog) {
  ChildProcess holder([&] {
    std::unique_ptr<TableFile> table;
    if (!TableFile::Open(table_, &table).ok()) return false;
    // One value per field in schema order: NAME "Ann", QUANTITY 3, PRICE 1.5, and SOLD as date
    // text.
    std::vector<engine::Value> record = {std::string("Ann"), int64_t{3}, 1.5,
                                         std::string("2024-01-31")};
    if (!table->Append(record).ok() || !table->Commit().ok()) return false;
    table.release();  // stays open until the child ends
    return true;
  });
  const auto before = Snapshot(dir_.path());
  // Proves that the table is really held open: both files have their log and shared memory beside
  // them, and the lock file is there.
  ASSERT_EQ(NamesOf(before), (std::vector<std::string>{".t.lock", "t.adi", "t.adi-shm", "t.adi-wal",
                                                       "t.adt", "t.adt-shm", "t.adt-wal"}));
  engine::TableSchema read;
  const engine::Status status = ReadTableSchema(table_, &read);
  ASSERT_TRUE(status.ok()) << status.text();
  ExpectTheFields(read);
  const auto after = Snapshot(dir_.path());
  EXPECT_EQ(NamesOf(after), NamesOf(before));
  // The log's shared index is the readers' and writers' meeting place; the files themselves and
  // the log are not written.
  for (const char* name : {"t.adt", "t.adi", "t.adt-wal", "t.adi-wal"}) {
    EXPECT_TRUE(after.at(name) == before.at(name)) << name;
  }
}

TEST_F(SchemaReaderTest, ATableLeftWithItsLogByAKilledProgramIsReadAsItIs) {
  ChildProcess holder([&] {
    std::unique_ptr<TableFile> table;
    if (!TableFile::Open(table_, &table).ok()) return false;
    // Giving up the pointer skips the destructor, so the child does not close the table itself. No
    // record is appended here; opening alone brings the log files that the test needs.
    table.release();
    return true;
  });
  // The kill comes before the snapshot, so the table is read with no holder left, unlike in the
  // test above.
  holder.Kill();
  const auto before = Snapshot(dir_.path());
  // Without this check the test could pass on a table that had no log left.
  ASSERT_TRUE(before.count("t.adt-wal") == 1 && before.count("t.adt-shm") == 1);
  engine::TableSchema read;
  const engine::Status status = ReadTableSchema(table_, &read);
  ASSERT_TRUE(status.ok()) << status.text();
  ExpectTheFields(read);
  const auto after = Snapshot(dir_.path());
  EXPECT_EQ(NamesOf(after), NamesOf(before));
  EXPECT_TRUE(after.at("t.adt") == before.at("t.adt"));
}

// Each cause is refused as opening the table refuses it, with the same code and text.
TEST_F(SchemaReaderTest, RefusesAsOpeningTheTableDoes) {
  // One way to spoil a freshly made table, with the status code the reader must give for it. The
  // expected text is not listed, since it is taken from opening the same table.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    engine::StatusCode code;
  };
  const std::string index = dir_.File("t.adi");
  const Case cases[] = {
      {"no table file", [&] { std::filesystem::remove(table_); }, engine::StatusCode::kNotFound},
      {"no index file", [&] { std::filesystem::remove(index); }, engine::StatusCode::kNotFound},
      {"a folder in the table's place",
       [&] {
         std::filesystem::remove(table_);
         std::filesystem::create_directory(table_);
       },
       engine::StatusCode::kInvalid},
      {"junk in the table's place",
       [&] {
         std::filesystem::remove(table_);
         // The stream is a temporary, closed at the end of the statement, so the text is on file
         // before the snapshot is taken.
         std::ofstream(table_) << "Name,City\nAnn,Boston\n";
       },
       engine::StatusCode::kInvalid},
      {"an index file in the table's place",
       [&] {
         // copy_file without options fails when its target exists, so the table file has to go
         // first.
         std::filesystem::remove(table_);
         std::filesystem::copy_file(index, table_);
       },
       engine::StatusCode::kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have left a folder, a junk file or nothing at this path; remove_all
    // copes with each, and removing a missing index is no error.
    std::filesystem::remove_all(table_);
    std::filesystem::remove(index);
    ASSERT_TRUE(TableFile::Create(table_, schema_).ok());
    c.arrange();
    // Taken after the damage, so that only changes made by the reader count.
    const auto before = Snapshot(dir_.path());
    engine::TableSchema read;
    const engine::Status status = ReadTableSchema(table_, &read);
    EXPECT_EQ(status.code(), c.code) << status.text();
    // Compared before the table is opened below, because opening may itself add files to the
    // directory.
    EXPECT_TRUE(Snapshot(dir_.path()) == before);
    std::unique_ptr<TableFile> opened;
    const engine::Status open = TableFile::Open(table_, &opened);
    EXPECT_EQ(status.text(), open.text());
  }
}

}  // namespace
}  // namespace quorvane::tablefiles::testing
