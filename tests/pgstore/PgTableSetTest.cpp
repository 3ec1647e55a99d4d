// Replace and restore of a base name's tables on a server: the working table becomes the
// backup and a fresh one comes from the template, all in one transaction; the unfinished mark
// keeps the backup when an import into the replaced table did not complete; a table held open,
// here or by another process, refuses both with nothing changed.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PgTestSupport.h"
#include "pgstore/PgDataSource.h"
#include "pgstore/PgTableSet.h"
#include "support/ChildProcess.h"

namespace quorvane::pgstore::testing {
namespace {

using ::quorvane::testing::ChildProcess;
using NameList = std::vector<std::string>;

class PgTableSetTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (HasFatalFailure()) return;
    CreateOrFail("bshop", ShopSchema());
    CreateOrFail("shop", ShopSchema());
    Fill("shop", {"old one", "old two"});
  }

  void Fill(const std::string& name, const std::vector<std::string>& names) {
    std::unique_ptr<PgTable> table = OpenOrFail(name);
    ASSERT_NE(table, nullptr);
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_TRUE(table->Append(ShopRecord(names[i], static_cast<int64_t>(i))).ok());
    }
    ASSERT_TRUE(table->Close().ok());
  }

  // The names in the table's records, in record order; "<missing>" when there is no table.
  std::vector<std::string> Names(const std::string& name) const {
    std::unique_ptr<PgTable> table;
    if (PgTable::Open(conninfo_, name, &table).code() == StatusCode::kNotFound) {
      return {"<missing>"};
    }
    std::vector<std::string> names;
    for (const auto& record : ReadAll(name)) names.push_back(std::get<std::string>(record[0]));
    return names;
  }

  bool Unfinished(const std::string& name) const {
    std::unique_ptr<PgTable> table = OpenOrFail(name);
    if (table == nullptr) return false;  // OpenOrFail has said why
    bool unfinished = false;
    EXPECT_TRUE(table->IsUnfinished(&unfinished).ok());
    return unfinished;
  }

  void ReplaceOrFail() const {
    const Status status = ReplaceTables(conninfo_, "shop");
    ASSERT_TRUE(status.ok()) << status.text();
  }

  // An import into the replaced table that completes.
  void ImportCompletely(const std::vector<std::string>& names) {
    Fill("shop", names);
    std::unique_ptr<PgTable> table = OpenOrFail("shop");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->MarkFinished().ok());
  }
};

TEST_F(PgTableSetTest, ReplaceMovesTheTableToItsBackupAndStartsFromTheTemplate) {
  ReplaceOrFail();
  EXPECT_EQ(Names("shop"), NameList{});
  EXPECT_EQ(Names("shop_backup"), (NameList{"old one", "old two"}));
  EXPECT_TRUE(Unfinished("shop"));
  EXPECT_FALSE(Unfinished("shop_backup"));
  EXPECT_EQ(Names("bshop"), NameList{});
  ImportCompletely({"new"});
  EXPECT_FALSE(Unfinished("shop"));

  // One generation of backups: the next replace keeps the table as the first one left it.
  ReplaceOrFail();
  EXPECT_EQ(Names("shop_backup"), NameList{"new"});
  EXPECT_EQ(Names("shop"), NameList{});
  std::unique_ptr<PgTable> table = OpenOrFail("shop");
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->Check().ok()) << table->Check().text();
  EXPECT_EQ(table->schema().tags.size(), 1u);
}

// A close lets go of the table at once, not when the server gets round to ending the session:
// a replace (or restore) that follows a close at once finds the table free, every time.
TEST_F(PgTableSetTest, AReplaceRightAfterACloseFindsTheTableFree) {
  for (int run = 0; run < 50; ++run) {
    std::unique_ptr<PgTable> table = OpenOrFail("shop");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->Close().ok());
    const Status status =
        run % 2 == 0 ? ReplaceTables(conninfo_, "shop") : RestoreTables(conninfo_, "shop");
    ASSERT_TRUE(status.ok()) << "run " << run << ": " << status.text();
  }
}

