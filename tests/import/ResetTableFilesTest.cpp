// Replace mode's reset of the table files, on real tables in a fresh working directory: the
// ordinary cases, and every case in which it must stop, with the files afterwards compared byte
// for byte and the message the user reads.
#include "import/run/ResetTableFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/DatabaseErrors.h"
#include "engine/SchemaParser.h"
#include "support/ChildProcess.h"
#include "support/DirectorySnapshot.h"
#include "support/EveryRecord.h"
#include "support/FileBytes.h"
#include "support/ForkedChild.h"
#include "support/HeldFile.h"
#include "support/TempDir.h"
#include "support/WorkingDirectory.h"
#include "tablefiles/TableFile.h"
#include "tablefiles/TableIdentity.h"

namespace quorvane::testing {
namespace {

using Files = std::map<std::string, std::string>;  // name: bytes, or "<folder>"

constexpr const char* kSchema = "name character 20\ncity character 20\nindex name name\n";

engine::TableSchema Schema() {
  engine::TableSchema schema;
  const engine::Status parsed = engine::ParseSchema(kSchema, &schema);
  if (!parsed.ok()) throw std::runtime_error(parsed.text());
  return schema;
}

void Check(const engine::Status& status) {
  if (!status.ok()) throw std::runtime_error(status.text());
}

// Creates the table (and its index) with the given names in its records, settled.
void MakeTable(const std::string& path, const std::vector<std::string>& names) {
  Check(tablefiles::TableFile::Create(path, Schema()));
  std::unique_ptr<tablefiles::TableFile> table;
  Check(tablefiles::TableFile::Open(path, &table));
  for (const std::string& name : names) Check(table->Append({name, std::string("Springfield")}));
  Check(table->Close());
  table.reset();
  Check(tablefiles::TableFile::Settle(path));
}

// The names in the records of a table whose index lies beside it by the engine's naming.
std::vector<std::string> Names(const std::string& path) {
  ValueRecords records;
  Check(ReadEveryRecord(path, &records));
  std::vector<std::string> names;
  for (const std::vector<engine::Value>& record : records)
    names.push_back(std::get<std::string>(record[0]));
  return names;
}

// Sizes and hashes, for readable failure output.
std::string Summary(const Files& files) {
  std::string text;
  for (const auto& [name, bytes] : files)
    text += name + " (" + std::to_string(bytes.size()) + " bytes, hash " +
            std::to_string(std::hash<std::string>()(bytes)) + ")\n";
  return text;
}

#define EXPECT_FILES(actual, expected)                                                  \
  do {                                                                                  \
    const Files a_ = (actual), e_ = (expected);                                         \
    EXPECT_TRUE(a_ == e_) << "files:\n" << Summary(a_) << "expected:\n" << Summary(e_); \
  } while (false)

// Every entry of the working directory with its bytes; the table sets' lock files, which stay
// once made and hold nothing, are left out.
Files Snapshot() { return BytesOf(WithoutLockFiles(testing::Snapshot("."))); }

// The message of the error that the reset raises; "" when it completes.
std::string TryReset(const std::string& baseName = "customer") {
  try {
    ResetTableFiles(baseName, "AdsTable1");
  } catch (const EADSDatabaseError& error) {
    return error.what();
  }
  return "";
}

tablefiles::TableIdentity IdentityOf(const std::string& path) {
  tablefiles::TableIdentity identity;
  Check(tablefiles::ReadFileIdentity(path, &identity));
  return identity;
}

// The table and index are fresh copies of the templates: the templates' id with a generation of
// their own, the table marked unfinished and empty. They are taken out of the snapshot `files`,
// whose other entries are then compared byte for byte.
void ExpectFreshCopies(Files* files) {
  const tablefiles::TableIdentity blank = IdentityOf("bcustomer.adt");
  const tablefiles::TableIdentity table = IdentityOf("customer.adt");
  const tablefiles::TableIdentity index = IdentityOf("customer.adi");
  EXPECT_EQ(table.id, blank.id);
  EXPECT_NE(table.generation, blank.generation);
  EXPECT_TRUE(table.SamePair(index));
  EXPECT_TRUE(table.unfinished);
  EXPECT_FALSE(index.unfinished);
  EXPECT_TRUE(Names("customer.adt").empty());
  files->erase("customer.adt");
  files->erase("customer.adi");
}

class ResetTableFilesTest : public ::testing::Test {
 protected:
  // The blank templates of the customer table, and a table of two records with its index.
  void MakeCustomerSet() {
    MakeTable("bcustomer.adt", {});
    MakeTable("customer.adt", {"Ann", "Bob"});
  }

