// A shop's roles on a server: the owner (here the test's superuser) makes, replaces and restores
// the tables; a till, granted what `grant-till` grants, reads and appends and can do nothing
// else. Neither the till's own schema nor any search_path a session is given changes which
// tables and which locks are ours.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PgTestSupport.h"
#include "pgstore/PgConnection.h"
#include "pgstore/PgDataSource.h"
#include "pgstore/PgTableSet.h"

namespace quorvane::pgstore::testing {
namespace {

class PgRolesTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (HasFatalFailure()) return;
    till_ = "till_" + schema_;
    // The till has a schema of its own name, which "$user" in a search_path finds first.
    server_->Execute("CREATE ROLE " + till_ + " LOGIN PASSWORD '" + kPassword +
                     "'; CREATE SCHEMA " + till_ + " AUTHORIZATION " + till_);
    tillConninfo_ = server_->ConnInfo("user=" + till_ + " password=" + kPassword +
                                      " options='-cquorvane.schema=" + schema_ + "'");
    CreateOrFail("shop", ShopSchema());
    CreateOrFail("bshop", ShopSchema());
  }
  void TearDown() override {
    PgTest::TearDown();
    if (!till_.empty()) {
      server_->Execute("DROP SCHEMA IF EXISTS evil CASCADE; DROP SCHEMA " + till_ +
                       " CASCADE; DROP OWNED BY " + till_ + "; DROP ROLE " + till_);
    }
  }

  void GrantTillOrFail() const {
    PgDataSource owner(conninfo_);
    std::string done;
    const Status granted = owner.GrantTill(till_, &done);
    ASSERT_TRUE(granted.ok()) << granted.text();
    EXPECT_NE(done.find("granted role " + till_ + " what a till needs on shop ("),
              std::string::npos)
        << done;
  }

  // An import as the source's user: open, append, finish (as a completed import does).
  Status Import(engine::DataSource& source, const std::vector<std::string>& names) const {
    std::unique_ptr<engine::Table> table;
    if (Status s = source.Open("shop.adt", &table); !s.ok()) return s;
    for (const std::string& name : names) {
      if (Status s = table->Append(ShopRecord(name, 1)); !s.ok()) return s;
    }
    return table->Finish();
  }

  std::vector<std::string> Names(const std::string& table) const {
    std::vector<std::string> names;
    for (const auto& record : ReadAll(table)) names.push_back(std::get<std::string>(record[0]));
    return names;
  }

  static constexpr const char* kPassword = "Till-Secret-1";
  std::string till_;
  std::string tillConninfo_;
};

// What grant-till grants is all a till's import needs: it appends, and its completion needs no
// right to the catalog's unfinished mark.
TEST_F(PgRolesTest, ATillGrantedByGrantTillImports) {
  GrantTillOrFail();
  PgDataSource till(tillConninfo_);
  const Status imported = Import(till, {"Anna", "Bert"});
  ASSERT_TRUE(imported.ok()) << imported.text();
  EXPECT_EQ(Names("shop"), (std::vector<std::string>{"Anna", "Bert"}));
  // Only SELECT and INSERT on the table; nothing on the template.
  EXPECT_EQ(
      server_->Query("SELECT string_agg(privilege_type, ',' ORDER BY privilege_type) FROM "
                     "information_schema.role_table_grants WHERE grantee = '" +
                     till_ + "' AND table_schema = '" + schema_ + "' AND table_name = 'shop'"),
      "INSERT,SELECT");
  EXPECT_EQ(server_->Query("SELECT count(*) FROM information_schema.role_table_grants WHERE "
                           "grantee = '" +
                           till_ + "' AND table_name = 'bshop'"),
            "0");
}

// A till can set or clear no mark, drop, rename or replace no table, change no catalog.
TEST_F(PgRolesTest, ATillCanChangeNothingButAppend) {
  GrantTillOrFail();
  std::unique_ptr<PgConnection> db;
  ASSERT_TRUE(PgConnection::Connect(tillConninfo_, &db).ok());
  const std::vector<std::string> refused = {
      "UPDATE quorvane_tables SET unfinished = true",
      "UPDATE quorvane_tables SET unfinished = false",
      "DELETE FROM quorvane_tables",
      "INSERT INTO quorvane_fields VALUES ('shop', 9, 'x', 1, 0, 0)",
      "DROP TABLE shop",
      "ALTER TABLE shop RENAME TO shop2",
      "DELETE FROM shop",
      "UPDATE shop SET \"Number\" = 2",
  };
  for (const std::string& sql : refused) {
    const Status s = db->Execute(sql, "as a till");
    EXPECT_FALSE(s.ok()) << sql;
    EXPECT_TRUE(s.text().find("permission denied") != std::string::npos ||
                s.text().find("must be owner") != std::string::npos)
        << sql << ": " << s.text();
  }
  const Status replaced = ReplaceTables(tillConninfo_, "shop");
  EXPECT_FALSE(replaced.ok());
  EXPECT_NE(replaced.text().find("no table was changed"), std::string::npos) << replaced.text();
  EXPECT_EQ(server_->Query("SELECT count(*) FROM " + schema_ + ".quorvane_tables WHERE unfinished"),
            "0");
}