TEST_F(PgTableSetTest, AReplaceWhoseImportDidNotCompleteKeepsTheBackup) {
  ReplaceOrFail();
  Fill("shop", {"half of a list"});  // the import stopped: no MarkFinished
  ReplaceOrFail();
  EXPECT_EQ(Names("shop_backup"), (NameList{"old one", "old two"}));
  EXPECT_EQ(Names("shop"), NameList{});
  EXPECT_TRUE(Unfinished("shop"));
  ReplaceOrFail();  // and again: still the last whole table
  EXPECT_EQ(Names("shop_backup"), (NameList{"old one", "old two"}));
  ImportCompletely({"fixed list"});
  ReplaceOrFail();
  EXPECT_EQ(Names("shop_backup"), NameList{"fixed list"});
}

TEST_F(PgTableSetTest, WithoutAWorkingTableTheBackupStays) {
  ReplaceOrFail();
  ImportCompletely({"new"});
  Sql("DROP TABLE shop; DELETE FROM quorvane_tables WHERE name = 'shop'");
  ReplaceOrFail();
  EXPECT_EQ(Names("shop_backup"), (NameList{"old one", "old two"}));
  EXPECT_EQ(Names("shop"), NameList{});
}

TEST_F(PgTableSetTest, TheTemplatesRecordsComeWithItAndNumbersGoOnAfterThem) {
  Sql("DROP TABLE bshop; DELETE FROM quorvane_tables WHERE name = 'bshop'");
  TableSchema schema = ShopSchema();
  schema.fields.push_back({"Id", FieldType::kAutoInc, 0, 0});
  CreateOrFail("bshop", schema);
  {
    std::unique_ptr<PgTable> blank = OpenOrFail("bshop");
    ASSERT_TRUE(blank->Append({Value{std::string("house")}, Value{int64_t{0}}, Value{}}).ok());
    ASSERT_TRUE(blank->Close().ok());
  }
  ReplaceOrFail();
  {
    std::unique_ptr<PgTable> table = OpenOrFail("shop");
    ASSERT_TRUE(table->Append({Value{std::string("next")}, Value{int64_t{1}}, Value{}}).ok());
    ASSERT_TRUE(table->Close().ok());
  }
  const auto records = ReadAll("shop");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (std::vector<Value>{std::string("house"), int64_t{0}, int64_t{1}}));
  EXPECT_EQ(records[1], (std::vector<Value>{std::string("next"), int64_t{1}, int64_t{2}}));
}

// Every refusal leaves the working table, its backup and the template as they were.
TEST_F(PgTableSetTest, ARefusedReplaceOrRestoreChangesNoTable) {
  ReplaceOrFail();
  ImportCompletely({"current"});
  const NameList table = Names("shop");
  const NameList backup = Names("shop_backup");

  std::unique_ptr<PgTable> held;
  auto holdOpen = [&](const std::string& name) {
    held = OpenOrFail(name);
    ASSERT_NE(held, nullptr);
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<Status()> run;
    StatusCode code;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"replace of a table held open", [&] { holdOpen("shop"); },
       [&] { return ReplaceTables(conninfo_, "shop"); }, StatusCode::kInUse,
       "table shop (database \"quorvane\" on " + server_->socketDirectory() +
           ") is in use (a program holds it open); no table was changed"},
      {"replace while the backup is held open", [&] { holdOpen("shop_backup"); },
       [&] { return ReplaceTables(conninfo_, "shop"); }, StatusCode::kInUse,
       "table shop_backup (database"},
      {"restore of a table held open", [&] { holdOpen("shop"); },
       [&] { return RestoreTables(conninfo_, "shop"); }, StatusCode::kInUse,
       "is in use (a program holds it open); no table was changed"},
      {"replace without its template",
       [&] {
         Sql("ALTER TABLE bshop RENAME TO away; "
             "UPDATE quorvane_tables SET name = 'away' "
             "WHERE name = 'bshop'");
       },
       [&] { return ReplaceTables(conninfo_, "shop"); }, StatusCode::kNotFound,
       "the blank template bshop is missing (database \"quorvane\" on " +
           server_->socketDirectory() + "); no table was changed"},
      {"a base name too long for its backup", [] {},
       [&] { return ReplaceTables(conninfo_, std::string(57, 's')); }, StatusCode::kInvalid,
       "longer than the 56 bytes"},
      {"a server that is not there", [] {},
       [&] { return ReplaceTables("host=/nonexistent dbname=quorvane", "shop"); },
       StatusCode::kIoError,
       "cannot connect to the database server \"dbname=quorvane host=/nonexistent\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const Status status = c.run();
    EXPECT_EQ(status.code(), c.code) << status.text();
    EXPECT_NE(status.text().find(c.says), std::string::npos) << status.text();
    held.reset();
    EXPECT_EQ(Names("shop"), table);
    EXPECT_EQ(Names("shop_backup"), backup);
    EXPECT_FALSE(Unfinished("shop"));
  }
}

