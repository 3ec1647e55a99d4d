// The table component: naming, opening and its failures, the pending record, field access.
#include "db/TAdsTable.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <optional>

#include "db/DatabaseErrors.h"
#include "db/TAdsConnection.h"
#include "platform/Exceptions.h"
#include "support/Raises.h"
#include "tests/db/DbTestSupport.h"

namespace quorvane {
namespace {

using engine::FieldDef;
using engine::FieldType;

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::CreateTable(dir_.File("people.adt"),
                         testing::Schema({{"name", FieldType::kCharacter, 20, 0},
                                          {"age", FieldType::kInteger, 0, 0},
                                          {"member", FieldType::kLogical, 0, 0}}));
    connection_.SetConnectPath(dir_.path());
    table_.SetAdsConnection(&connection_);
  }

  void OpenPeople() {
    table_.SetTableName("people.adt");
    table_.Open();
  }

  testing::Records Stored(const std::string& name = "people.adt") {
    return testing::StoredRecords(dir_.File(name));
  }

  // The message of the table error that action raises, or a test failure.
  static std::string TableErrorOf(const std::function<void()>& action) {
    const std::optional<EADSDatabaseError> error = testing::Raised<EADSDatabaseError>(action);
    EXPECT_TRUE(error) << "no table error";
    return error ? error->what() : "";
  }

  testing::TempDir dir_;
  TAdsConnection connection_;
  TAdsTable table_;
};

TEST_F(TableTest, OpenConnectsFirstAndMakesTheFieldsAvailable) {
  EXPECT_EQ(table_.Name(), "AdsTable1");
  EXPECT_FALSE(connection_.IsConnected());
  table_.SetTableName("people.adt");
  table_.SetActive(true);
  EXPECT_TRUE(table_.Active());
  EXPECT_TRUE(connection_.IsConnected());
  EXPECT_FALSE(table_.HasPending());
  ASSERT_EQ(table_.FieldCount(), 3);
  EXPECT_EQ(table_.Fields(2).FieldName(), "member");
  table_.SetActive(false);
  EXPECT_FALSE(table_.Active());
  EXPECT_TRUE(connection_.IsConnected());
}

TEST_F(TableTest, NamingAnOpenTableFailsAndKeepsTheName) {
  OpenPeople();
  EXPECT_EQ(TableErrorOf([&] { table_.SetTableName("other.adt"); }),
            "AdsTable1: Cannot perform this operation on an open dataset");
  EXPECT_EQ(table_.TableName(), "people.adt");
  EXPECT_TRUE(table_.Active());
  table_.Close();
  table_.SetTableName("other.adt");
  EXPECT_EQ(table_.TableName(), "other.adt");
}

TEST_F(TableTest, AFailedOpenIsATableErrorWithTheEngineTextAndLeavesTheTableClosed) {
  for (const char* name : {"junk.adt", "junk.adi"}) {
    std::ofstream junk(dir_.File(name));
    junk << "this is not a table\n";
  }
  struct OpenCase {
    const char* tableName;
    const char* mentions;
  };
  const OpenCase cases[] = {
      {"missing.adt", "missing.adt"},
      {"junk.adt", "junk.adt"},
  };
  for (const OpenCase& c : cases) {
    table_.SetTableName(c.tableName);
    const std::string message = TableErrorOf([&] { table_.Open(); });
    EXPECT_EQ(message.rfind("AdsTable1: ", 0), 0u) << message;
    // The engine's text names the file with its path in the data directory.
    EXPECT_NE(message.find(dir_.path() + "/" + c.mentions), std::string::npos) << message;
    EXPECT_FALSE(table_.Active()) << c.tableName;
    EXPECT_TRUE(connection_.IsConnected());
  }
  // Once the cause is gone the same objects open the table.
  OpenPeople();
  EXPECT_TRUE(table_.Active());
}

