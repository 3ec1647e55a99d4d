// The identity that ties an index to its table, the unfinished mark, and the table set's lock,
// on real tables of the engine.
#include "tablefiles/TableIdentity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "engine/SchemaParser.h"
#include "support/FileBytes.h"
#include "support/WorkingDirectory.h"
#include "tablefiles/TableSetLock.h"

namespace quorvane::tablefiles::testing {
namespace {

engine::TableSchema Schema() {
  engine::TableSchema schema;
  EXPECT_TRUE(engine::ParseSchema("NAME character 20\nindex BYNAME NAME\n", &schema).ok());
  return schema;
}

void Fill(const std::string& path, const std::vector<std::string>& names) {
  std::unique_ptr<TableFile> table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  for (const std::string& name : names) ASSERT_TRUE(table->Append({name}).ok());
  ASSERT_TRUE(table->Close().ok());
}

TableIdentity IdentityOf(const std::string& path) {
  TableIdentity identity;
  const engine::Status status = ReadFileIdentity(path, &identity);
  EXPECT_TRUE(status.ok()) << status.text();
  return identity;
}

void Sql(const std::string& path, const char* statement) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

void Swap(const std::string& a, const std::string& b) {
  std::filesystem::rename(a, a + ".swap");
  std::filesystem::rename(b, a);
  std::filesystem::rename(a + ".swap", b);
}

// Each case leaves t.adt beside an index file and says what the open must say of it. Both
// tables hold three records, so that counting keys cannot tell the indexes apart.
TEST(TableIdentityTest, AnOpenRebuildsAnIndexThatIsNotItsTablesAndSaysSo) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> arrange;
    const char* note;  // in repairNote(); "" when nothing is mended
  };
  const auto twoTables = [](const TempDir& dir, bool sameTemplate) {
    ASSERT_TRUE(TableFile::Create(dir / "t.adt", Schema()).ok());
    if (sameTemplate) {
      std::filesystem::copy_file(dir / "t.adt", dir / "u.adt");
      std::filesystem::copy_file(dir / "t.adi", dir / "u.adi");
      ASSERT_TRUE(StampFreshCopies(dir / "u.adt", dir / "u.adi", false).ok());
    } else {
      ASSERT_TRUE(TableFile::Create(dir / "u.adt", Schema()).ok());
    }
    Fill(dir / "t.adt", {"Ann", "Bob", "Cy"});
    Fill(dir / "u.adt", {"Xu", "Yan", "Zed"});
    Swap(dir / "t.adi", dir / "u.adi");
  };
  const Case cases[] = {
      {"the index of another table", [&](const TempDir& dir) { twoTables(dir, false); },
       "the index t.adi belonged to another table and was rebuilt from the records"},
      {"the index of another copy of the template (the backup's)",
       [&](const TempDir& dir) { twoTables(dir, true); },
       "the index t.adi belonged to another copy of the table and was rebuilt from the records"},
      {"an index made before the identity",
       [](const TempDir& dir) {
         ASSERT_TRUE(TableFile::Create(dir / "t.adt", Schema()).ok());
         Fill(dir / "t.adt", {"Ann", "Bob", "Cy"});
         Sql(dir / "t.adi", "DROP TABLE identity");
       },
       ""},
      {"a table and index made before the identity",
       [](const TempDir& dir) {
         ASSERT_TRUE(TableFile::Create(dir / "t.adt", Schema()).ok());
         Fill(dir / "t.adt", {"Ann", "Bob", "Cy"});
         Sql(dir / "t.adt", "DROP TABLE identity");
         Sql(dir / "t.adi", "DROP TABLE identity");
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ::quorvane::testing::WorkingDirectory cwd(dir.path());
    ASSERT_NO_FATAL_FAILURE(c.arrange(dir));
    std::unique_ptr<TableFile> table = OpenOrFail("t.adt");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->repairNote(), c.note);
    const engine::Status check = table->Check();
    EXPECT_TRUE(check.ok()) << check.text();
    ASSERT_TRUE(table->Close().ok());
    // The index now carries the table's identity: the next open mends nothing.
    EXPECT_TRUE(IdentityOf("t.adt").SamePair(IdentityOf("t.adi")));
    table = OpenOrFail("t.adt");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->repairNote(), "");
    ASSERT_TRUE(table->Close().ok());
  }
}