  TempWorkingDirectory dir_;
};

TEST_F(ResetTableFilesTest, TemplatesOnlyGiveTableAndIndexAndNoBackups) {
  MakeTable("bcustomer.adt", {});
  const Files before = Snapshot();
  EXPECT_EQ(TryReset(), "");
  Files after = Snapshot();
  ExpectFreshCopies(&after);
  EXPECT_FILES(after, before);
}

TEST_F(ResetTableFilesTest, TableAndIndexBecomeTheBackupsAndTheTemplatesTakeTheirPlace) {
  MakeCustomerSet();
  MakeTable("product.adt", {"Widget"});  // another table's files are not touched
  const Files before = Snapshot();
  EXPECT_EQ(TryReset(), "");
  Files expected = before;
  expected["customer.xdt"] = before.at("customer.adt");
  expected["customer.xdi"] = before.at("customer.adi");
  expected.erase("customer.adt");
  expected.erase("customer.adi");
  Files after = Snapshot();
  ExpectFreshCopies(&after);
  EXPECT_FILES(after, expected);
}

TEST_F(ResetTableFilesTest, TwoResetsInARowKeepTheStateAfterTheFirst) {
  MakeCustomerSet();
  ASSERT_EQ(TryReset(), "");
  {
    std::unique_ptr<tablefiles::TableFile> table;
    Check(tablefiles::TableFile::Open("customer.adt", &table));
    Check(table->Append({std::string("Cy"), std::string("Shelbyville")}));
    Check(table->Close());
  }
  Check(tablefiles::TableFile::Settle("customer.adt"));
  // The first import completed: the table is finished.
  Check(tablefiles::SetUnfinished("customer.adt", false));
  const Files afterFirst = Snapshot();
  // Stray journals of the old backups must go with them.
  WriteBytes("customer.xdt-journal", "stale journal");
  WriteBytes("customer.xdi-wal", "stale log");
  ASSERT_EQ(TryReset(), "");
  Files expected = afterFirst;
  expected["customer.xdt"] = afterFirst.at("customer.adt");
  expected["customer.xdi"] = afterFirst.at("customer.adi");
  expected.erase("customer.adt");
  expected.erase("customer.adi");
  Files after = Snapshot();
  ExpectFreshCopies(&after);
  EXPECT_FILES(after, expected);
}

TEST_F(ResetTableFilesTest, OnlyOneOfTableAndIndexPresent) {
  MakeCustomerSet();
  std::filesystem::remove("customer.adi");
  const Files before = Snapshot();
  EXPECT_EQ(TryReset(), "");
  Files expected = before;
  expected["customer.xdt"] = before.at("customer.adt");
  expected.erase("customer.adt");
  Files after = Snapshot();
  ExpectFreshCopies(&after);
  EXPECT_FILES(after, expected);
}

// Every way the reset must stop: the message, and the files afterwards (the files before, less
// the ones named in gone: old backups, which the reset replaces anyway).
TEST_F(ResetTableFilesTest, StopsWithoutLosingAnything) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<void>()> prepare;  // the result holds what must stay held
    std::string message;
    std::vector<std::string> gone;
  };
  const std::string prefix = "AdsTable1: Replace stopped: ";
  const Case cases[] = {
      {"table template missing",
       [] {
         std::filesystem::remove("bcustomer.adt");
         return nullptr;
       },
       prefix + "the blank template bcustomer.adt is missing; no file was changed",
       {}},
      {"index template missing",
       [] {
         std::filesystem::remove("bcustomer.adi");
         return nullptr;
       },
       prefix + "the blank template bcustomer.adi is missing; no file was changed",
       {}},
      {"table template is a folder",
       [] {
         std::filesystem::remove("bcustomer.adt");
         std::filesystem::create_directory("bcustomer.adt");
         return nullptr;
       },
       prefix + "the blank template bcustomer.adt is a folder, not a file; no file was changed",
       {}},
      {"table open in this program",
       [] {
         std::unique_ptr<tablefiles::TableFile> table;
         Check(tablefiles::TableFile::Open("customer.adt", &table));
         return std::shared_ptr<tablefiles::TableFile>(std::move(table));
       },
       prefix + "customer.adt is in use (a program holds it open); no file was changed",
       {}},
      {"index held open by another program",
       [] { return std::make_shared<HeldFile>("customer.adi", LOCK_SH); },
       prefix + "customer.adi is in use (a program holds it open); no file was changed",
       {}},
      {"a journal beside a missing index",
       [] {
         std::filesystem::remove("customer.adi");
         WriteBytes("customer.adi-journal", "journal");
         return nullptr;
       },
       prefix +
           "the engine's journal customer.adi-journal has not been settled into customer.adi; no "
           "file was changed",
       {}},
      {"a log beside a missing table",
       [] {
         std::filesystem::remove("customer.adt");
         WriteBytes("customer.adt-wal", "log");
         return nullptr;
       },
       prefix + "the engine's journal customer.adt-wal has not been settled into customer.adt; no "
                "file was changed",
       {}},
      {"old table backup is a folder",
       [] {
         std::filesystem::create_directory("customer.xdt");
         return nullptr;
       },
       prefix +
           "cannot move customer.adt to its backup customer.xdt: a folder named customer.xdt is "
           "in the way; no file was changed",
       {}},
      {"old index backup cannot be deleted",
       [] {
         WriteBytes("customer.xdt", "old backup");
         WriteBytes("customer.xdi", "old index backup");
         ::chmod("customer.xdi", 0444);
         return nullptr;
       },
       prefix + "cannot delete customer.xdi: it is read-only; no file was changed",
       {}},
      // Deleting the backups would then leave no copy of their records.
      {"a table that is not one of ours beside the backups",
       [] {
         std::filesystem::copy_file("customer.adt", "customer.xdt");
         std::filesystem::copy_file("customer.adi", "customer.xdi");
         WriteBytes("customer.adt", "not a table");
         return nullptr;
       },
       prefix +
           "customer.adt cannot be read as a table, and the backup customer.xdt is kept; restore "
           "it or move customer.adt away first; no file was changed",
       {}},
      {"a table without its index beside the backups",
       [] {
         std::filesystem::copy_file("customer.adt", "customer.xdt");
         std::filesystem::copy_file("customer.adi", "customer.xdi");
         std::filesystem::remove("customer.adi");
         return nullptr;
       },
       prefix +
           "customer.adi is missing beside customer.adt, and the backups customer.xdt and "
           "customer.xdi are kept; put the index back or restore the backups first; no file was "
           "changed",
       {}},
      {"a folder stands under the index's name",
       [] {
         std::filesystem::remove("customer.adi");
         std::filesystem::create_directory("customer.adi");
         return nullptr;
       },
       prefix + "a folder named customer.adi is in the way; no file was changed",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      ::chmod(entry.path().c_str(), 0700);
      std::filesystem::remove_all(entry.path());
    }
    MakeCustomerSet();
    const std::shared_ptr<void> held = c.prepare();
    Files expected = Snapshot();
    for (const std::string& name : c.gone) expected.erase(name);

    EXPECT_EQ(TryReset(), c.message);
    EXPECT_FILES(Snapshot(), expected);
  }
}