// Another program makes the table file refuse new records while the table is open: a trigger on
// its records table (the table file's format is described in tablefiles/FileLayout.cpp; an open
// refuses a file that holds such a trigger already). Returns SQLite's result code.
int RunOnTableFile(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (code == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  return code;
}

constexpr const char* kRefuseInserts =
    "CREATE TRIGGER refuse BEFORE INSERT ON records "
    "BEGIN SELECT RAISE(ABORT, 'refused by another program'); END";

// A table file whose records table lost a column, with an index tag: the open fails with the
// engine's reason, and leaves the table closed, so that closing it does nothing and the same
// objects open another table.
TEST_F(TableTest, AFailedOpenLeavesTheTableClosedAndSafeToClose) {
  engine::TableSchema schema = testing::Schema(
      {{"name", FieldType::kCharacter, 20, 0}, {"city", FieldType::kCharacter, 20, 0}});
  schema.tags.push_back({"BYNAME", "name"});
  testing::CreateTable(dir_.File("cut.adt"), schema);
  ASSERT_EQ(RunOnTableFile(dir_.File("cut.adt"), "ALTER TABLE records DROP COLUMN city"),
            SQLITE_OK);
  table_.SetTableName("cut.adt");
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(TableErrorOf([&] { table_.Open(); }),
              "AdsTable1: not a table file: " + dir_.File("cut.adt") +
                  " (its records table has 1 columns for 2 fields)");
    EXPECT_FALSE(table_.Active());
    table_.Close();
    table_.SetActive(false);
    EXPECT_EQ(TableErrorOf([&] { table_.Append(); }),
              "AdsTable1: Cannot perform this operation on a closed dataset");
  }
  OpenPeople();
  EXPECT_TRUE(table_.Active());
}

TEST_F(TableTest, ACharacterFieldLongerThan8192CannotBeOpened) {
  testing::CreateTable(dir_.File("wide.adt"),
                       testing::Schema({{"a", FieldType::kCharacter, 10, 0},
                                        {"b", FieldType::kCharacter, 8193, 0}}));
  testing::CreateTable(dir_.File("limit.adt"),
                       testing::Schema({{"b", FieldType::kCharacter, 8192, 0}}));
  table_.SetTableName("wide.adt");
  EXPECT_EQ(TableErrorOf([&] { table_.Open(); }), "AdsTable1: Invalid field size");
  EXPECT_FALSE(table_.Active());

  table_.SetTableName("limit.adt");
  table_.Open();
  table_.Append();
  table_.Fields(0).SetAsText(std::string(9000, 'x'));
  table_.Post();
  table_.Close();
  const testing::Records records = Stored("limit.adt");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][0], engine::Value{std::string(8192, 'x')});
}

TEST_F(TableTest, FieldsOutsideTheRecordAreAListError) {
  OpenPeople();
  for (int ordinal : {3, 4, -1, 1000}) {
    EXPECT_TRUE(testing::Raises<EListError>([&] { table_.Fields(ordinal); },
                                            Format("List index out of bounds (%d)", ordinal)))
        << ordinal;
  }
  EXPECT_NO_THROW(table_.Fields(0));
}

TEST_F(TableTest, RecordOperationsOnAClosedTableAreTableErrors) {
  const std::function<void()> operations[] = {
      [&] { table_.Append(); },
      [&] { table_.Post(); },
      [&] { table_.GotoTop(); },
  };
  for (const auto& operation : operations) {
    EXPECT_EQ(TableErrorOf(operation),
              "AdsTable1: Cannot perform this operation on a closed dataset");
  }
  EXPECT_NO_THROW(table_.Commit());  // nothing to commit
  EXPECT_NO_THROW(table_.Close());
}

TEST_F(TableTest, APendingRecordIsStoredOnlyByPost) {
  OpenPeople();
  table_.Append();
  EXPECT_TRUE(table_.HasPending());
  table_.Fields(0).SetAsText("Ann");
  table_.Fields(1).SetAsInteger(41);
  EXPECT_TRUE(Stored().empty());  // held in memory only
  table_.Post();
  EXPECT_FALSE(table_.HasPending());
  table_.Commit();
  const testing::Records records = Stored();  // committed: another open sees it
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][0], engine::Value{std::string("Ann")});
  EXPECT_EQ(records[0][1], engine::Value{int64_t{41}});
  EXPECT_TRUE(engine::IsNull(records[0][2]));
  table_.Post();  // nothing pending: nothing written
  table_.Close();
  EXPECT_EQ(Stored().size(), 1u);
}

