// Replace mode end to end through ImportRun on real tables, in table files and on the test
// server: the table holds only the new rows afterwards and the backups the old ones; append mode
// and the other page's table stay untouched; a table that another program holds open is refused
// with every record kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "db/DataSourceChoice.h"
#include "db/DatabaseErrors.h"
#include "import/run/ImportProfile.h"
#include "import/run/ImportRun.h"
#include "support/ChildProcess.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/WorkingDirectory.h"
#include "tablefiles/TableFile.h"
#include "tests/import/ImportTestFixture.h"
#include "tests/support/BackendImportFixture.h"

namespace quorvane::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A file's bytes and the time it was last changed, so "untouched" means both. On the server, where
// there are no files, a table's records written out one per line.
struct FileState {
  std::string bytes;
  int64_t modified = -1;  // nanoseconds; -1 when missing, and on the server
  bool operator==(const FileState&) const = default;
};

FileState StateOfFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return {"<missing>", -1};
  return {ReadBytes(path),
          static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

const std::map<std::string, std::string> kNameAndCity = {{"Edit1", "1"}, {"Edit4", "2"}};

// The customer and product tables with their templates, as files or on the server, with the
// connection on them.
class ReplaceImportFixture : public BackendImportFixture {
 protected:
  void SetUp() override {
    BackendImportFixture::SetUp();
    for (const char* table : {"bcustomer.adt", "customer.adt"}) {
      ASSERT_NO_FATAL_FAILURE(place_->Create(table, kCustomerSchema));
    }
    for (const char* table : {"bproduct.adt", "product.adt"}) {
      ASSERT_NO_FATAL_FAILURE(place_->Create(table, kProductSchema));
    }
  }

  // A file of the set as it stands; on the server, a table's records (an index file names no
  // table there).
  FileState StateOf(const std::string& name) const {
    if (!place_->OnServer()) return StateOfFile(name);
    const auto records = place_->ReadAs(name, &ValueText);
    if (!records) return {"<missing>", -1};
    std::string text;
    for (const auto& record : *records) {
      for (const std::string& field : record) text += field + "|";
      text += "\n";
    }
    return {text, -1};
  }

  // Every file of the base name's set: table, index, backups, template.
  std::map<std::string, FileState> SetState(const std::string& base) const {
    std::map<std::string, FileState> states;
    for (const std::string& name : {base + ".adt", base + ".adi", base + ".xdt", base + ".xdi",
                                    "b" + base + ".adt", "b" + base + ".adi"}) {
      if (place_->OnServer() && name.back() == 'i') continue;
      states[name] = StateOf(name);
    }
    return states;
  }

  // The error text of a replace that stops before it changes anything: the same words, naming
  // the files or the server's tables.
  std::string Stopped(const std::string& onFiles, const std::string& onServer) const {
    return place_->OnServer() ? "AdsTable1: Replace stopped: " + onServer + "; no table was changed"
                              : "AdsTable1: Replace stopped: " + onFiles + "; no file was changed";
  }
  std::string InUse() const {
    return Stopped(
        "customer.adt is in use (a program holds it open)",
        "table " + place_->Label("customer.adt") + " is in use (a program holds it open)");
  }
  std::string NoTemplate() const {
    return Stopped(
        "the blank template bcustomer.adt is missing",
        "the blank template bcustomer is missing (" + place_->Source().Description() + ")");
  }

  void Import(const ImportProfile& profile, const std::string& lines, bool append,
              const std::map<std::string, std::string>& boxes = kNameAndCity) {
    WriteFile("in.csv", lines);
    selected_ = "in.csv";
    SetBoxes(boxes);
    ImportContext context = Context();
    ImportRun(profile, /*commaChosen=*/true, append, context);
  }

  static std::vector<std::string> FirstFields(const Rows& rows) {
    std::vector<std::string> fields;
    for (const auto& row : rows) fields.push_back(row[0]);
    return fields;
  }
};

class ReplaceImportTest : public ReplaceImportFixture,
                          public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(, ReplaceImportTest, ::testing::ValuesIn(Backends()),
                         [](const auto& info) { return BackendName(info.param); });

// What only the files show: their inodes.
class ReplaceImportFilesTest : public ReplaceImportFixture {
 protected:
  Backend backend() const override { return Backend::kFiles; }
};

TEST_P(ReplaceImportTest, TableHoldsOnlyTheNewRowsAndTheBackupsTheOldOnes) {
  Import(CustomerProfile, "Ann,Boston\r\nBob,Austin\r\n", /*append=*/true);
  const FileState tableBefore = StateOf("customer.adt");
  Import(CustomerProfile, "Cy,Dover\r\n", /*append=*/false);
  EXPECT_EQ(FirstFields(Records("customer.adt")), (std::vector<std::string>{"Cy"}));
  EXPECT_EQ(StateOf("customer.xdt").bytes, tableBefore.bytes);
  EXPECT_EQ(place_->OnServer(), !std::filesystem::exists("customer.xdi"));

  // A second replace: the backups now hold the table as the first replace left it.
  const FileState afterFirst = StateOf("customer.adt");
  Import(CustomerProfile, "Dee,Erie\r\nEd,Fargo\r\n", /*append=*/false);
  EXPECT_EQ(FirstFields(Records("customer.adt")), (std::vector<std::string>{"Dee", "Ed"}));
  EXPECT_EQ(StateOf("customer.xdt").bytes, afterFirst.bytes);
}

TEST_F(ReplaceImportFilesTest, AppendModeTouchesNoFileOfTheSet) {
  Import(CustomerProfile, "Ann,Boston\r\n", /*append=*/false);  // makes backups
  const auto before = SetState("customer");
  struct stat table;
  ASSERT_EQ(::stat("customer.adt", &table), 0);
  Import(CustomerProfile, "Bob,Austin\r\n", /*append=*/true);
  const auto after = SetState("customer");
  for (const char* name : {"customer.xdt", "customer.xdi", "bcustomer.adt", "bcustomer.adi"})
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  struct stat appended;
  ASSERT_EQ(::stat("customer.adt", &appended), 0);
  EXPECT_EQ(appended.st_ino, table.st_ino) << "the table file itself stays, only grows";
  EXPECT_EQ(FirstFields(Records("customer.adt")), (std::vector<std::string>{"Ann", "Bob"}));
}

TEST_P(ReplaceImportTest, CustomersImportTouchesOnlyTheCustomerSet) {
  Import(ProductProfile, "Tools\r\n", /*append=*/false, {{"Edit14", "1"}});
  const auto products = SetState("product");
  Import(CustomerProfile, "Ann,Boston\r\n", /*append=*/false);
  EXPECT_EQ(SetState("product"), products);
  EXPECT_TRUE(place_->Has("customer.xdt"));
}

TEST_P(ReplaceImportTest, TableHeldOpenByAnotherProgramIsRefusedAndItsRecordsStay) {
  Import(CustomerProfile, "Ann,Boston\r\n", /*append=*/true);
  const std::string database = place_->database();
  ChildProcess other([database] {
    static std::unique_ptr<engine::DataSource> source = MakeDataSource(database, "./");
    std::unique_ptr<engine::Table> table;
    if (!source->Open("customer.adt", &table).ok()) return false;
    std::vector<engine::Value> record(13);
    record[0] = std::string("Zed");
    if (!table->Append(record).ok() || !table->Commit().ok()) return false;
    static std::unique_ptr<engine::Table> kept;  // open until the process ends
    kept = std::move(table);
    return true;
  });
  const auto before = SetState("customer");
  try {
    Import(CustomerProfile, "Cy,Dover\r\n", /*append=*/false);
    ADD_FAILURE() << "the replace was not refused";
  } catch (const EADSDatabaseError& error) {
    EXPECT_EQ(error.what(), InUse());
  }
  EXPECT_EQ(SetState("customer"), before);
  EXPECT_EQ(selected_, "in.csv") << "a failed run keeps the selection";
  other.Release();
  EXPECT_EQ(FirstFields(Records("customer.adt")), (std::vector<std::string>{"Ann", "Zed"}));
}

TEST_P(ReplaceImportTest, TableLeftOpenByAFailedImportIsRefused) {
  Import(CustomerProfile, "Ann,Boston\r\n", /*append=*/false);
  EXPECT_THROW(Import(CustomerProfile, "Bob,Austin\r\n", true, {{"Edit1", "3"}}),
               EStringListError);  // column 3 missing: the table stays open
  const auto before = SetState("customer");
  try {
    Import(CustomerProfile, "Cy,Dover\r\n", /*append=*/false);
    ADD_FAILURE() << "the replace was not refused";
  } catch (const EADSDatabaseError& error) {
    EXPECT_STREQ(error.what(), "AdsTable1: Cannot perform this operation on an open dataset");
  }
  table_.SetActive(false);
  EXPECT_EQ(SetState("customer"), before);
  EXPECT_EQ(FirstFields(Records("customer.adt")), (std::vector<std::string>{"Ann"}));
}

TEST_P(ReplaceImportTest, MissingTemplateStopsBeforeAnyFileIsTouched) {
  Import(CustomerProfile, "Ann,Boston\r\n", /*append=*/true);
  place_->MoveAside("bcustomer.adt");
  const auto before = SetState("customer");
  try {
    Import(CustomerProfile, "Cy,Dover\r\n", /*append=*/false);
    ADD_FAILURE() << "the replace was not refused";
  } catch (const EADSDatabaseError& error) {
    EXPECT_EQ(error.what(), NoTemplate());
  }
  EXPECT_EQ(SetState("customer"), before);
  EXPECT_EQ(FirstFields(Records("customer.adt")), (std::vector<std::string>{"Ann"}));
}

// The source is read whole before any file moves: a source that cannot be read leaves every file
// of the set as it was and the progress bar where it stood; a readable one raises the maximum by
// its lines, as counting after the open would.
TEST_P(ReplaceImportTest, TheSourceIsReadBeforeAnyFileMoves) {
  Import(CustomerProfile, "Ann,Boston\r\nBob,Austin\r\n", /*append=*/true);
  Import(CustomerProfile, "Cy,Dover\r\n", /*append=*/false);  // a backup to lose
  std::filesystem::create_directory("folder.csv");
  struct Case {
    const char* name;
    const char* source;
  };
  for (const Case& c : {Case{"missing", "customers.csv"}, Case{"a folder", "folder.csv"}}) {
    SCOPED_TRACE(c.name);
    const auto before = SetState("customer");
    const int max = progress_.max;
    selected_ = c.source;
    ImportContext context = Context();
    EXPECT_THROW(ImportRun(CustomerProfile, true, /*appendChosen=*/false, context), EInOutError);
    EXPECT_EQ(SetState("customer"), before);
    EXPECT_EQ(progress_.max, max);
    EXPECT_FALSE(table_.Active());
  }
  const int max = progress_.max;
  Import(CustomerProfile, "Dee,Erie\r\nEd,Fargo\r\nFay,Gary\r\n", /*append=*/false);
  EXPECT_EQ(progress_.max, max + 3);
  EXPECT_EQ(progress_.position, 0);
  EXPECT_EQ(FirstFields(Records("customer.adt")), (std::vector<std::string>{"Dee", "Ed", "Fay"}));
  EXPECT_EQ(FirstFields(Records("customer.xdt")), (std::vector<std::string>{"Cy"}));
}

}  // namespace
}  // namespace quorvane::testing
