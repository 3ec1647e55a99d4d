// What the layers above ask the engine about its files by name: the companions' names, which
// companion stands beside a file, whether a program holds a file open, and settling a table.
#include "tablefiles/EngineFileState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "tablefiles/TableFile.h"

namespace quorvane::tablefiles {
namespace {

// The suffix goes after the whole name, extension included, so the table's and the index file's
// companions never share a name.
TEST(EngineFileState, NamesTheCompanionsBesideAFile) {
  const struct {
    Companion companion;
    std::string path;
  } cases[] = {
      {Companion::kJournal, "customer.adt-journal"},
      {Companion::kLog, "customer.adt-wal"},
      {Companion::kSharedMemory, "customer.adt-shm"},
  };
  for (const auto& c : cases) EXPECT_EQ(CompanionPath("customer.adt", c.companion), c.path);
  // The folder part of the path is kept as given, and an extension other than the table's is
  // treated the same way.
  EXPECT_EQ(CompanionPath("dir/customer.xdi", Companion::kLog), "dir/customer.xdi-wal");
}

TEST(EngineFileState, FindsTheFirstCompanionThatStandsBesideAFile) {
  const struct {
    const char* name;
    std::vector<std::string> files;    // made beside t.adt
    std::vector<std::string> folders;  // made beside t.adt
    std::string beside;                // "" when settled
  } cases[] = {
      {"nothing beside it", {}, {}, ""},
      {"a log", {"t.adt-wal"}, {}, "t.adt-wal"},
      {"a shared-memory file alone", {"t.adt-shm"}, {}, "t.adt-shm"},
      {"a journal", {"t.adt-journal"}, {}, "t.adt-journal"},
      {"the journal before the log",
       {"t.adt-wal", "t.adt-shm", "t.adt-journal"},
       {},
       "t.adt-journal"},
      {"the log before its shared memory", {"t.adt-shm", "t.adt-wal"}, {}, "t.adt-wal"},
      {"a folder is no companion", {}, {"t.adt-wal"}, ""},
      {"another file's companion is not this one's", {"t.adi-wal", "t.adtx-wal"}, {}, ""},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, since a companion left by an earlier case would be found by
    // the next.
    testing::TempDir dir;
    for (const std::string& file : c.files) testing::WriteBytes(dir / file, "x");
    for (const std::string& folder : c.folders) std::filesystem::create_directory(dir / folder);
    const std::string table = dir / "t.adt";
    // The empty answer is compared as it stands, because joining it to the folder would give a
    // path.
    EXPECT_EQ(CompanionBeside(table), c.beside.empty() ? "" : dir / c.beside) << c.name;
    // Both functions must agree: a file is settled exactly when no companion is found beside it.
    EXPECT_EQ(IsSettled(table), c.beside.empty()) << c.name;
  }
}

TEST(EngineFileState, TellsAFileThatATableHoldsOpen) {
  testing::TempDir dir;
  const std::string path = dir / "t.adt";
  // A missing file counts as not held, so a caller need not look for it first.
  EXPECT_TRUE(CheckNotHeldOpen(path).ok()) << "no such file";
  engine::TableSchema schema;
  schema.fields = {{"NAME", engine::FieldType::kCharacter, 10, 0}};
  ASSERT_TRUE(TableFile::Create(path, schema).ok());
  EXPECT_TRUE(CheckNotHeldOpen(path).ok()) << "a closed table";
  std::unique_ptr<TableFile> table;
  ASSERT_TRUE(TableFile::Open(path, &table).ok());
  // Opening the table takes hold of its index file too, so asking about either name must give
  // kInUse.
  for (const std::string& file : {path, dir / "t.adi"}) {
    const engine::Status held = CheckNotHeldOpen(file);
    EXPECT_EQ(held.code(), engine::StatusCode::kInUse) << file << ": " << held.text();
  }
  // Settling is refused even though the holder is this same process.
  EXPECT_EQ(SettleTable(path).code(), engine::StatusCode::kInUse);
  ASSERT_TRUE(table->Close().ok());
  // The table is closed and its object destroyed before the file is asked about again, so nothing
  // here still holds it.
  table.reset();
  EXPECT_TRUE(CheckNotHeldOpen(path).ok()) << "closed again";
  const engine::Status settled = SettleTable(path);
  EXPECT_TRUE(settled.ok()) << settled.text();
  // Settling by the table's path must leave the index file settled as well.
  EXPECT_TRUE(IsSettled(path) && IsSettled(dir / "t.adi"));
  // Unlike the held-open check, settling needs the table to exist.
  EXPECT_EQ(SettleTable(dir / "missing.adt").code(), engine::StatusCode::kNotFound);
}

}  // namespace
}  // namespace quorvane::tablefiles
