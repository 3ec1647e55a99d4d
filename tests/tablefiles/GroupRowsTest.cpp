// The rows a group gives the writer's INSERT: each value in its cell's storage class, the records
// in order, nothing outside a Serve, and no way in from a view or trigger of the file.
#include "tablefiles/GroupRows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "tablefiles/RecordGroup.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {
namespace {

// The rows of the table as SQLite quotes them, one line per row: storage class and value.
std::string Rows(sqlite3* db, const std::string& from) {
  return testing::QueryRows(db, "SELECT quote(c0), quote(c1), quote(c2) FROM " + from);
}

class GroupRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_.Open(dir_.File("rows.db"), true), SQLITE_OK);
    ASSERT_EQ(rows_.Register(db_.get(), 3), SQLITE_OK);
  }

  testing::TempDir dir_;
  sqlite::Connection db_;
  GroupRows rows_;
};

TEST_F(GroupRowsTest, GivesTheRecordsInOrderEachValueInItsStorageClass) {
  // A number field, a text field and a bytes field.
  const std::vector<engine::StoredKind> kinds = {
      engine::StoredKind::kReal, engine::StoredKind::kText, engine::StoredKind::kBlob};
  RecordGroup group;
  group.Add(kinds, {int64_t{3}, std::string("it's"), engine::Bytes{std::string("\0\xff", 2)}});
  group.Add(kinds, {std::monostate{}, std::string(""), engine::Bytes{""}});
  group.Add(kinds, {2.5, std::monostate{}, std::string("text as bytes")});
  rows_.Serve(&group);
  EXPECT_EQ(Rows(db_.get(), GroupRows::kName),
            "3.0 'it''s' X'00FF'\n"
            "NULL '' X''\n"
            "2.5 NULL X'74657874206173206279746573'\n");
  rows_.Serve(nullptr);
  EXPECT_EQ(Rows(db_.get(), GroupRows::kName), "") << "no rows outside a Serve";
}

TEST_F(GroupRowsTest, CannotBeReadFromAViewOrTrigger) {
  RecordGroup group;
  group.Add(
      {engine::StoredKind::kInteger, engine::StoredKind::kInteger, engine::StoredKind::kInteger},
      {int64_t{1}, int64_t{2}, int64_t{3}});
  rows_.Serve(&group);
  ASSERT_EQ(sqlite::Exec(db_.get(), "CREATE TABLE copied (c0, c1, c2)"), SQLITE_OK);
  ASSERT_EQ(sqlite::Exec(
                db_.get(),
                (std::string("CREATE VIEW planted AS SELECT * FROM ") + GroupRows::kName).c_str()),
            SQLITE_OK);
  sqlite::Statement select;
  EXPECT_NE(select.Prepare(db_.get(), "SELECT * FROM planted"), SQLITE_OK);
  ASSERT_EQ(sqlite::Exec(db_.get(),
                         (std::string("CREATE TRIGGER planted_copy AFTER INSERT ON copied BEGIN "
                                      "INSERT INTO copied SELECT * FROM ") +
                          GroupRows::kName + "; END")
                             .c_str()),
            SQLITE_OK);
  EXPECT_NE(sqlite::Exec(db_.get(), "INSERT INTO copied VALUES (0, 0, 0)"), SQLITE_OK);
  EXPECT_EQ(Rows(db_.get(), "copied"), "") << "the trigger's insert was refused with the row";
  EXPECT_EQ(Rows(db_.get(), GroupRows::kName), "1 2 3\n") << "a statement of its own reads it";
}

}  // namespace
}  // namespace quorvane::tablefiles
