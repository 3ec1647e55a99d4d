// The connection component: the data directory, connect and disconnect, bound tables.
#include "db/TAdsConnection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "db/DatabaseErrors.h"
#include "db/TAdsTable.h"
#include "support/Raises.h"
#include "tests/db/DbTestSupport.h"

namespace quorvane {
namespace {

using engine::FieldType;

// Exercises a connection against real directories, both by itself and with tables bound to it. The
// plain tests set a connect path, then connect, join a path or read a layout, and check the state
// left behind. The BoundTablesTest fixture creates two table files, and its tests end the use of a
// table by disconnecting, destroying an object or rebinding, most of them reading the file back to
// see which records were stored. A path has to be set before connecting, because a connected
// object refuses a new one.
TEST(ConnectionTest, StartsDisconnectedOnTheWorkingDirectory) {
  TAdsConnection connection;
  EXPECT_EQ(connection.Name(), "AdsConnection1");
  EXPECT_EQ(connection.ConnectPath(), "./");
  EXPECT_FALSE(connection.IsConnected());
  connection.SetIsConnected(true);
  EXPECT_TRUE(connection.IsConnected());
  connection.SetIsConnected(true);  // already connected: nothing happens
  EXPECT_TRUE(connection.IsConnected());
  connection.SetIsConnected(false);
  EXPECT_FALSE(connection.IsConnected());
  connection.SetIsConnected(false);
  EXPECT_FALSE(connection.IsConnected());
}

TEST(ConnectionTest, PathOfJoinsTheDataDirectoryAndTheTableName) {
  struct PathCase {
    const char* connectPath;
    const char* path;
  };
  // A slash is added only where the directory lacks one: "/data/pos" and "/data/pos/" both give
  // "/data/pos/customer.adt". A relative directory stays relative, and none of these directories
  // has to exist, since joining does not connect.
  const PathCase cases[] = {
      {"./", "./customer.adt"},
      {"/data/pos", "/data/pos/customer.adt"},
      {"/data/pos/", "/data/pos/customer.adt"},
      {"pos", "pos/customer.adt"},
  };
  for (const PathCase& c : cases) {
    TAdsConnection connection;
    connection.SetConnectPath(c.connectPath);
    EXPECT_EQ(connection.PathOf("customer.adt"), c.path) << c.connectPath;
  }
}

TEST(ConnectionTest, ConnectingToAMissingOrNonDirectoryPathFailsWithTheEngineTextAlone) {
  testing::TempDir dir;
  {
    // The inner scope closes the stream, so the file is complete on disk before the cases use it.
    std::ofstream file(dir.File("plain"));
    file << "x";
  }
  struct ConnectCase {
    std::string path;
    std::string message;
  };
  // Only a path that exists as a plain file gets the "not a directory" text. A path below that
  // file, "plain/below", counts as not found, just like one with a missing parent.
  const ConnectCase cases[] = {
      {dir.File("nowhere/"), "Data directory not found: " + dir.File("nowhere/")},
      {dir.File("nowhere/deeper"), "Data directory not found: " + dir.File("nowhere/deeper")},
      {dir.File("plain"), "Data directory is not a directory: " + dir.File("plain")},
      {dir.File("plain/below"), "Data directory not found: " + dir.File("plain/below")},
  };
  for (const ConnectCase& c : cases) {
    TAdsConnection connection;
    connection.SetConnectPath(c.path);
    // The expected text starts with the engine's words and no component name, unlike the layout
    // errors further down, which start with "AdsTable2: ".
    EXPECT_TRUE(testing::Raises<EADSDatabaseError>([&] { connection.Connect(); }, c.message))
        << c.path;
    EXPECT_FALSE(connection.IsConnected()) << c.path;
  }
}

TEST(ConnectionTest, AFailedConnectFailsTheTableOpenAndTheTableStaysClosed) {
  testing::TempDir dir;
  TAdsConnection connection;
  connection.SetConnectPath(dir.File("nowhere/"));
  TAdsTable table;
  table.SetAdsConnection(&connection);
  table.SetTableName("customer.adt");
  // Open connects the bound connection itself, so the connection's error comes out of Open
  // unchanged, without the table's name in front.
  EXPECT_TRUE(testing::Raises<EADSDatabaseError>(
      [&] { table.Open(); }, "Data directory not found: " + dir.File("nowhere/")));
  EXPECT_FALSE(table.Active());
  EXPECT_FALSE(connection.IsConnected());
}

TEST(ConnectionTest, TheConnectPathChangesOnlyWhileDisconnected) {
  testing::TempDir dir;
  TAdsConnection connection;
  connection.SetConnectPath(dir.path());
  connection.Connect();
  EXPECT_THROW(connection.SetConnectPath("./"), EDatabaseError);
  // The refused assignment must leave the old path in place, not a half-made change.
  EXPECT_EQ(connection.ConnectPath(), dir.path());
  connection.Disconnect();
  connection.SetConnectPath("./");
  EXPECT_EQ(connection.ConnectPath(), "./");
}

class BoundTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.adt", "b.adt"}) {
      testing::CreateTable(dir_.File(name),
                           testing::Schema({{"name", FieldType::kCharacter, 10, 0}}));
    }
    connection_ = std::make_unique<TAdsConnection>();
    connection_->SetConnectPath(dir_.path());
  }

  // Opens a table of the connection with one posted record and one assigned pending record.
  void OpenWithPending(TAdsTable& table, const char* tableName) {
    table.SetAdsConnection(connection_.get());
    table.SetTableName(tableName);
    // No explicit connect is needed before this, as opening the table connects its connection.
    table.Open();
    table.Append();
    table.Fields(0).SetAsText("posted");
    table.Post();
    table.Append();
    // The assignment matters: a pending record with no assigned field is dropped by GotoTop and
    // Append as well, so only an assigned one shows that closing discards real data.
    table.Fields(0).SetAsText("pending");
  }

  void ExpectOnlyThePostedRecord(const char* tableName) {
    const testing::Records records = testing::StoredRecords(dir_.File(tableName));
    // ASSERT_EQ leaves this helper when the count is wrong, which keeps records[0] below from
    // reading an empty list. The calling test still goes on.
    ASSERT_EQ(records.size(), 1u) << tableName;
    EXPECT_EQ(records[0][0], engine::Value{std::string("posted")}) << tableName;
  }

  testing::TempDir dir_;
  // Held by pointer so that a test can destroy the connection while its tables live. Being
  // declared after dir_, it is also destroyed before the directory object.
  std::unique_ptr<TAdsConnection> connection_;
};

