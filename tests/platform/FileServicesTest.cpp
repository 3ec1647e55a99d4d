// The table files' services on real files: what each does, what makes each fail, and that a
// failure leaves every file as it was.
#include "platform/FileServices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "support/ChildProcess.h"
#include "support/DirectorySnapshot.h"
#include "support/FileBytes.h"
#include "support/ForkedChild.h"
#include "support/HeldFile.h"
#include "support/TempDir.h"

namespace quorvane::testing {
namespace {

// Calls the file services on real files in temporary directories and checks both the reported
// result and what is left on disk. Most tests walk a table of cases: prepare the files, take a
// lock where the case wants one, call the service, then compare the error number, a phrase of the
// text and the directory's entries. Locks are held by objects that have to outlive the call under
// test. What would change this process for good, such as a file size limit, happens in a child
// process.
bool IsFolder(const std::string& path) { return std::filesystem::is_directory(path); }

TEST(FileServicesTest, ExistsOnlyForEntriesThatAreNotFolders) {
  TempDir dir;
  WriteBytes(dir / "file", "x");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  EXPECT_TRUE(FileExists(dir / "file"));
  EXPECT_TRUE(FileExists(dir / "link"));
  EXPECT_FALSE(FileExists(dir / "folder"));
  EXPECT_FALSE(FileExists(dir / "missing"));
  // Here a plain file stands where the path needs a folder, so the system reports ENOTDIR rather
  // than ENOENT. The answer must be the same plain no.
  EXPECT_FALSE(FileExists(dir / "file/inside"));
}

TEST(FileServicesTest, HeldOpenIsTheAdvisoryLockOfAnyProgram) {
  TempDir dir;
  const std::string file = dir / "t.adt";
  WriteBytes(file, "table");
  struct Case {
    const char* name;
    std::function<std::unique_ptr<HeldFile>()> hold;
    bool held;
  };
  // A flock lock belongs to the open file, not to the process, so locks taken by this very process
  // can be seen as well as those of others. Shared and exclusive locks must both count as held.
  const Case cases[] = {
      {"nobody holds it", [] { return nullptr; }, false},
      {"an open table here (shared)", [&] { return std::make_unique<HeldFile>(file, LOCK_SH); },
       true},
      {"a writer here (exclusive)", [&] { return std::make_unique<HeldFile>(file, LOCK_EX); },
       true},
  };
  for (const Case& c : cases) {
    const auto holder = c.hold();
    // Starts as the opposite of the expected answer, so a call that reports success without
    // setting it fails the case.
    bool held = !c.held;
    const FileResult result = IsHeldOpen(file, &held);
    EXPECT_TRUE(result.ok()) << c.name << ": " << result.text;
    EXPECT_EQ(held, c.held) << c.name;
  }
  {
    // The block limits the holder's life: the check after it expects the lock to be gone, as the
    // kernel drops a flock once the last descriptor for it is closed, at the latest when its
    // process ends.
    ChildProcess other([&] {
      const int fd = ::open(file.c_str(), O_RDONLY);
      return fd >= 0 && ::flock(fd, LOCK_SH) == 0;
    });
    bool held = false;
    EXPECT_TRUE(IsHeldOpen(file, &held).ok());
    EXPECT_TRUE(held) << "held by another process";
  }
  bool held = true;
  EXPECT_TRUE(IsHeldOpen(file, &held).ok());
  EXPECT_FALSE(held) << "after the other process ended";
  EXPECT_TRUE(IsHeldOpen(dir / "missing", &held).ok());
  EXPECT_FALSE(held) << "a missing file";
}

TEST(FileServicesTest, DeleteRemovesAFileAndRefusesEverythingElse) {
  struct Case {
    const char* name;
    // Puts the entry in place and returns the lock's holder, or null where the case needs no lock.
    std::function<std::unique_ptr<HeldFile>(const std::string& path)> prepare;
    int error;  // 0: deleted
    const char* textPart;
  };
  const Case cases[] = {
      {"a file",
       [](const std::string& p) {
         WriteBytes(p, "x");
         return nullptr;
       },
       0, ""},
      {"missing", [](const std::string&) { return nullptr; }, ENOENT, "does not exist"},
      {"a folder",
       [](const std::string& p) {
         std::filesystem::create_directory(p);
         return nullptr;
       },
       EISDIR, "is a folder"},
      {"read-only",
       [](const std::string& p) {
         // On POSIX systems unlink asks for write permission on the folder, not on the file, so a
         // mode of 0444 alone would not stop it. The EACCES expected here has to come from a check
         // of the file itself.
         WriteBytes(p, "x");
         ::chmod(p.c_str(), 0444);
         return nullptr;
       },
       EACCES, "read-only"},
      {"held open",
       [](const std::string& p) {
         WriteBytes(p, "x");
         return std::make_unique<HeldFile>(p, LOCK_SH);
       },
       EWOULDBLOCK, "in use"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir / "t.xdt";
    // Kept in a variable so that a lock lasts until the checks are done; a discarded result would
    // release it before DeleteFile runs.
    const auto holder = c.prepare(path);
    // Remembered because a refusal doesn't imply that something is there: in the missing case the
    // path must still be absent afterwards.
    const bool existed = std::filesystem::exists(path);
    const FileResult result = DeleteFile(path);
    EXPECT_EQ(result.error, c.error) << c.name << ": " << result.text;
    if (c.error == 0) {
      EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    } else {
      EXPECT_EQ(std::filesystem::exists(path), existed) << c.name << ": left as it was";
      EXPECT_NE(result.text.find(path), std::string::npos) << result.text;
      EXPECT_NE(result.text.find(c.textPart), std::string::npos) << result.text;
    }
  }
}

// A plain POSIX rename silently replaces an existing target file, so the EEXIST case guards a
// promise that the system call alone doesn't give.
TEST(FileServicesTest, RenameNeverReplacesAndLeavesEverythingOnFailure) {
  struct Case {
    const char* name;
    bool source;         // t.adt holds "table"
    const char* target;  // "": none, "file": t.xdt holds "old", "folder": t.xdt is a folder
    bool sourceHeld;
    int error;  // 0: renamed
    const char* textPart;
  };
  const Case cases[] = {
      {"free target", true, "", false, 0, ""},
      {"missing source", false, "", false, ENOENT, "does not exist"},
      {"target exists", true, "file", false, EEXIST, "t.xdt already exists"},
      {"target is a folder", true, "folder", false, EEXIST, "a folder named"},
      {"source held open", true, "", true, EWOULDBLOCK, "in use"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string from = dir / "t.adt";
    const std::string to = dir / "t.xdt";
    if (c.source) WriteBytes(from, "table");
    // The target is a C string, so it is wrapped in std::string to compare characters; comparing
    // the pointers would compare addresses.
    if (std::string(c.target) == "file") WriteBytes(to, "old");
    if (std::string(c.target) == "folder") std::filesystem::create_directory(to);
    std::unique_ptr<HeldFile> holder;
    if (c.sourceHeld) holder = std::make_unique<HeldFile>(from, LOCK_SH);
    // Taken once files, folder and lock are all in place, so that a refused rename can be held to
    // exactly these names.
    const std::set<std::string> before = EntryNames(dir.path());

    const FileResult result = RenameFile(from, to);
    EXPECT_EQ(result.error, c.error) << c.name << ": " << result.text;
    if (c.error == 0) {
      EXPECT_EQ(ReadBytes(to), "table") << c.name;
      EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{"t.xdt"}) << c.name;
      continue;
    }
    EXPECT_NE(result.text.find(c.textPart), std::string::npos) << c.name << ": " << result.text;
    EXPECT_EQ(EntryNames(dir.path()), before) << c.name;
    if (c.source) {
      EXPECT_EQ(ReadBytes(from), "table") << c.name;
    }
    if (std::string(c.target) == "file") {
      EXPECT_EQ(ReadBytes(to), "old") << c.name;
    }
    if (std::string(c.target) == "folder") {
      EXPECT_TRUE(IsFolder(to)) << c.name;
    }
  }
}

TEST(FileServicesTest, CopyReplacesTheTargetWholeOrNotAtAll) {
  std::string big(300000, '\0');
  // Gives varied bytes, zeros among them, so that a copy shifted by a few bytes or stopped at a
  // zero byte differs. For i = 1, 7919 >> 3 is 989, which leaves 221 in a byte; the first three
  // bytes are 0, 221 and 187.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
  struct Case {
    const char* name;
    bool source;
    const char* target;  // "", "file" (holds "old"), "folder", "held" (a held-open "old")
    int error;
    const char* textPart;
  };
  // Unlike a rename, a copy may replace an existing file. A folder under the target's name or a
  // lock on the target still refuses it.
  const Case cases[] = {
      {"new target", true, "", 0, ""},
      {"replaces a file", true, "file", 0, ""},
      {"missing source", false, "file", ENOENT, "does not exist"},
      {"target is a folder", true, "folder", EEXIST, "a folder named"},
      {"target held open", true, "held", EWOULDBLOCK, "in use"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string from = dir / "bt.adt";
    const std::string to = dir / "t.adt";
    if (c.source) WriteBytes(from, big);
    const std::string target = c.target;
    if (target == "file" || target == "held") WriteBytes(to, "old");
    if (target == "folder") std::filesystem::create_directory(to);
    std::unique_ptr<HeldFile> holder;
    if (target == "held") holder = std::make_unique<HeldFile>(to, LOCK_SH);
    const std::set<std::string> before = EntryNames(dir.path());

    const FileResult result = CopyFile(from, to);
    EXPECT_EQ(result.error, c.error) << c.name << ": " << result.text;
    if (c.error == 0) {
      EXPECT_EQ(ReadBytes(to), big) << c.name;
      EXPECT_EQ(ReadBytes(from), big) << c.name;
      // The exact set of names also proves that a successful copy leaves no temporary file behind.
      EXPECT_EQ(EntryNames(dir.path()), (std::set<std::string>{"bt.adt", "t.adt"})) << c.name;
      continue;
    }
    EXPECT_NE(result.text.find(c.textPart), std::string::npos) << c.name << ": " << result.text;
    EXPECT_EQ(EntryNames(dir.path()), before) << c.name << ": no temporary file left";
    if (target == "file" || target == "held") {
      EXPECT_EQ(ReadBytes(to), "old") << c.name;
    }
    if (target == "folder") {
      EXPECT_TRUE(IsFolder(to)) << c.name;
    }
  }
}

// In a child process: copies with writes beyond limit bytes refused; exits 0 when the copy
// failed as such a write does (EFBIG).
void CopyUnderFileSizeLimit(const std::string& from, const std::string& to, rlim_t limit) {
  ::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the process.
  // The hard limit is lowered too, and an unprivileged process can't raise that again, which is
  // why this must run in a child.
  const rlimit size{limit, limit};
  ::setrlimit(RLIMIT_FSIZE, &size);
  const FileResult result = CopyFile(from, to);
  ::_exit(result.error == EFBIG ? 0 : 1);
}

// A copy that cannot be written to its end (here the file size limit cuts it off) leaves the old
// target under its name and no temporary file beside it.
TEST(FileServicesTest, CopyCutOffMidwayLeavesTheOldTarget) {
  TempDir dir;
  const std::string from = dir / "bt.adt";
  const std::string to = dir / "t.adt";
  // Twice the limit of 100000 bytes used below, so the copy starts normally and fails partway. The
  // source is written here, before any limit applies.
  WriteBytes(from, std::string(200000, 'n'));
  WriteBytes(to, "old");
  // EXPECT_EXIT runs the call in a child process, so the limit and the ignored signal never reach
  // this one. Exit code 0 stands for EFBIG; a copy that succeeded or failed otherwise gives 1.
  EXPECT_EXIT(CopyUnderFileSizeLimit(from, to, 100000), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadBytes(to), "old");
  EXPECT_EQ(EntryNames(dir.path()), (std::set<std::string>{"bt.adt", "t.adt"}));
}

// The temporary copies of processes that are gone go, with the engine's files beside them; those
// of a process that runs, and every other name, stay.
TEST(FileServicesTest, RemovesOnlyTheTemporariesOfProcessesThatAreGone) {
  TempDir dir;
  // A child that has ended and been reaped: its process id is free.
  ForkedChild gone([] { return 0; });
  // Needed before the id is used: an ended child that nobody has waited for is still a zombie, and
  // its process id still exists.
  gone.Wait();
  const std::string dead = std::to_string(gone.pid());
  // This process surely runs during the call, so its id serves for the temporary that has to stay.
  const std::string alive = std::to_string(::getpid());
  struct Entry {
    std::string name;
    bool removed;
  };
  // A removable name is a dot, the table's file name, ".copy-", the process id, a dash and a
  // number, with an optional ending such as "-wal". The entries marked false each differ in one
  // respect that must save them.
  const Entry entries[] = {
      {".customer.adt.copy-" + dead + "-0", true},
      {".customer.adt.copy-" + dead + "-3-wal", true},
      // An exchange's may hold the only copy of a file (RecoverStoppedExchanges settles it).
      {".customer.adt.exchange-" + dead, false},
      {".customer.adt.copy-" + alive + "-1", false},
      {".customer.adi.copy-" + dead + "-0", false},  // another file's
      {".customer.adt.copy-x" + dead, false},        // not a process id
      {"customer.adt", false},
  };
  for (const Entry& entry : entries) WriteBytes(dir / entry.name, "x");
  const std::vector<std::string> removed = RemoveStaleTemporaries(dir / "customer.adt");
  // Matches the two entries marked true above; adding another removable one means raising this
  // count.
  EXPECT_EQ(removed.size(), 2u);
  for (const Entry& entry : entries) {
    EXPECT_EQ(std::filesystem::exists(dir / entry.name), !entry.removed) << entry.name;
  }
}

}  // namespace
}  // namespace quorvane::testing