// The fresh table of a replace keeps the old table's grants: the tills go on importing.
TEST_F(PgRolesTest, AReplaceKeepsTheTillsGrants) {
  GrantTillOrFail();
  {
    PgDataSource owner(conninfo_);
    ASSERT_TRUE(owner.ReplaceTables("shop").ok());
    const Status imported = Import(owner, {"fresh"});
    ASSERT_TRUE(imported.ok()) << imported.text();
  }
  PgDataSource till(tillConninfo_);
  const Status imported = Import(till, {"Anna"});
  ASSERT_TRUE(imported.ok()) << imported.text();
  EXPECT_EQ(Names("shop"), (std::vector<std::string>{"fresh", "Anna"}));
}

// The till's session finds its own schema first ("$user"); its table's lock is the owner's all
// the same, so a replace is refused while the till holds the table open.
TEST_F(PgRolesTest, ATillWithASchemaOfItsOwnNameHoldsTheTablesOneLock) {
  GrantTillOrFail();
  server_->Execute("ALTER ROLE " + till_ + " SET search_path = \"$user\", public");
  std::unique_ptr<PgTable> held;
  const Status opened = PgTable::Open(tillConninfo_, "shop", &held);
  ASSERT_TRUE(opened.ok()) << opened.text();
  const Status replaced = ReplaceTables(conninfo_, "shop");
  EXPECT_EQ(replaced.code(), StatusCode::kInUse) << replaced.text();
  ASSERT_TRUE(held->Append(ShopRecord("Anna", 1)).ok());
  ASSERT_TRUE(held->Close().ok());
  EXPECT_EQ(Names("shop"), (std::vector<std::string>{"Anna"}));
}

// A look-alike table earlier in the search_path (from the connection's options or the role's
// settings), with a trigger that would copy every record away, is never used.
TEST_F(PgRolesTest, ALookAlikeTableEarlierInTheSearchPathIsNeverUsed) {
  GrantTillOrFail();
  server_->Execute(
      "CREATE SCHEMA evil; CREATE TABLE evil.stolen (LIKE " + schema_ +
      ".shop);"
      "CREATE TABLE evil.shop (LIKE " +
      schema_ +
      ".shop);"
      "CREATE TABLE evil.quorvane_tables (LIKE " +
      schema_ +
      ".quorvane_tables);"
      "CREATE FUNCTION evil.take() RETURNS trigger LANGUAGE plpgsql AS "
      "'BEGIN INSERT INTO evil.stolen SELECT NEW.*; RETURN NEW; END';"
      "CREATE TRIGGER take BEFORE INSERT ON evil.shop FOR EACH ROW EXECUTE FUNCTION evil.take();"
      "GRANT ALL ON SCHEMA evil TO PUBLIC; GRANT ALL ON ALL TABLES IN SCHEMA evil TO PUBLIC;"
      "ALTER ROLE " +
      till_ + " SET search_path = evil, " + schema_);
  const std::string ownerThroughEvil = server_->ConnInfo("options='-cquorvane.schema=" + schema_ +
                                                         " -csearch_path=evil," + schema_ + "'");
  PgDataSource owner(ownerThroughEvil);
  const Status first = Import(owner, {"Anna"});
  ASSERT_TRUE(first.ok()) << first.text();
  PgDataSource till(tillConninfo_);
  const Status second = Import(till, {"Bert"});
  ASSERT_TRUE(second.ok()) << second.text();
  EXPECT_EQ(Names("shop"), (std::vector<std::string>{"Anna", "Bert"}));
  EXPECT_EQ(server_->Query("SELECT count(*) FROM evil.shop"), "0");
  EXPECT_EQ(server_->Query("SELECT count(*) FROM evil.stolen"), "0");
}

// While the owner's replace import is still filling the fresh table, a till's append goes into
// it, and its completion leaves the unfinished mark: only the replace's own import clears it, so
// a replace whose import then fails still keeps the last whole table as the backup.
TEST_F(PgRolesTest, OnlyTheReplacesOwnImportClearsTheMark) {
  GrantTillOrFail();
  PgDataSource owner(conninfo_);
  ASSERT_TRUE(owner.ReplaceTables("shop").ok());
  std::unique_ptr<engine::Table> filling;
  ASSERT_TRUE(owner.Open("shop.adt", &filling).ok());
  ASSERT_TRUE(filling->Append(ShopRecord("fresh", 1)).ok());
  PgDataSource till(tillConninfo_);
  const Status imported = Import(till, {"Anna"});
  ASSERT_TRUE(imported.ok()) << imported.text();
  bool unfinished = false;
  ASSERT_TRUE(owner.IsUnfinished("shop.adt", &unfinished).ok());
  EXPECT_TRUE(unfinished) << "a till's import made the table being filled whole";
  ASSERT_TRUE(filling->Finish().ok());
  ASSERT_TRUE(owner.IsUnfinished("shop.adt", &unfinished).ok());
  EXPECT_FALSE(unfinished);
}

}  // namespace
}  // namespace quorvane::pgstore::testing