TEST_F(BoundTablesTest, DisconnectClosesEveryBoundTableFirstDroppingPendingRecords) {
  TAdsTable first("AdsTable1");
  TAdsTable second("AdsTable2");
  OpenWithPending(first, "a.adt");
  OpenWithPending(second, "b.adt");
  connection_->SetIsConnected(false);
  EXPECT_FALSE(connection_->IsConnected());
  EXPECT_FALSE(first.Active());
  EXPECT_FALSE(second.Active());
  EXPECT_FALSE(first.HasPending());
  ExpectOnlyThePostedRecord("a.adt");
  ExpectOnlyThePostedRecord("b.adt");
  // The tables stay bound and open again through the same connection.
  first.Open();
  EXPECT_TRUE(connection_->IsConnected());
}

TEST_F(BoundTablesTest, DestroyingTheConnectionClosesAndUnbindsItsTables) {
  TAdsTable table;
  OpenWithPending(table, "a.adt");
  // The table outlives its connection here, so a pointer left in it would dangle when the table
  // itself is destroyed at the end of the test.
  connection_.reset();
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(table.AdsConnection(), nullptr);
  ExpectOnlyThePostedRecord("a.adt");
}

TEST_F(BoundTablesTest, DestroyingATableClosesItAndUnbindsIt) {
  {
    // The inner scope destroys the table while it is open with a pending record and the connection
    // is still connected. If the connection kept it bound, the Disconnect below would reach a
    // destroyed object.
    TAdsTable table;
    OpenWithPending(table, "a.adt");
  }
  ExpectOnlyThePostedRecord("a.adt");
  connection_->Disconnect();  // no table of the connection is left to close
  EXPECT_FALSE(connection_->IsConnected());
}

TEST_F(BoundTablesTest, ATableMovesToAnotherConnectionOnlyWhileClosed) {
  TAdsTable table;
  OpenWithPending(table, "a.adt");
  TAdsConnection other("AdsConnection2");
  EXPECT_THROW(table.SetAdsConnection(&other), EADSDatabaseError);
  EXPECT_EQ(table.AdsConnection(), connection_.get());
  // Closing drops the pending record and lifts the refusal to rebind.
  table.Close();
  table.SetAdsConnection(&other);
  // The path may be set after binding, as long as it is there before Open connects.
  other.SetConnectPath(dir_.path());
  table.Open();
  EXPECT_TRUE(other.IsConnected());
  connection_->Disconnect();  // no longer bound to it: the moved table stays open
  EXPECT_TRUE(table.Active());
  // The counterpart of the check above: the new connection now closes the table.
  other.Disconnect();
  EXPECT_FALSE(table.Active());
}

// What the check of a file asks of the connection: the layout of a table, read without opening
// it, and the table error naming the table object when it cannot be read.
TEST(ConnectionTest, TableLayoutReadsTheFieldsOrRaisesTheTableError) {
  testing::TempDir dir;
  testing::CreateTable(dir.File("a.adt"), testing::Schema({{"NAME", FieldType::kCharacter, 20, 0},
                                                           {"QTY", FieldType::kInteger, 0, 0}}));
  {
    std::ofstream file(dir.File("plain.adt"));
    file << "x";
  }
  TAdsConnection connection;
  connection.SetConnectPath(dir.path());
  // No table object exists here; the second argument is the name that error texts carry in front,
  // as the cases below show.
  const engine::TableSchema layout = connection.TableLayout("a.adt", "AdsTable1");
  ASSERT_EQ(layout.fields.size(), 2u);
  EXPECT_EQ(layout.fields[0].name, "NAME");
  EXPECT_EQ(layout.fields[0].length, 20);
  EXPECT_EQ(layout.fields[1].type, FieldType::kInteger);
  EXPECT_FALSE(connection.IsConnected()) << "reading a layout connects nothing";

  // "plain.adt" exists but has no "plain.adi" beside it, so the error reported is the missing
  // index file and not the file's content.
  const struct {
    const char* table;
    std::string message;
  } cases[] = {
      {"missing.adt", "AdsTable2: table file not found: " + dir.File("missing.adt")},
      {"plain.adt", "AdsTable2: index file not found: " + dir.File("plain.adi")},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(testing::Raises<EADSDatabaseError>(
        [&] { connection.TableLayout(c.table, "AdsTable2"); }, c.message))
        << c.table;
  }
}

}  // namespace
}  // namespace quorvane