TEST(TableIdentityTest, FreshCopiesKeepTheIdAndTheMarkComesAndGoes) {
  TempDir dir;
  ASSERT_TRUE(TableFile::Create(dir / "b.adt", Schema()).ok());
  std::filesystem::copy_file(dir / "b.adt", dir / "t.adt");
  std::filesystem::copy_file(dir / "b.adi", dir / "t.adi");
  ASSERT_TRUE(StampFreshCopies(dir / "t.adt", dir / "t.adi", true).ok());
  const TableIdentity blank = IdentityOf(dir / "b.adt");
  TableIdentity table = IdentityOf(dir / "t.adt");
  EXPECT_EQ(table.id, blank.id);
  EXPECT_NE(table.generation, blank.generation);
  EXPECT_TRUE(table.SamePair(IdentityOf(dir / "t.adi")));
  EXPECT_TRUE(table.unfinished);
  EXPECT_FALSE(IdentityOf(dir / "t.adi").unfinished);
  EXPECT_FALSE(blank.unfinished);
  // The mark stays across an open and close of the table, and goes when it is cleared.
  Fill(dir / "t.adt", {"Ann"});
  EXPECT_TRUE(IdentityOf(dir / "t.adt").unfinished);
  ASSERT_TRUE(SetUnfinished(dir / "t.adt", false).ok());
  table = IdentityOf(dir / "t.adt");
  EXPECT_FALSE(table.unfinished);
  EXPECT_TRUE(table.SamePair(IdentityOf(dir / "t.adi")));
  // A file that is no table of ours is said to be none: no database, an empty file (which SQLite
  // takes for an empty database), another program's database.
  ::quorvane::testing::WriteBytes(dir / "junk.adt", std::string(4096, 'j'));
  ::quorvane::testing::WriteBytes(dir / "empty.adt", "");
  Sql(dir / "other.adt", "CREATE TABLE records (x)");
  for (const char* name : {"junk.adt", "empty.adt", "other.adt"}) {
    TableIdentity none;
    EXPECT_EQ(ReadFileIdentity(dir / name, &none).code(), engine::StatusCode::kInvalid) << name;
  }
}

TEST(TableSetLockTest, OneLockPerBaseNameThatTheProgramResettingTheFilesShares) {
  EXPECT_EQ(TableSetLock::PathFor("customer.adt"), ".customer.lock");
  EXPECT_EQ(TableSetLock::PathFor("customer.xdt"), ".customer.lock");
  EXPECT_EQ(TableSetLock::PathFor("data/product.adt"), "data/.product.lock");
  TempDir dir;
  std::shared_ptr<TableSetLock> exclusive;
  ASSERT_TRUE(TableSetLock::Exclusive(dir / "t.adt", &exclusive).ok());
  // The program resetting the files opens the fresh table while it holds the lock.
  std::shared_ptr<TableSetLock> shared;
  ASSERT_TRUE(TableSetLock::Shared(dir / "t.xdt", &shared).ok());
  ASSERT_NE(shared, nullptr);
  // While a table of the set is open here, no reset of this program may begin.
  std::shared_ptr<TableSetLock> second;
  EXPECT_EQ(TableSetLock::Exclusive(dir / "t.adt", &second).code(), engine::StatusCode::kInUse);
  exclusive.reset();
  EXPECT_EQ(TableSetLock::Exclusive(dir / "t.adt", &second).code(), engine::StatusCode::kInUse);
  // Another program (a descriptor of its own) sees the lock held shared now: it may share it, but
  // not take it alone.
  const auto otherProgramGets = [&](int kind) {
    const int fd = ::open((dir / ".t.lock").c_str(), O_RDONLY | O_CLOEXEC);
    const bool got = fd >= 0 && ::flock(fd, kind | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    return got;
  };
  EXPECT_TRUE(otherProgramGets(LOCK_SH));
  EXPECT_FALSE(otherProgramGets(LOCK_EX));
  shared.reset();
  EXPECT_TRUE(otherProgramGets(LOCK_EX));
  EXPECT_TRUE(TableSetLock::Exclusive(dir / "t.adt", &second).ok());
}

}  // namespace
}  // namespace quorvane::tablefiles::testing
