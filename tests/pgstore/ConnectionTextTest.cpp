// Passwords in connection strings never reach a text we show: the rule on its own, and the
// errors of a real server refusing or missing, with the password given in every form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PgTestSupport.h"
#include "pgstore/ConnectionText.h"
#include "pgstore/PgTableSet.h"

namespace quorvane::pgstore::testing {
namespace {

// Checks that passwords stay out of shown text, first on strings alone and then in the errors of a
// live server. The string tests pair an input with its expected output, for WithoutPassword, which
// edits any text, and ShownConnection, which rebuilds a connection string. The server tests log in
// as a role with a known password, give it in several forms or through the environment, and search
// the resulting errors for it.
struct Stripped {
  const char* given;
  const char* shown;
};

TEST(WithoutPasswordTest, TakesOutEveryFormOfPasswordAndLeavesTheRest) {
  // A removed key=value pair takes its neighbouring blank along, and a removed query parameter its
  // "&" or "?", so the rest stays well formed. Keys match in any case and with percent escapes
  // (passw%6Frd), but only whole: "passwords=none" stays.
  const std::vector<Stripped> cases = {
      {"host=db user=till password=Sesame dbname=shop", "host=db user=till dbname=shop"},
      {"password=Sesame host=db", "host=db"},
      {"host=db password = 'Ses ame\\' x' dbname=shop", "host=db dbname=shop"},
      {"host=db PASSWORD=Sesame", "host=db"},
      {"host=db password=Ses\\ ame dbname=shop", "host=db dbname=shop"},
      {"postgresql://till:Sesame@db:5432/shop", "postgresql://till@db:5432/shop"},
      {"postgres://till:S%40same@db/shop?sslmode=require",
       "postgres://till@db/shop?sslmode=require"},
      {"POSTGRESQL://till:Sesame@db", "POSTGRESQL://till@db"},
      {"postgresql:///shop?host=/run/pg&password=Sesame&user=till",
       "postgresql:///shop?host=/run/pg&user=till"},
      {"postgresql:///shop?user=till&password=Sesame", "postgresql:///shop?user=till"},
      {"postgresql:///shop?password=Sesame", "postgresql:///shop"},
      {"postgresql://till@db/shop", "postgresql://till@db/shop"},
      {"cannot connect to \"postgresql://a:Sesame@db/x\": refused",
       "cannot connect to \"postgresql://a@db/x\": refused"},
      {"cannot connect to \"password=Sesame host=db\": password authentication failed",
       "cannot connect to \"host=db\": password authentication failed"},
      {"no password here, passwords=none", "no password here, passwords=none"},
      {"dbname='shop'password=Sesame host=db", "dbname='shop'host=db"},
      {"postgresql://db/shop?passw%6Frd=Sesame", "postgresql://db/shop"},
      {"postgresql://db/shop?user=till&%70assword=Sesame", "postgresql://db/shop?user=till"},
  };
  for (const Stripped& c : cases) {
    EXPECT_EQ(WithoutPassword(c.given), c.shown) << c.given;
    // A second check that does not depend on the expected text. It cannot see passwords written
    // with escapes, such as S%40same; for those the comparison above decides.
    EXPECT_EQ(WithoutPassword(c.given).find("Sesame"), std::string::npos) << c.given;
  }
}

// A connection string is shown as libpq reads it, rebuilt from its parts without the password:
// whatever form the password was written in, it cannot come along.
TEST(ShownConnectionTest, RebuildsTheStringFromWhatLibpqReadsWithoutThePassword) {
  // The parts come back in a fixed order rather than as written, and values with a blank or "="
  // are quoted again. A dbname that itself holds a connection string loses the password inside it.
  // What cannot be parsed is replaced by a fixed phrase, as no part of it can be shown with the
  // password surely left out.
  const std::vector<Stripped> cases = {
      {"host=db user=till password=Sesame dbname=shop", "user=till dbname=shop host=db"},
      {"dbname='shop'password=Sesame host=db", "dbname=shop host=db"},
      {"host=db password = 'Ses ame\\' x' dbname='my shop'", "dbname='my shop' host=db"},
      {"postgresql://till:Sesame@db:5432/shop", "user=till dbname=shop host=db port=5432"},
      {"postgresql://db/shop?passw%6Frd=Sesame", "dbname=shop host=db"},
      {"postgresql://db/shop?%70assword=Sesame&user=till", "user=till dbname=shop host=db"},
      {"postgresql://db/shop?%70%61%73%73%77%6f%72%64=Sesame", "dbname=shop host=db"},
      {"dbname='password=Sesame host=x'", "dbname='host=x'"},
      {"host=db password='Sesame", "(a connection string that cannot be read)"},
      {"postgresql://db/shop?nonsense=Sesame", "(a connection string that cannot be read)"},
  };
  for (const Stripped& c : cases) {
    EXPECT_EQ(ShownConnection(c.given), c.shown) << c.given;
  }
}

class PasswordTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    // A fatal assertion leaves only the function it is in, so without this check the setup would
    // go on after a failed base setup.
    if (HasFatalFailure()) return;
    // Roles belong to the whole server, not to one schema, so the schema's name is part of the
    // role's.
    role_ = "till_" + schema_;
    Sql("CREATE ROLE " + role_ + " LOGIN PASSWORD '" + kPassword + "'; GRANT ALL ON SCHEMA " +
        schema_ + " TO " + role_);
  }
  void TearDown() override {
    PgTest::TearDown();
    // PostgreSQL refuses to drop a role that still holds grants or owns tables, so this comes
    // after the base teardown. An empty name means that setup stopped before choosing one.
    if (!role_.empty()) server_->Execute("DROP ROLE IF EXISTS " + role_);
  }