TEST_F(ResetTableFilesTest, TableHeldOpenByAnotherProcessIsRefusedAndItsRecordsStay) {
  MakeCustomerSet();
  ChildProcess other([] {
    std::unique_ptr<tablefiles::TableFile> table;
    if (!tablefiles::TableFile::Open("customer.adt", &table).ok()) return false;
    if (!table->Append({std::string("Dee"), std::string("Ogdenville")}).ok()) return false;
    if (!table->Commit().ok()) return false;
    static std::unique_ptr<tablefiles::TableFile> kept;  // open until the process ends
    kept = std::move(table);
    return true;
  });
  const Files before = Snapshot();
  EXPECT_EQ(TryReset(),
            "AdsTable1: Replace stopped: customer.adt is in use (a program holds it open); no "
            "file was changed");
  EXPECT_FILES(Snapshot(), before);
  other.Release();
  EXPECT_EQ(Names("customer.adt"), (std::vector<std::string>{"Ann", "Bob", "Dee"}));
}

// Another reset or restore tests the files with a lock it takes for a moment only, before it
// waits for the set's lock. Such a test at the instant this reset checks a file before moving it
// must not stop the reset half-way (its old backups would then be gone with no new ones made).
TEST_F(ResetTableFilesTest, AnotherProgramsMomentaryTestOfTheFilesDoesNotStopTheReset) {
  MakeCustomerSet();
  MakeTable("customer.xdt", {"Old"});
  // Takes and lets go of each file's lock, over and over, as such tests do.
  ForkedChild prober([] {
    for (;;) {
      for (const char* name : {"customer.adt", "customer.adi", "customer.xdt", "customer.xdi"}) {
        const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::usleep(500);
        ::close(fd);
      }
    }
    return 0;
  });
  const std::string result = TryReset();
  prober.Kill();
  EXPECT_EQ(result, "");
  EXPECT_EQ(Names("customer.xdt"), (std::vector<std::string>{"Ann", "Bob"}));
  Files after = Snapshot();
  ExpectFreshCopies(&after);
}