TEST_F(PgTableSetTest, ATableHeldOpenByAnotherProcessRefusesTheReplace) {
  const std::string conninfo = conninfo_;
  ChildProcess other([conninfo] {
    std::unique_ptr<PgTable> table;
    if (!PgTable::Open(conninfo, "shop", &table).ok()) return false;
    table.release();  // held until the process ends
    return true;
  });
  const Status refused = ReplaceTables(conninfo_, "shop");
  EXPECT_EQ(refused.code(), StatusCode::kInUse) << refused.text();
  EXPECT_EQ(Names("shop"), (NameList{"old one", "old two"}));
  other.Release();  // its connection ends with it, and the lock with the connection
  ReplaceOrFail();
  EXPECT_EQ(Names("shop_backup"), (NameList{"old one", "old two"}));
}

TEST_F(PgTableSetTest, ReplacesRestoresAndOpensAtOnceNeverMeetAHalfMovedSet) {
  ReplaceOrFail();
  ImportCompletely({"whole"});
  std::atomic<bool> stop{false};
  std::atomic<int> done{0};
  std::atomic<int> refused{0};
  auto run = [&](std::function<Status()> step) {
    for (int i = 0; i < 15; ++i) {
      const Status status = step();
      if (status.code() == StatusCode::kInUse) {
        ++refused;
        EXPECT_NE(status.text().find("no table was changed"), std::string::npos) << status.text();
      } else {
        EXPECT_TRUE(status.ok()) << status.text();
        ++done;
      }
    }
  };
  std::thread replacer(run, [&] { return ReplaceTables(conninfo_, "shop"); });
  std::thread restorer(run, [&] { return RestoreTables(conninfo_, "shop"); });
  std::thread opener([&] {
    while (!stop) {
      std::unique_ptr<PgTable> table;
      const Status status = PgTable::Open(conninfo_, "shop", &table);
      ASSERT_TRUE(status.ok()) << status.text();  // the table is always there, whole
      EXPECT_EQ(table->schema().fields.size(), 2u);
      EXPECT_TRUE(table->Check().ok());
    }
  });
  replacer.join();
  restorer.join();
  stop = true;
  opener.join();
  EXPECT_GT(done, 0);
  // The set is whole: the table, its backup and the template, each sound, and nothing else.
  for (const std::string name : {"shop", "shop_backup", "bshop"}) {
    std::unique_ptr<PgTable> table = OpenOrFail(name);
    ASSERT_NE(table, nullptr) << name;
    EXPECT_TRUE(table->Check().ok()) << name << ": " << table->Check().text();
  }
  EXPECT_EQ(server_->Query("SELECT string_agg(name, ',' ORDER BY name) FROM " + schema_ +
                           ".quorvane_tables"),
            "bshop,shop,shop_backup");
  EXPECT_EQ(server_->Query("SELECT count(*) FROM pg_tables WHERE schemaname = '" + schema_ + "'"),
            "6");  // those three and the catalog's three
}