// What becomes of a pending record when the next operation settles or drops it.
struct SettleCase {
  const char* label;
  std::function<void(TAdsTable&)> fill;    // after Append
  std::function<void(TAdsTable&)> settle;  // then this
  size_t stored;                           // records in the table after Close
};

TEST_F(TableTest, GotoTopAndAppendSettleAPendingRecordAndCloseDropsIt) {
  const auto assignName = [](TAdsTable& t) { t.Fields(0).SetAsText("Bob"); };
  const auto clearAge = [](TAdsTable& t) { t.Fields(1).Clear(); };
  const auto nothing = [](TAdsTable&) {};
  const auto gotoTop = [](TAdsTable& t) { t.GotoTop(); };
  const auto append = [](TAdsTable& t) { t.Append(); };
  const auto close = [](TAdsTable& t) { t.Close(); };
  const SettleCase cases[] = {
      {"GotoTop posts an assigned record", assignName, gotoTop, 1},
      {"GotoTop posts a record with a cleared field", clearAge, gotoTop, 1},
      {"GotoTop drops an unassigned record", nothing, gotoTop, 0},
      {"Append posts an assigned record first", assignName, append, 1},
      {"Append drops an unassigned record first", nothing, append, 0},
      {"Close drops an assigned record", assignName, close, 0},
      {"Close drops an unassigned record", nothing, close, 0},
  };
  for (const SettleCase& c : cases) {
    testing::TempDir dir;
    testing::CreateTable(dir.File("t.adt"), testing::Schema({{"name", FieldType::kCharacter, 20, 0},
                                                             {"age", FieldType::kInteger, 0, 0}}));
    TAdsConnection connection;
    connection.SetConnectPath(dir.path());
    TAdsTable table;
    table.SetAdsConnection(&connection);
    table.SetTableName("t.adt");
    table.Open();
    table.Append();
    c.fill(table);
    c.settle(table);
    if (table.Active()) {
      table.Close();  // drops what the settle left pending (a fresh Append's empty record)
    }
    EXPECT_EQ(testing::StoredRecords(dir.File("t.adt")).size(), c.stored) << c.label;
  }
}

TEST_F(TableTest, AppendStartsEveryFieldEmptyAfterAPost) {
  OpenPeople();
  table_.Append();
  table_.Fields(0).SetAsText("Ann");
  table_.Fields(2).SetAsBoolean(true);
  table_.Post();
  table_.Append();
  for (int i = 0; i < table_.FieldCount(); ++i) {
    EXPECT_TRUE(table_.Fields(i).IsNull()) << i;
    EXPECT_FALSE(table_.Fields(i).Assigned()) << i;
  }
}

// Records posted one after another, each field taking texts longer, shorter, empty or of
// another form than before (also within one record): every record is stored with its last
// values only, and the next pending record starts empty.
TEST_F(TableTest, EveryRecordHoldsOnlyItsOwnValues) {
  testing::CreateTable(dir_.File("notes.adt"),
                       testing::Schema({{"name", FieldType::kCharacter, 12, 0},
                                        {"note", FieldType::kMemo, 0, 0},
                                        {"code", FieldType::kRaw, 6, 0},
                                        {"count", FieldType::kInteger, 0, 0}}));
  table_.SetTableName("notes.adt");
  table_.Open();
  struct Row {
    const char* name;  // nullptr: not assigned
    const char* note;
    const char* code;
  };
  const Row rows[] = {
      {"a name cut at twelve", "a note long enough to need a buffer of its own", "abcdefgh"},
      {"Bo", "short", "x"},
      {nullptr, nullptr, nullptr},
      {"   ", "", ""},
      {"another long name", "again a note long enough to need a buffer, and longer", "123456"},
      {"", "n", "yz"},
  };
  for (const Row& row : rows) {
    table_.Append();
    for (int i = 0; i < table_.FieldCount(); ++i) EXPECT_TRUE(table_.Fields(i).IsNull()) << i;
    if (row.name != nullptr) table_.Fields(0).SetAsText(row.name);
    if (row.note != nullptr) {
      table_.Fields(1).SetAsText("a first text, replaced before the post");
      table_.Fields(1).SetAsText(row.note);
    }
    if (row.code != nullptr) {
      table_.Fields(2).SetAsBytes("replaced");
      table_.Fields(2).SetAsText(row.code);
    }
    table_.Fields(3).SetAsInteger(7);
    table_.Post();
  }
  table_.Close();
  const auto text = [](const char* t) { return engine::Value{std::string(t)}; };
  const auto bytes = [](const char* b) { return engine::Value{engine::Bytes{b}}; };
  const engine::Value null;
  const testing::Records expected = {
      {text("a name cut a"), text("a note long enough to need a buffer of its own"),
       bytes("abcdef"), int64_t{7}},
      {text("Bo"), text("short"), bytes("x"), int64_t{7}},
      {null, null, null, int64_t{7}},
      {null, null, null, int64_t{7}},
      {text("another long"), text("again a note long enough to need a buffer, and longer"),
       bytes("123456"), int64_t{7}},
      {null, text("n"), bytes("yz"), int64_t{7}},
  };
  EXPECT_EQ(Stored("notes.adt"), expected);
}

