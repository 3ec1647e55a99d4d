// The rows a batch of keys gives the merge's INSERT: a present key as (1, its value in its storage
// class, its record), an empty field's as (0, 0, its record), in batch order; nothing outside a
// Serve.
#include "tablefiles/KeyRows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {
namespace {

std::string Rows(sqlite3* db) {
  return testing::QueryRows(db, std::string("SELECT quote(present), quote(\"key\"), quote(record) "
                                            "FROM ") +
                                    KeyRows::kName);
}

SortedKey Key(SortedKey::Kind kind, int64_t record, std::string_view bytes = {},
              int64_t integer = 0, double real = 0) {
  SortedKey key;
  key.kind = kind;
  key.record = record;
  key.bytes = bytes;
  key.integer = integer;
  key.real = real;
  return key;
}

TEST(KeyRowsTest, GivesEachKeyAsPresentValueAndRecord) {
  testing::TempDir dir;
  sqlite::Connection db;
  ASSERT_EQ(db.Open(dir.File("keys.db"), true), SQLITE_OK);
  KeyRows rows;
  ASSERT_EQ(rows.Register(db.get()), SQLITE_OK);
  using Kind = SortedKey::Kind;
  const std::vector<SortedKey> keys = {
      Key(Kind::kNull, 4),
      Key(Kind::kInteger, 7, {}, -3),
      Key(Kind::kReal, 2, {}, 0, 2.5),
      Key(Kind::kText, 9, "it's"),
      Key(Kind::kText, 10, ""),
      Key(Kind::kBlob, 1, std::string_view("\0\xff", 2)),
      Key(Kind::kBlob, 3, ""),
  };
  rows.Serve(&keys);
  EXPECT_EQ(Rows(db.get()),
            "0 0 4\n"
            "1 -3 7\n"
            "1 2.5 2\n"
            "1 'it''s' 9\n"
            "1 '' 10\n"
            "1 X'00FF' 1\n"
            "1 X'' 3\n");
  rows.Serve(nullptr);
  EXPECT_EQ(Rows(db.get()), "") << "no rows outside a Serve";
}

}  // namespace
}  // namespace quorvane::tablefiles
