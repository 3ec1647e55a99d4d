// Replace and restore run as processes against a set with a read-only file or folder, as a user
// without special rights meets it (when the tests run as the superuser, the tools run as the
// user nobody in a folder handed to it): each is refused before any step, the folder is left
// exactly as it was (no log or shared-memory file of the engine made by reading a file), and
// once the file is writable again the same command goes through and keeps every record.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CustomerWorkplace.h"
#include "SetStateSupport.h"
#include "support/DirectorySnapshot.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {
namespace {

constexpr uid_t kNobody = 65534;

// The user the tools run as: nobody when this process is the superuser (who writes every file
// whatever its permission bits), else this process's own.
bool AsSuperuser() { return ::geteuid() == 0; }

void BecomeUser() {
  if (!AsSuperuser()) return;
  ::setgroups(0, nullptr);
  if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
}

ToolResult RunAsUser(const std::string& tool, const std::vector<std::string>& args,
                     const std::string& directory) {
  RunningTool running(tool, args, directory, BecomeUser);
  return running.Wait();
}

// Hands the folder and everything in it to the user the tools run as.
void HandOver(const std::string& dir) {
  if (!AsSuperuser()) return;
  ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
  }
}

class ReadOnlyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tools must be reachable by the user they run as.
    if (AsSuperuser() && ::access(QUORVANE_IMPORT_TOOL, X_OK) == 0) {
      RunningTool probe(QUORVANE_TABLE_TOOL, {"--version"}, place_.path(), BecomeUser);
      if (probe.Wait().exitCode != 0) GTEST_SKIP() << "the user nobody cannot run the tools";
    }
    WriteBytes(place_ / "old.csv", ListText(MakeCustomerList(7401, 30, 'O')));
    WriteBytes(place_ / "mid.csv", ListText(MakeCustomerList(7402, 20, 'M')));
    WriteBytes(place_ / "new.csv", ListText(MakeCustomerList(7403, 10, 'N')));
    HandOver(place_.path());
    ASSERT_EQ(Import("old.csv", false).exitCode, 0);
    ASSERT_EQ(Import("mid.csv", true).exitCode, 0);  // the backup holds the old records
  }

  ToolResult Import(const std::string& list, bool replace) {
    std::vector<std::string> args = {"customers", "--columns", kAllColumns, list};
    if (replace) args.insert(args.begin() + 1, "--replace");
    return RunAsUser(QUORVANE_IMPORT_TOOL, args, place_.path());
  }
  ToolResult Restore() {
    return RunAsUser(QUORVANE_TABLE_TOOL, {"restore", "customer"}, place_.path());
  }

  // The records in the table and in the backup.
  std::pair<size_t, size_t> Counts() {
    static int generation = 0;
    const SetContents set = ReadSet(place_, ++generation);
    return {set.table ? set.table->size() : 0, set.backup ? set.backup->size() : 0};
  }

  CustomerWorkplace place_;
};

struct Case {
  const char* name;
  const char* readOnly;  // the entry made read-only ("." for the folder)
  bool replace;          // the replace import, or else a restore
  const char* says;
  std::pair<size_t, size_t> afterRetry;  // the records in the table and the backup then
};

TEST_F(ReadOnlyTest, EachIsRefusedBeforeAnyStepAndTheRetryKeepsEveryRecord) {
  const Case cases[] = {
      {"replace, the table backup read-only",
       "customer.xdt",
       true,
       "cannot delete customer.xdt: it is read-only; no file was changed",
       {10, 20}},
      {"replace, the index backup read-only",
       "customer.xdi",
       true,
       "cannot delete customer.xdi: it is read-only; no file was changed",
       {10, 20}},
      {"replace, the table read-only",
       "customer.adt",
       true,
       "cannot move customer.adt: it is read-only; no file was changed",
       {10, 20}},
      {"replace, the folder read-only",
       ".",
       true,
       "cannot change customer.adt: the folder . that holds it is read-only; no file was changed",
       {10, 20}},
      {"restore, the table backup read-only",
       "customer.xdt",
       false,
       "cannot move customer.xdt: it is read-only; nothing was restored",
       {30, 20}},
      {"restore, the index read-only",
       "customer.adi",
       false,
       "cannot move customer.adi: it is read-only; nothing was restored",
       {30, 20}},
      {"restore, the folder read-only",
       ".",
       false,
       "cannot change customer.adt: the folder . that holds it is read-only; nothing was restored",
       {30, 20}},
  };
  const std::string saved = place_ / "saved";
  std::filesystem::create_directory(saved);
  for (const char* name : {"customer.adt", "customer.adi", "customer.xdt", "customer.xdi"}) {
    std::filesystem::copy_file(place_ / name, saved + "/" + name);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"customer.adt", "customer.adi", "customer.xdt", "customer.xdi"}) {
      std::filesystem::copy_file(saved + "/" + name, place_ / name,
                                 std::filesystem::copy_options::overwrite_existing);
      ::chmod((place_ / name).c_str(), 0644);
    }
    HandOver(place_.path());
    const std::string target = place_ / c.readOnly;
    const mode_t writable = std::string(c.readOnly) == "." ? 0755 : 0644;
    ASSERT_EQ(::chmod(target.c_str(), writable & 0555), 0);
    const DirectorySnapshot before = WithoutLockFiles(Snapshot(place_.path()));

    if (c.replace) {
      // The check before an import says so too.
      const ToolResult checked =
          RunAsUser(QUORVANE_IMPORT_TOOL,
                    {"customers", "--replace", "--columns", kAllColumns, "--check", "new.csv"},
                    place_.path());
      EXPECT_EQ(checked.exitCode, 1) << checked.out;
      EXPECT_NE(checked.err.find(c.says), std::string::npos) << checked.err;
    }
    const ToolResult refused = c.replace ? Import("new.csv", true) : Restore();
    EXPECT_EQ(refused.exitCode, 1) << refused.out;
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    const DirectorySnapshot after = WithoutLockFiles(Snapshot(place_.path()));
    EXPECT_EQ(Names(after), Names(before));
    EXPECT_EQ(after, before);

    ASSERT_EQ(::chmod(target.c_str(), writable), 0);
    const ToolResult retried = c.replace ? Import("new.csv", true) : Restore();
    EXPECT_EQ(retried.exitCode, 0) << retried.err;
    EXPECT_EQ(Leftovers(place_), std::vector<std::string>{});
    EXPECT_EQ(Counts(), c.afterRetry);
  }
}

}  // namespace
}  // namespace quorvane::testing
