// The exchange of two files that undoing a replace import uses: the names swap their contents,
// twice gets back to the start, and every refusal leaves both files as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/FileServices.h"
#include "support/ChildProcess.h"
#include "support/DirectorySnapshot.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace quorvane::testing {
namespace {

// Exchanges two small files in a temporary directory of its own for each case, then judges the
// outcome by what can be read back from disk: entry names, contents and whether a name is a link.
// Successful exchanges are checked in both directions, so a lost or duplicated file would show.
// The refusals compare the state before and after the call and look for a telling phrase in the
// result's text. Where a file has to be in use, a child process holds a lock on it while the
// exchange is tried.
TEST(ExchangeFilesTest, SwapsTheContentsAndTwiceGetsBack) {
  TempDir dir;
  WriteBytes(dir / "t.adt", "table");
  WriteBytes(dir / "t.xdt", "backup");
  ASSERT_TRUE(ExchangeFiles(dir / "t.adt", dir / "t.xdt").ok());
  EXPECT_EQ(ReadBytes(dir / "t.adt"), "backup");
  EXPECT_EQ(ReadBytes(dir / "t.xdt"), "table");
  ASSERT_TRUE(ExchangeFiles(dir / "t.adt", dir / "t.xdt").ok());
  EXPECT_EQ(ReadBytes(dir / "t.adt"), "table");
  EXPECT_EQ(ReadBytes(dir / "t.xdt"), "backup");
  EXPECT_EQ(EntryNames(dir.path()), (std::set<std::string>{"t.adt", "t.xdt"}));
}

// A table kept elsewhere, under a symbolic link: the link changes places, the file stays.
TEST(ExchangeFilesTest, ExchangesALinkToAFileAsTheLink) {
  TempDir dir;
  WriteBytes(dir / "elsewhere", "table");
  // The link's target is relative, so it is resolved from the folder the link lies in. The link
  // therefore still finds its file after moving to another name in the same folder.
  std::filesystem::create_symlink("elsewhere", dir / "t.adt");
  WriteBytes(dir / "t.xdt", "backup");
  ASSERT_TRUE(ExchangeFiles(dir / "t.adt", dir / "t.xdt").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "t.xdt"));
  EXPECT_EQ(ReadBytes(dir / "t.xdt"), "table");
  EXPECT_EQ(ReadBytes(dir / "t.adt"), "backup");
}

// Every case starts from the same two good files, and arrange then spoils one of them. The phrase
// in says names the file at fault, so blaming the wrong one of the pair fails the case too.
TEST(ExchangeFilesTest, RefusesAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> arrange;
    const char* says;
  };
  const Case cases[] = {
      {"the second is missing", [](const TempDir& d) { std::filesystem::remove(d / "t.xdt"); },
       "t.xdt does not exist"},
      {"the first is missing", [](const TempDir& d) { std::filesystem::remove(d / "t.adt"); },
       "t.adt does not exist"},
      {"a folder in the second's place",
       [](const TempDir& d) {
         std::filesystem::remove(d / "t.xdt");
         std::filesystem::create_directory(d / "t.xdt");
       },
       "t.xdt is a folder"},
      {"a link to a folder in the first's place",
       [](const TempDir& d) {
         std::filesystem::remove(d / "t.adt");
         std::filesystem::create_directory(d / "elsewhere");
         std::filesystem::create_symlink(d / "elsewhere", d / "t.adt");
       },
       "t.adt is not a file"},
      {"a link to nothing in the first's place",
       [](const TempDir& d) {
         std::filesystem::remove(d / "t.adt");
         std::filesystem::create_symlink(d / "nothing", d / "t.adt");
       },
       "t.adt is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir / "t.adt", "table");
    WriteBytes(dir / "t.xdt", "backup");
    c.arrange(dir);
    // Taken after arrange has run: the spoiled state is what the refusal has to preserve, not the
    // two files written first.
    const std::set<std::string> before = EntryNames(dir.path());
    const std::string adt = ReadBytes(dir / "t.adt");
    const FileResult result = ExchangeFiles(dir / "t.adt", dir / "t.xdt");
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.text.find(c.says), std::string::npos) << result.text;
    EXPECT_EQ(EntryNames(dir.path()), before);
    EXPECT_EQ(ReadBytes(dir / "t.adt"), adt);
  }
}

TEST(ExchangeFilesTest, RefusesAFileThatAProgramHoldsOpen) {
  for (const char* held : {"t.adt", "t.xdt"}) {
    SCOPED_TRACE(held);
    TempDir dir;
    WriteBytes(dir / "t.adt", "table");
    WriteBytes(dir / "t.xdt", "backup");
    const std::string path = dir / held;
    // The descriptor stays open on purpose, because closing it would release the lock. A shared
    // lock is enough to make the file count as in use, and LOCK_NB makes a lock that can't be had
    // return false instead of waiting.
    ChildProcess holder([&] {
      const int fd = ::open(path.c_str(), O_RDONLY);
      return fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    });
    const FileResult result = ExchangeFiles(dir / "t.adt", dir / "t.xdt");
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.text.find(std::string(held) + " is in use"), std::string::npos) << result.text;
    EXPECT_EQ(ReadBytes(dir / "t.adt"), "table");
    EXPECT_EQ(ReadBytes(dir / "t.xdt"), "backup");
  }
}

}  // namespace
}  // namespace quorvane::testing