TEST_F(PgTableSetTest, RestoreExchangesTheTableAndItsBackup) {
  const Status none = RestoreTables(conninfo_, "shop");
  EXPECT_EQ(none.code(), StatusCode::kNotFound);
  EXPECT_NE(none.text().find("there is no backup shop_backup"), std::string::npos) << none.text();

  ReplaceOrFail();
  Fill("shop", {"half"});
  ASSERT_TRUE(RestoreTables(conninfo_, "shop").ok());
  EXPECT_EQ(Names("shop"), (NameList{"old one", "old two"}));
  EXPECT_EQ(Names("shop_backup"), NameList{"half"});
  EXPECT_FALSE(Unfinished("shop"));
  EXPECT_TRUE(Unfinished("shop_backup"));  // the mark goes with its table
  std::unique_ptr<PgTable> restored = OpenOrFail("shop");
  ASSERT_NE(restored, nullptr);
  EXPECT_TRUE(restored->Check().ok()) << restored->Check().text();
  restored.reset();

  // With no working table, the backup becomes it.
  Sql("DROP TABLE shop; DELETE FROM quorvane_tables WHERE name = 'shop'");
  ASSERT_TRUE(RestoreTables(conninfo_, "shop").ok());
  EXPECT_EQ(Names("shop"), NameList{"half"});
  EXPECT_EQ(Names("shop_backup"), NameList{"<missing>"});
}

// Through the data source, as an import does it: a replace holds its fresh table until the table
// is opened, as the files' reset holds their set's lock until then, so that another replace or a
// restore coming in between is refused as while the table is open (two replaces at once never
// fill one fresh table together).
TEST_F(PgTableSetTest, AnotherReplaceOrARestoreIsRefusedUntilTheFreshTableIsOpen) {
  PgDataSource importer(conninfo_);
  PgDataSource other(conninfo_);
  ASSERT_TRUE(importer.ReplaceTables("shop").ok());
  // Between the reset and the open of the fresh table.
  const Status replaced = other.ReplaceTables("shop");
  EXPECT_EQ(replaced.code(), StatusCode::kInUse) << replaced.text();
  std::string done;
  const Status restored = other.RestoreTables("shop", &done);
  EXPECT_EQ(restored.code(), StatusCode::kInUse) << restored.text();

  // Once the importer's table is open, that holds it; once it is closed, nothing does.
  std::unique_ptr<engine::Table> table;
  ASSERT_TRUE(importer.Open("shop.adt", &table).ok());
  EXPECT_EQ(other.ReplaceTables("shop").code(), StatusCode::kInUse);
  ASSERT_TRUE(table->Finish().ok());
  table.reset();
  const Status after = other.ReplaceTables("shop");
  EXPECT_TRUE(after.ok()) << after.text();
}

TEST_F(PgTableSetTest, AFailedOpenOrTheSourcesEndLetsTheTableGo) {
  {
    PgDataSource importer(conninfo_);
    ASSERT_TRUE(importer.ReplaceTables("shop").ok());
  }
  PgDataSource importer(conninfo_);
  const Status replaced = importer.ReplaceTables("shop");
  ASSERT_TRUE(replaced.ok()) << replaced.text();
  std::unique_ptr<engine::Table> table;
  EXPECT_EQ(importer.Open("nothing.adt", &table).code(), StatusCode::kNotFound);
  PgDataSource other(conninfo_);
  const Status after = other.ReplaceTables("shop");
  EXPECT_TRUE(after.ok()) << after.text();
}

}  // namespace
}  // namespace quorvane::pgstore::testing