  // The same database as the role, its password given as key=value, in a URI's user info and in
  // a URI's query.
  std::vector<std::string> ConnInfos(const std::string& password) const {
    // A slash would end the host part of a URI, so the socket directory is percent-encoded:
    // /run/pg becomes %2Frun%2Fpg.
    std::string socket;
    for (char c : server_->socketDirectory())
      socket += c == '/' ? std::string("%2F") : std::string(1, c);
    // The "=" inside the value is written %3D, because a plain one separates key and value in a
    // URI's query.
    const std::string options = "options=-cquorvane.schema%3D" + schema_;
    return {
        server_->ConnInfo("user=" + role_ + " password=" + password +
                          " options='-cquorvane.schema=" + schema_ + "'"),
        "postgresql://" + role_ + ":" + password + "@" + socket + ":" +
            std::to_string(server_->port()) + "/quorvane?" + options,
        "postgresql:///quorvane?host=" + server_->socketDirectory() +
            "&port=" + std::to_string(server_->port()) + "&user=" + role_ +
            "&password=" + password + "&" + options,
    };
  }

  // Pasted unescaped into SQL, key=value strings and URIs, so it must hold no character that is
  // special in any of them.
  static constexpr const char* kPassword = "Sesame-4711";
  static constexpr const char* kWrong = "Wrong-0815";
  std::string role_;
};

TEST_F(PasswordTest, AWrongPasswordIsRefusedAndNeitherPasswordIsShown) {
  for (const std::string& conninfo : ConnInfos(kWrong)) {
    SCOPED_TRACE(WithoutPassword(conninfo));
    std::unique_ptr<PgTable> table;
    // Three entry points that take the connection string themselves, so each one's error text is
    // checked.
    const std::vector<Status> failures = {PgTable::Open(conninfo, "shop", &table),
                                          PgTable::Create(conninfo, "shop", ShopSchema()),
                                          ReplaceTables(conninfo, "shop")};
    for (const Status& failed : failures) {
      EXPECT_EQ(failed.code(), StatusCode::kIoError);
      EXPECT_NE(failed.text().find("cannot connect to the database server"), std::string::npos)
          << failed.text();
      // The server's own reason has to survive the removal of passwords; it also shows that the
      // login failed for the password and not for something else.
      EXPECT_NE(failed.text().find("password authentication failed for user \"" + role_ + "\""),
                std::string::npos)
          << failed.text();
      EXPECT_EQ(failed.text().find(kWrong), std::string::npos) << failed.text();
      EXPECT_EQ(failed.text().find(kPassword), std::string::npos) << failed.text();
    }
  }
}

TEST_F(PasswordTest, WithTheRightPasswordTablesWorkAndTheirErrorsDoNotShowIt) {
  int made = 0;
  for (const std::string& conninfo : ConnInfos(kPassword)) {
    SCOPED_TRACE(WithoutPassword(conninfo));
    // All three forms reach the same schema, so each needs its own table name: shop1, shop2,
    // shop3.
    const std::string name = "shop" + std::to_string(++made);
    const Status created = PgTable::Create(conninfo, name, ShopSchema());
    ASSERT_TRUE(created.ok()) << created.text();
    std::unique_ptr<PgTable> table;
    ASSERT_TRUE(PgTable::Open(conninfo, name, &table).ok());
    const Status refused = table->Append({Value{std::string(21, 'x')}, Value{int64_t{1}}});
    const Status missing = PgTable::Open(conninfo, "nosuch", &table);
    // No template was created for this name, so the replace has to fail and yields one more error
    // text to search.
    const Status noTemplate = ReplaceTables(conninfo, name);
    for (const Status& failed : {refused, missing, noTemplate}) {
      EXPECT_FALSE(failed.ok());
      EXPECT_EQ(failed.text().find(kPassword), std::string::npos) << failed.text();
    }
    EXPECT_NE(missing.text().find("table nosuch is missing (database \"quorvane\" on " +
                                  server_->socketDirectory() + ")"),
              std::string::npos)
        << missing.text();
  }
  // Guards against a loop that passes because it had nothing to run.
  EXPECT_EQ(made, 3);
}

TEST_F(PasswordTest, ThePasswordMayComeFromTheEnvironment) {
  // Holds no password, so libpq falls back to PGPASSWORD.
  const std::string conninfo =
      server_->ConnInfo("user=" + role_ + " options='-cquorvane.schema=" + schema_ + "'");
  ::setenv("PGPASSWORD", kWrong, 1);
  // The wrong password goes first: its refusal creates nothing, so the same table name is still
  // free for the second call. The variable belongs to the whole process, so it is unset before the
  // results are checked.
  const Status refused = PgTable::Create(conninfo, "shop", ShopSchema());
  ::setenv("PGPASSWORD", kPassword, 1);
  const Status created = PgTable::Create(conninfo, "shop", ShopSchema());
  ::unsetenv("PGPASSWORD");
  EXPECT_EQ(refused.code(), StatusCode::kIoError);
  EXPECT_EQ(refused.text().find(kWrong), std::string::npos) << refused.text();
  EXPECT_TRUE(created.ok()) << created.text();
}

}  // namespace
}  // namespace quorvane::pgstore::testing
