// quorvane-table init, run as a process: a new data folder's blank templates and working tables
// made from the record layouts the build puts where the tool looks for the installed ones, and
// its refusals, which make and overwrite nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ToolPaths.h"
#include "support/DirectorySnapshot.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace quorvane {
namespace {

using testing::DirectorySnapshot;
using testing::Names;
using testing::RunTool;
using testing::Snapshot;
using testing::TempDir;
using testing::ToolResult;

// Where the build's tools find the layouts: share/quorvane beside their folder, as bin and
// share/quorvane lie beside each other when installed.
const std::string kBuildLayouts = QUORVANE_BINARY_DIR "/share/quorvane";

ToolResult Table(const std::vector<std::string>& args, const std::string& dir) {
  return RunTool(QUORVANE_TABLE_TOOL, args, dir);
}

// info without its first two lines, which name the table and index files.
std::string Layout(const std::string& table, const std::string& dir) {
  const ToolResult info = Table({"info", table}, dir);
  EXPECT_EQ(info.exitCode, 0) << info.err;
  const size_t second = info.out.find('\n', info.out.find('\n') + 1);
  return second == std::string::npos ? info.out : info.out.substr(second + 1);
}

struct Base {
  std::string name;
  std::string page;    // quorvane-import's page for it
  std::string sample;  // a sample list of data/samples and its import options
  std::vector<std::string> options;
};

const std::vector<Base> kBases = {
    {"customer", "customers", "customers.csv", {"--columns", "1,2,3,4,5,6,7,8,9,10,11,12,13"}},
    {"product", "products", "products.txt", {"--tab", "--columns", "1,2,3,4,5,6,7"}},
};

int LineCount(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

TEST(TableInit, MakesBlankTemplatesAndWorkingTablesFromTheLayout) {
  for (const Base& base : kBases) {
    SCOPED_TRACE(base.name);
    TempDir dir;
    const ToolResult made = Table({"init", base.name}, dir.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string b = base.name;
    EXPECT_EQ(made.out, "made b" + b + ".adt and b" + b + ".adi (the blank templates) and " + b +
                            ".adt and " + b + ".adi from " + kBuildLayouts + "/" + b + ".schema\n");
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(Names(Snapshot(dir.path())),
              "b" + b + ".adi\nb" + b + ".adt\n" + b + ".adi\n" + b + ".adt\n");

    // Both tables have exactly the layout of data/B.schema, as create makes it, and no records.
    TempDir reference;
    ASSERT_EQ(
        Table({"create", "r.adt", QUORVANE_SOURCE_DIR "/data/" + b + ".schema"}, reference.path())
            .exitCode,
        0);
    const std::string layout = Layout("r.adt", reference.path());
    ASSERT_NE(layout.find("records: 0\n"), std::string::npos) << layout;
    EXPECT_EQ(Layout("b" + b + ".adt", dir.path()), layout);
    EXPECT_EQ(Layout(b + ".adt", dir.path()), layout);

    // The working table is a table of its own: an import fills it and leaves the template blank.
    const std::string sample = QUORVANE_SOURCE_DIR "/data/samples/" + base.sample;
    std::vector<std::string> args = {base.page};
    args.insert(args.end(), base.options.begin(), base.options.end());
    args.push_back(sample);
    const ToolResult imported = RunTool(QUORVANE_IMPORT_TOOL, args, dir.path());
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const std::string count = std::to_string(LineCount(sample));
    EXPECT_EQ(imported.out, count + " records imported into " + b + ".adt\n");
    EXPECT_EQ(Table({"check", b + ".adt"}, dir.path()).out,
              b + ".adt: sound, " + count + " records\n");
    EXPECT_EQ(Table({"check", "b" + b + ".adt"}, dir.path()).out,
              "b" + b + ".adt: sound, 0 records\n");
  }
}

// Each of the four files, already there as a file, a folder or a link that leads nowhere, makes
// init refuse before it makes anything; what was there stays as it was.
TEST(TableInit, RefusesWhenAnyOfItsFilesIsThereAndMakesNothing) {
  const std::vector<std::string> names = {"bcustomer.adt", "bcustomer.adi", "customer.adt",
                                          "customer.adi"};
  enum class Kind { kFile, kFolder, kDanglingLink };
  for (const std::string& name : names) {
    for (Kind kind : {Kind::kFile, Kind::kFolder, Kind::kDanglingLink}) {
      SCOPED_TRACE(name + " as kind " + std::to_string(static_cast<int>(kind)));
      TempDir dir;
      if (kind == Kind::kFile) std::ofstream(dir / name, std::ios::binary) << "records of mine";
      if (kind == Kind::kFolder) std::filesystem::create_directory(dir / name);
      if (kind == Kind::kDanglingLink) std::filesystem::create_symlink("gone", dir / name);
      const DirectorySnapshot before = Snapshot(dir.path());
      const ToolResult refused = Table({"init", "customer"}, dir.path());
      EXPECT_EQ(refused.exitCode, 1);
      EXPECT_EQ(
          refused.LastErrorLine(),
          "quorvane-table: " + name + " exists; init overwrites nothing, so nothing was made");
      EXPECT_EQ(refused.out, "");
      EXPECT_TRUE(Snapshot(dir.path()) == before) << Names(Snapshot(dir.path()));
    }
  }
}

TEST(TableInit, LeavesTheBackupsAndTheOtherTableAlone) {
  TempDir dir;
  std::ofstream(dir / "customer.xdt", std::ios::binary) << "old table";
  std::ofstream(dir / "customer.xdi", std::ios::binary) << "old index";
  ASSERT_EQ(Table({"init", "product"}, dir.path()).exitCode, 0);
  DirectorySnapshot before = Snapshot(dir.path());
  const ToolResult made = Table({"init", "customer"}, dir.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  DirectorySnapshot after = Snapshot(dir.path());
  for (const auto& [name, state] : before) {
    EXPECT_TRUE(after.count(name) == 1 && after.at(name) == state) << name << " changed";
  }
  EXPECT_EQ(after.size(), before.size() + 4) << Names(after);
  // A second init of the same table now refuses.
  EXPECT_EQ(Table({"init", "customer"}, dir.path()).exitCode, 1);
}

// A copy of the tool in a tree of its own finds its layouts beside its folder: none there, or a
// layout that is not one, and init says which file and makes nothing.
TEST(TableInit, RefusesAMissingOrBrokenLayoutAndMakesNothing) {
  TempDir tree;
  std::filesystem::create_directories(tree / "tools");
  std::filesystem::copy_file(QUORVANE_TABLE_TOOL, tree / "tools/quorvane-table");
  const std::string tool = tree / "tools/quorvane-table";
  const std::string layout = tree / "share/quorvane/customer.schema";
  TempDir dir;

  const ToolResult missing = RunTool(tool, {"init", "customer"}, dir.path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.LastErrorLine(),
            "quorvane-table: cannot read schema file: " + layout + " (No such file or directory)");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << Names(Snapshot(dir.path()));

  std::filesystem::create_directories(tree / "share/quorvane");
  std::ofstream(layout, std::ios::binary) << "NAME character 40\nNAME character 10\n";
  const ToolResult broken = RunTool(tool, {"init", "customer"}, dir.path());
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_EQ(broken.LastErrorLine().rfind("quorvane-table: schema file " + layout + ": ", 0), 0u)
      << broken.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << Names(Snapshot(dir.path()));

  std::ofstream(layout, std::ios::binary | std::ios::trunc) << "NAME character 40\n";
  const ToolResult made = RunTool(tool, {"init", "customer"}, dir.path());
  EXPECT_EQ(made.exitCode, 0) << made.err;
  EXPECT_NE(made.out.find(" from " + layout + "\n"), std::string::npos) << made.out;
}

TEST(TableInit, BadArgumentsGiveTheUsageAndMakeNothing) {
  TempDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {"init"}, {"init", "customers"}, {"init", "customer", "product"}, {"init", "../customer"}};
  for (const auto& args : cases) {
    const ToolResult result = Table(args, dir.path());
    EXPECT_EQ(result.exitCode, 2) << args.size();
    EXPECT_NE(result.err.find("quorvane-table: init needs customer or product\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("usage: quorvane-table create FILE.adt SCHEMA"), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace quorvane