// A program that appended and committed records and was then killed may leave its records in
// the engine's journal or log beside the table: the backup must hold every one of them, and
// nothing of the old table may reach the fresh one.
TEST_F(ResetTableFilesTest, BackupHoldsEveryCommittedRecordOfAKilledProgram) {
  MakeCustomerSet();
  ChildProcess writer([] {
    std::unique_ptr<tablefiles::TableFile> table;
    if (!tablefiles::TableFile::Open("customer.adt", &table).ok()) return false;
    for (int i = 0; i < 100; ++i)
      if (!table->Append({"N" + std::to_string(i), std::string("X")}).ok()) return false;
    if (!table->Commit().ok()) return false;
    static std::unique_ptr<tablefiles::TableFile> kept;  // open until the process is killed
    kept = std::move(table);
    return true;
  });
  writer.Kill();
  ASSERT_EQ(TryReset(), "");
  for (const char* suffix : {"-journal", "-wal"}) {
    EXPECT_FALSE(std::filesystem::exists(std::string("customer.xdt") + suffix));
    EXPECT_FALSE(std::filesystem::exists(std::string("customer.adt") + suffix));
  }
  Files after = Snapshot();
  ExpectFreshCopies(&after);
  // Open the backups under table names to read them.
  std::filesystem::rename("customer.xdt", "restored.adt");
  std::filesystem::rename("customer.xdi", "restored.adi");
  EXPECT_EQ(Names("restored.adt").size(), 102u);
}

// A template copy that fails (here the file size limit cuts it off) stops the reset before any file
// of the set has moved, and leaves no copy behind.
void ResetUnderFileSizeLimit(rlim_t limit) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit size{limit, limit};
  ::setrlimit(RLIMIT_FSIZE, &size);
  const std::string message = TryReset();
  const bool stopped = message.rfind(
                           "AdsTable1: Replace stopped: cannot copy bcustomer.adt beside "
                           "customer.adt: ",
                           0) == 0;
  const std::string tail = "; no file was changed";
  ::_exit(stopped && message.size() > tail.size() &&
                  message.compare(message.size() - tail.size(), tail.size(), tail) == 0
              ? 0
              : 1);
}

TEST_F(ResetTableFilesTest, TableTemplateCopyFailingChangesNoFile) {
  MakeCustomerSet();
  // A template far larger than the table, so only its copy meets the limit.
  std::filesystem::remove("bcustomer.adt");
  std::filesystem::remove("bcustomer.adi");
  MakeTable("bcustomer.adt", std::vector<std::string>(60000, std::string(20, 'x')));
  ASSERT_GT(std::filesystem::file_size("bcustomer.adt"), 2u << 20);
  const Files before = Snapshot();
  EXPECT_EXIT(ResetUnderFileSizeLimit(1 << 20), ::testing::ExitedWithCode(0), "");
  EXPECT_FILES(Snapshot(), before);
}

// A data directory whose path is longer than the engine accepts: the reset stops before any file
// moves (the import could not open the fresh table afterwards).
TEST(ResetTableFilesPathTest, ADirectoryTooDeepForTheEngineChangesNoFile) {
  TempDir dir;
  std::string deep = dir.path();
  {
    WorkingDirectory cwd(dir.path());
    MakeTable("bcustomer.adt", {});
    MakeTable("customer.adt", {"Ann", "Bob"});
  }
  // Made where the path is short, then moved below three folders of 200 characters each.
  std::string parent = deep;
  for (char letter : {'a', 'b', 'c'}) {
    parent += "/" + std::string(200, letter);
    std::filesystem::create_directory(parent);
  }
  const std::string work = parent + "/work";
  std::filesystem::create_directory(work);
  for (const char* name : {"bcustomer.adt", "bcustomer.adi", "customer.adt", "customer.adi"}) {
    std::filesystem::rename(dir / name, work + "/" + name);
  }
  WorkingDirectory cwd(work);
  const Files before = Snapshot();
  const std::string message = TryReset();
  EXPECT_EQ(message.rfind("AdsTable1: Replace stopped: the engine cannot open bcustomer.adt (", 0),
            0u)
      << message;
  const std::string tail = "; no file was changed";
  EXPECT_EQ(message.compare(message.size() - tail.size(), tail.size(), tail), 0) << message;
  EXPECT_FILES(Snapshot(), before);
}

}  // namespace
}  // namespace quorvane::testing