TEST_F(TableTest, ReopeningAfterCloseStartsWithoutAPendingRecord) {
  OpenPeople();
  table_.Append();
  table_.Fields(0).SetAsText("dropped");
  table_.Close();
  EXPECT_FALSE(table_.HasPending());
  table_.Open();
  EXPECT_FALSE(table_.HasPending());
  table_.GotoTop();  // nothing to settle
  table_.Close();
  EXPECT_TRUE(Stored().empty());
}

TEST_F(TableTest, ARefusedRecordIsATableErrorAndAFailedPostKeepsTheRecordPending) {
  OpenPeople();
  ASSERT_EQ(RunOnTableFile(dir_.File("people.adt"), kRefuseInserts), SQLITE_OK);
  table_.Append();
  table_.Fields(0).SetAsText("one");
  table_.Post();  // the engine takes it into the group it will commit
  std::string message = TableErrorOf([&] { table_.Commit(); });
  EXPECT_EQ(message.rfind("AdsTable1: ", 0), 0u) << message;
  EXPECT_NE(message.find("refused by another program"), std::string::npos) << message;
  // The message says that the posted record is not in the table.
  EXPECT_NE(message.find("1 appended records are not stored yet"), std::string::npos) << message;

  // The engine now refuses every record until it can commit again: the Post fails and the
  // record stays pending with its values.
  table_.Append();
  table_.Fields(0).SetAsText("two");
  message = TableErrorOf([&] { table_.Post(); });
  EXPECT_EQ(message.rfind("AdsTable1: ", 0), 0u) << message;
  EXPECT_TRUE(table_.HasPending());
  EXPECT_EQ(table_.Fields(0).Value(), engine::Value{std::string("two")});

  // Once the cause is gone, the commit stores the first record and the pending one posts.
  ASSERT_EQ(RunOnTableFile(dir_.File("people.adt"), "DROP TRIGGER refuse"), SQLITE_OK);
  table_.Commit();
  table_.Post();
  EXPECT_FALSE(table_.HasPending());
  table_.Close();
  const testing::Records records = Stored();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0][0], engine::Value{std::string("one")});
  EXPECT_EQ(records[1][0], engine::Value{std::string("two")});
}

TEST_F(TableTest, AFailedCloseIsATableErrorAndTheTableIsClosedAnyway) {
  OpenPeople();
  ASSERT_EQ(RunOnTableFile(dir_.File("people.adt"), kRefuseInserts), SQLITE_OK);
  table_.Append();
  table_.Fields(0).SetAsText("lost");
  table_.Post();
  const std::string message = TableErrorOf([&] { table_.SetActive(false); });
  EXPECT_EQ(message.rfind("AdsTable1: ", 0), 0u) << message;
  EXPECT_NE(message.find("refused by another program"), std::string::npos) << message;
  EXPECT_NE(message.find("1 appended records were not stored"), std::string::npos) << message;
  EXPECT_FALSE(table_.Active());
  // The table opens again once the cause is gone.
  ASSERT_EQ(RunOnTableFile(dir_.File("people.adt"), "DROP TRIGGER refuse"), SQLITE_OK);
  table_.Open();
  EXPECT_TRUE(table_.Active());
}

}  // namespace
}  // namespace quorvane
