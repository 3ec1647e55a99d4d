// A replace on a server holds its fresh table until the table is opened, as the files' reset
// holds their set's lock until then: another replace or a restore that comes in between is
// refused as while the table is open, so two replaces at once never fill one fresh table
// together.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PgTestSupport.h"
#include "pgstore/PgDataSource.h"

namespace quorvane::pgstore::testing {
namespace {

class PgReplaceHoldTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (HasFatalFailure()) return;
    CreateOrFail("bshop", ShopSchema());
    CreateOrFail("shop", ShopSchema());
  }
};

TEST_F(PgReplaceHoldTest, AnotherReplaceOrARestoreIsRefusedUntilTheFreshTableIsOpen) {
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
  std::unique_ptr<storage::Table> table;
  ASSERT_TRUE(importer.Open("shop.adt", &table).ok());
  EXPECT_EQ(other.ReplaceTables("shop").code(), StatusCode::kInUse);
  ASSERT_TRUE(table->Finish().ok());
  table.reset();
  const Status after = other.ReplaceTables("shop");
  EXPECT_TRUE(after.ok()) << after.text();
}

TEST_F(PgReplaceHoldTest, AFailedOpenOrTheSourcesEndLetsTheTableGo) {
  {
    PgDataSource importer(conninfo_);
    ASSERT_TRUE(importer.ReplaceTables("shop").ok());
  }
  PgDataSource importer(conninfo_);
  const Status replaced = importer.ReplaceTables("shop");
  ASSERT_TRUE(replaced.ok()) << replaced.text();
  std::unique_ptr<storage::Table> table;
  EXPECT_EQ(importer.Open("nothing.adt", &table).code(), StatusCode::kNotFound);
  PgDataSource other(conninfo_);
  const Status after = other.ReplaceTables("shop");
  EXPECT_TRUE(after.ok()) << after.text();
}

}  // namespace
}  // namespace quorvane::pgstore::testing
