// Imports that meet a fault of the machine or of their files: a disk that fills up, a read-only
// data directory, a table file that is not a table, a source file that changes between the
// counting pass and the import pass, a table held by another program's write. Each ends with a
// clear message, and nothing is lost: the records stored before the fault stay, and the table
// passes its check.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CustomerWorkplace.h"
#include "ScratchMount.h"
#include "import/ImportTestFixture.h"
#include "import/reading/VisibleText.h"
#include "import/run/ImportProfile.h"
#include "import/run/ImportRun.h"
#include "platform/AddressSanitizer.h"
#include "platform/Exceptions.h"
#include "support/ChildProcess.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {
namespace {

using Records = std::vector<CustomerRecord>;

constexpr uint32_t kSeed = 7001;
constexpr size_t kOldLines = 200;
constexpr size_t kNewLines = 20000;

// The line number K of "line K of FILE" in the importer's report, or 0.
int64_t ReportedLine(const std::string& err) {
  const size_t at = err.find("line ");
  return at == std::string::npos ? 0 : std::stoll(err.substr(at + 5));
}

// The table holds `before` followed by the first `added` lines of `lines`, each record whole.
void ExpectBeforeThenPrefix(const std::string& table, const Records& before,
                            const std::vector<CustomerLine>& lines, size_t* added = nullptr) {
  std::string why;
  const std::optional<Records> records = ReadCustomerTable(table, &why);
  ASSERT_TRUE(records.has_value()) << why;
  ASSERT_GE(records->size(), before.size());
  ASSERT_LE(records->size(), before.size() + lines.size());
  for (size_t i = 0; i < records->size(); ++i) {
    const CustomerRecord& want = i < before.size() ? before[i] : lines[i - before.size()];
    ASSERT_EQ((*records)[i], want) << "record " << i + 1;
  }
  if (added != nullptr) *added = records->size() - before.size();
}

// A data directory whose customer table holds kOldLines records, and a list of kNewLines lines
// beside it in new.csv.
class FaultTest : public ::testing::Test {
 protected:
  void Fill(const CustomerWorkplace& place, const std::string& listPath) {
    const std::vector<CustomerLine> old = MakeCustomerList(kSeed, kOldLines, 'O');
    before_.assign(old.begin(), old.end());
    fresh_ = MakeCustomerList(kSeed + 1, kNewLines, 'N');
    WriteBytes(listDir_ / "old.csv", ListText(old));
    WriteBytes(listPath, ListText(fresh_));
    const ToolResult filled =
        place.Import({"customers", "--columns", kAllColumns, listDir_ / "old.csv"});
    ASSERT_EQ(filled.exitCode, 0) << filled.err;
  }

  TempDir listDir_;
  Records before_;
  std::vector<CustomerLine> fresh_;
};

// --- A disk that fills up ----------------------------------------------------------------------

// In the child, before the tool starts: the limit, and SIGXFSZ at its default disposition (which
// would end the tool at the first write past the limit), whatever this test process does with
// the signal. The tool itself must ignore it so that the write fails with EFBIG instead.
void LimitFileSize(rlim_t bytes) {
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, SIG_DFL);
}

// The names in dir that are none of the table file set's, nor a log of the engine beside one of
// those (which the next open takes up): a temporary copy left behind, say.
std::vector<std::string> StrayNames(const std::string& dir) {
  // The set's files, and its lock file (made on first use and kept).
  static const std::set<std::string> kOurs = {"customer.adt",  "customer.adi",  "customer.xdt",
                                              "customer.xdi",  "bcustomer.adt", "bcustomer.adi",
                                              ".customer.lock"};
  std::vector<std::string> stray;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    for (const char* log : {"-wal", "-shm", "-journal"}) {
      const std::string suffix = log;
      if (name.size() > suffix.size() && name.ends_with(suffix)) {
        name.resize(name.size() - suffix.size());
        break;
      }
    }
    if (kOurs.count(name) == 0) stray.push_back(entry.path().filename().string());
  }
  return stray;
}

// Under every limit, in both modes: the tool is not killed by the signal but ends with exit 1
// and a message, leaves no temporary copy behind, and the table passes its check. The limits
// fall in the copy of the templates, in the backups, and in the import of the records.
TEST_F(FaultTest, AFileSizeLimitWithTheSignalAtItsDefaultEndsWithAMessageAndNoStrayFile) {
  for (const rlim_t limit : {rlim_t{4096}, rlim_t{64 << 10}, rlim_t{1 << 20}}) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(std::to_string(limit) + (replace ? " replace" : " append"));
      CustomerWorkplace place;
      ASSERT_NO_FATAL_FAILURE(Fill(place, listDir_ / "new.csv"));
      std::vector<std::string> args = {"customers", "--columns", kAllColumns, listDir_ / "new.csv"};
      if (replace) args.insert(args.begin() + 1, "--replace");
      RunningTool import(QUORVANE_IMPORT_TOOL, args, place.path(),
                         [limit] { LimitFileSize(limit); });
      const ToolResult result = import.Wait();
      EXPECT_EQ(result.exitCode, 1) << "-1 is a signal: " << result.err;
      EXPECT_EQ(result.LastErrorLine().rfind("AdsTable1: ", 0), 0u) << result.err;
      EXPECT_EQ(StrayNames(place.path()), std::vector<std::string>{});
      EXPECT_EQ(place.Check("customer.adt"), "");
    }
  }
}

// The table tool too: making a table past the limit fails with the write's error and leaves
// nothing, the signal at its default.
TEST(FileSizeLimitTest, TheTableToolMakesNoTablePastTheLimitAndSaysSo) {
  TempDir dir;
  RunningTool create(
      QUORVANE_TABLE_TOOL,
      {"create", "bcustomer.adt", std::string(QUORVANE_SOURCE_DIR) + "/data/customer.schema"},
      dir.path(), [] { LimitFileSize(4096); });
  const ToolResult result = create.Wait();
  EXPECT_EQ(result.exitCode, 1) << "-1 is a signal: " << result.err;
  EXPECT_NE(result.LastErrorLine().find("File too large"), std::string::npos) << result.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a half-made table was left";
}

TEST_F(FaultTest, AFileSizeLimitStopsAnAppendWithATableErrorAndKeepsWhatWasStored) {
  CustomerWorkplace place;
  ASSERT_NO_FATAL_FAILURE(Fill(place, listDir_ / "new.csv"));
  RunningTool import(QUORVANE_IMPORT_TOOL,
                     {"customers", "--columns", kAllColumns, listDir_ / "new.csv"}, place.path(),
                     [] { LimitFileSize(1 << 20); });
  const ToolResult result = import.Wait();
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("AdsTable1: cannot commit to table file: ./customer.adt"),
            std::string::npos)
      << result.err;
  const int64_t line = ReportedLine(result.err);
  EXPECT_GT(line, 1) << result.err;
  EXPECT_EQ(place.Check("customer.adt"), "");
  size_t added = 0;
  ExpectBeforeThenPrefix(place / "customer.adt", before_, fresh_, &added);
  EXPECT_GT(added, 0u);
  EXPECT_LT(static_cast<int64_t>(added), line);
}

TEST_F(FaultTest, AFileSizeLimitStopsAReplaceBeforeItMovesAnything) {
  CustomerWorkplace place;
  ASSERT_NO_FATAL_FAILURE(Fill(place, listDir_ / "new.csv"));
  // The templates cannot be copied under 4 KiB; the replace stops before any file moves.
  RunningTool import(QUORVANE_IMPORT_TOOL,
                     {"customers", "--replace", "--columns", kAllColumns, listDir_ / "new.csv"},
                     place.path(), [] { LimitFileSize(4096); });
  const ToolResult result = import.Wait();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.LastErrorLine().rfind("AdsTable1: Replace stopped: ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("; no file was changed"), std::string::npos) << result.err;
  EXPECT_EQ(place.Check("customer.adt"), "");
  ExpectBeforeThenPrefix(place / "customer.adt", before_, {});
}

TEST_F(FaultTest, AFullFilesystemStopsTheImportAndWhatWasStoredStays) {
  ScratchMount disk(3 << 20);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.why()
                 << "); the file-size limit tests stand in for a full disk";
  }
  CustomerWorkplace place(disk.path());
  ASSERT_NO_FATAL_FAILURE(Fill(place, listDir_ / "new.csv"));
  // 20000 lines need some 5 MiB of table and index.
  const ToolResult result =
      place.Import({"customers", "--columns", kAllColumns, listDir_ / "new.csv"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("AdsTable1: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("(database or disk is full)"), std::string::npos) << result.err;
  // Space is made, as a user would, before the table is looked at.
  ASSERT_TRUE(disk.Resize(16 << 20)) << disk.why();
  EXPECT_EQ(place.Check("customer.adt"), "");
  size_t added = 0;
  ExpectBeforeThenPrefix(place / "customer.adt", before_, fresh_, &added);
  EXPECT_GT(added, 0u);
}

// --- A line larger than memory allows ----------------------------------------------------------

// A source of one line (a file with no CR, as one whose lines end in LF alone is read) under an
// address-space limit in the child: the import completes, or ends with exit 1 and an "Out of
// memory" message; it never dies of a signal or hangs, and the table passes its check. The files
// are sparse (zero bytes, which are line text), so they take no disk space.
TEST_F(FaultTest, AHugeLineUnderAMemoryLimitCompletesOrEndsWithAMessage) {
  if (kAddressSanitizer) GTEST_SKIP() << "address-space limits do not work here";
  struct Case {
    const char* name;
    off_t lineBytes;
    rlim_t limit;
    bool fits;  // the limit leaves room for the line: the import completes
  };
  const Case cases[] = {
      {"1 GiB under 150 MiB", off_t{1} << 30, rlim_t{150} << 20, false},
      {"1 GiB under 300 MiB", off_t{1} << 30, rlim_t{300} << 20, false},
      {"1 GiB under 600 MiB", off_t{1} << 30, rlim_t{600} << 20, false},
      {"32 MiB under 400 MiB", off_t{32} << 20, rlim_t{400} << 20, true},
  };
  // Far beyond what any of these takes (well under a second each); only there so that a tool
  // that hangs fails the test instead of holding it up.
  constexpr auto kBound = std::chrono::seconds(120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CustomerWorkplace place;
    const std::string source = listDir_ / "one-line.csv";
    std::filesystem::remove(source);
    WriteBytes(source, "");
    ASSERT_EQ(::truncate(source.c_str(), c.lineBytes), 0);
    const rlim_t limit = c.limit;
    RunningTool import(QUORVANE_IMPORT_TOOL, {"customers", "--columns", "1", source}, place.path(),
                       [limit] {
                         const rlimit space{limit, limit};
                         ::setrlimit(RLIMIT_AS, &space);
                       });
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (import.Running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(import.Kill()) << "still running after " << kBound.count() << " s";
    const ToolResult& result = import.result();
    if (c.fits) {
      EXPECT_EQ(result.exitCode, 0) << result.err;
    } else {
      EXPECT_EQ(result.exitCode, 1) << "-1 is a signal: " << result.err;
      EXPECT_EQ(result.LastErrorLine().rfind("Out of memory", 0), 0u) << result.err;
    }
    EXPECT_EQ(place.Check("customer.adt"), "");
  }
}

// --- A read-only data directory ----------------------------------------------------------------

TEST_F(FaultTest, AReadOnlyDataDirectoryStopsBothModesWithNothingChanged) {
  std::unique_ptr<ScratchMount> disk;
  std::unique_ptr<CustomerWorkplace> place;
  std::function<void(bool)> setReadOnly;
  if (::geteuid() != 0) {
    place = std::make_unique<CustomerWorkplace>();
    const std::string dir = place->path();
    setReadOnly = [dir](bool readOnly) { ::chmod(dir.c_str(), readOnly ? 0555 : 0755); };
  } else {
    // Root passes over permissions; a filesystem mounted read-only binds root too.
    disk = std::make_unique<ScratchMount>(16 << 20);
    if (!disk->mounted()) {
      GTEST_SKIP() << "running as root, where permissions do not bind, and cannot mount a "
                      "read-only tmpfs here ("
                   << disk->why() << ")";
    }
    place = std::make_unique<CustomerWorkplace>(disk->path());
    ScratchMount* mount = disk.get();
    setReadOnly = [mount](bool readOnly) { ASSERT_TRUE(mount->SetReadOnly(readOnly)); };
  }
  ASSERT_NO_FATAL_FAILURE(Fill(*place, listDir_ / "new.csv"));
  // Settled, so that nothing of the table lies in a log that the read-only table cannot replay.
  EXPECT_EQ(place->Check("customer.adt"), "");
  const std::string tableBytes = ReadBytes(*place / "customer.adt");
  ASSERT_NO_FATAL_FAILURE(setReadOnly(true));
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "append");
    std::vector<std::string> args = {"customers", "--columns", kAllColumns, listDir_ / "new.csv"};
    if (replace) args.insert(args.begin() + 1, "--replace");
    const ToolResult result = place->Import(args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.LastErrorLine().rfind("AdsTable1: ", 0), 0u) << result.err;
    // It names the file that could not be written: the table, or (replace) the index, whose
    // backup is made first.
    const std::string last = result.LastErrorLine();
    EXPECT_TRUE(last.find("customer.adt") != std::string::npos ||
                (replace && last.find("customer.adi") != std::string::npos))
        << result.err;
    EXPECT_FALSE(place->Has("customer.xdt"));
    EXPECT_FALSE(place->Has("customer.xdi"));
  }
  ASSERT_NO_FATAL_FAILURE(setReadOnly(false));
  EXPECT_EQ(place->Check("customer.adt"), "");
  ExpectBeforeThenPrefix(*place / "customer.adt", before_, {});
}

// --- A table file that is not a table ----------------------------------------------------------

struct NotATableCase {
  const char* name;
  // Puts something that is not a customer table under customer.adt in the place.
  std::function<void(const CustomerWorkplace&)> make;
  std::string message;  // what the last line of the report begins with
};

std::string RandomBytes(size_t count) {
  std::mt19937 random(kSeed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST_F(FaultTest, ATableFileThatIsNotATableStopsAnAppendAndKeepsItAsItIs) {
  fresh_ = MakeCustomerList(kSeed + 1, 2000, 'N');
  WriteBytes(listDir_ / "new.csv", ListText(fresh_));
  // Its QUANTITY field, at ordinal 2, is an integer field.
  // stderr shows the value's 8-bit bytes escaped.
  const std::string quantity =
      "'" + VisibleText(fresh_[0][2]) + "' is not a valid integer value for field";
  const NotATableCase cases[] = {
      {"random bytes",
       [](const CustomerWorkplace& place) {
         WriteBytes(place / "customer.adt", RandomBytes(8192));
       },
       "AdsTable1: not a table file: ./customer.adt"},
      {"a table cut short",
       [this](const CustomerWorkplace& place) {
         // A table with many records, checkpointed and then cut to half its length.
         ASSERT_EQ(
             place.Import({"customers", "--columns", kAllColumns, listDir_ / "new.csv"}).exitCode,
             0);
         ASSERT_EQ(place.Check("customer.adt"), "");
         const std::string bytes = ReadBytes(place / "customer.adt");
         WriteBytes(place / "customer.adt", bytes.substr(0, bytes.size() / 2));
       },
       "AdsTable1: "},
      {"a product table",
       [](const CustomerWorkplace& place) {
         std::filesystem::remove(place / "customer.adt");
         std::filesystem::remove(place / "customer.adi");
         const ToolResult made = RunTool(
             QUORVANE_TABLE_TOOL,
             {"create", "customer.adt", std::string(QUORVANE_SOURCE_DIR) + "/data/product.schema"},
             place.path());
         ASSERT_EQ(made.exitCode, 0) << made.err;
       },
       quantity},
  };
  for (const NotATableCase& c : cases) {
    SCOPED_TRACE(c.name);
    CustomerWorkplace place;
    ASSERT_NO_FATAL_FAILURE(c.make(place));
    const std::string table = ReadBytes(place / "customer.adt");
    const ToolResult result =
        place.Import({"customers", "--columns", kAllColumns, listDir_ / "new.csv"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.LastErrorLine().rfind(c.message, 0), 0u) << result.err;
    EXPECT_EQ(ReadBytes(place / "customer.adt"), table) << "the file was changed";

    // Replace mode moves it, as it is, to the backup and imports into a fresh table.
    const ToolResult replaced =
        place.Import({"customers", "--replace", "--columns", kAllColumns, listDir_ / "new.csv"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(ReadBytes(place / "customer.xdt"), table);
    EXPECT_EQ(place.Check("customer.adt"), "");
    ExpectBeforeThenPrefix(place / "customer.adt", {}, fresh_);
  }
}

// --- A source that cannot be read twice --------------------------------------------------------

// A pipe (as the shell's <(cat list) or /dev/stdin give one) and a FIFO with a writer at it: the
// import refuses them with the reason, and the table is as it was (a count of 0 lines and
// "0 records imported" with success was the fault).
TEST_F(FaultTest, APipeOrAFifoAsTheSourceIsRefusedAndTheTableStaysAsItWas) {
  CustomerWorkplace place;
  ASSERT_NO_FATAL_FAILURE(Fill(place, listDir_ / "new.csv"));
  const std::string list = ReadBytes(listDir_ / "new.csv").substr(0, 4000);
  // Inherited by the tool: the pipe's read end, named through /dev/fd.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ASSERT_EQ(::write(pipeEnds[1], list.data(), list.size()), static_cast<ssize_t>(list.size()));
  const std::string fifo = listDir_ / "list.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int fifoHeld = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifoHeld, 0);
  ASSERT_EQ(::write(fifoHeld, list.data(), list.size()), static_cast<ssize_t>(list.size()));
  const std::string tableBytes = ReadBytes(place / "customer.adt");
  for (const std::string& source : {"/dev/fd/" + std::to_string(pipeEnds[0]), fifo}) {
    SCOPED_TRACE(source);
    const ToolResult result = place.Import({"customers", "--columns", kAllColumns, source});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.LastErrorLine(),
              "I/O error 29: the source is a pipe, not a file, and an import reads its source "
              "twice; save the data to a file and import that file.");
    EXPECT_EQ(ReadBytes(place / "customer.adt"), tableBytes);
  }
  ::close(fifoHeld);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  ExpectBeforeThenPrefix(place / "customer.adt", before_, {});
}

// --- A source file that changes between the two passes -----------------------------------------

// A progress bar that changes the source file when the counting pass has counted its last line.
class ChangingProgress : public RecordingProgress {
 public:
  void SetMax(int value) override {
    RecordingProgress::SetMax(value);
    if (value == changeAt && change) change();
  }
  int changeAt = -1;
  std::function<void()> change;
};

class SourceChangeTest : public ImportFixture {};

TEST_F(SourceChangeTest, TheImportPassReadsTheFileAsItIsThenAndStoresOnlyWholeLines) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> stored;  // field 0 of the records, in order
    const char* message;              // the error's message; nullptr when the import completes
  };
  const std::string original = "a1,x\r\na2,y\r\na3,z\r\n";
  // As an editor saves: a new file renamed over the old one. The counting pass goes on reading
  // the old one, which it holds open; the import pass opens the new one.
  const auto saveAs = [](std::string bytes) {
    return [bytes] {
      WriteFile("in.csv.new", bytes);
      std::filesystem::rename("in.csv.new", "in.csv");
    };
  };
  const Case cases[] = {
      {"deleted", [] { std::filesystem::remove("in.csv"); }, {}, "File not found"},
      {"grown", saveAs(original + "a4,w\r\na5,v"), {"a1", "a2", "a3", "a4", "a5"}, nullptr},
      {"cut in a line", saveAs(original.substr(0, 9)), {"a1", "a2"}, nullptr},
      {"emptied", saveAs(""), {}, nullptr},
      {"rewritten", saveAs("b1,x\r\nb2\r\nb3,z\r\n"), {"b1"}, "List index out of bounds (1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("customer.adt");
    std::filesystem::remove("customer.adi");
    CreateTable("customer.adt", kCustomerSchema);
    WriteFile("in.csv", original);
    ChangingProgress progress;
    progress.changeAt = progress.max + 3;
    progress.change = c.change;
    selected_ = "in.csv";
    SetBoxes({{"Edit1", "1"}, {"Edit2", "2"}});
    ImportContext context{connection_, table_, progress, selected_, boxes_, state_, settings_};
    std::string message;
    try {
      ImportRun(CustomerProfile, true, true, context);
    } catch (const Exception& error) {
      message = error.what();
    }
    table_.SetActive(false);  // what a failed run left open, as ending the program would
    connection_.SetIsConnected(false);
    EXPECT_EQ(message, c.message ? c.message : "");
    EXPECT_EQ(progress.max, 103) << "the maximum counts the lines of the counting pass";
    std::vector<std::string> stored;
    for (const auto& record : Records("customer.adt")) stored.push_back(record[0]);
    EXPECT_EQ(stored, c.stored);
    std::unique_ptr<tablefiles::TableFile> file;
    ASSERT_TRUE(tablefiles::TableFile::Open("customer.adt", &file).ok());
    EXPECT_TRUE(file->Check().ok());
    EXPECT_TRUE(file->Close().ok());
  }
}

// --- A table held by another program's write ---------------------------------------------------

// Another program that holds a write transaction on the table file until it is let go.
std::unique_ptr<ChildProcess> HoldWriteLock(const std::string& table) {
  return std::make_unique<ChildProcess>([table] {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(table.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      return false;
    }
    // Kept open until the child ends: its end releases the lock.
    return sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  });
}

TEST_F(FaultTest, AShortWriteOfAnotherProgramMakesTheImportWait) {
  CustomerWorkplace place;
  ASSERT_NO_FATAL_FAILURE(Fill(place, listDir_ / "new.csv"));
  std::unique_ptr<ChildProcess> holder = HoldWriteLock(place / "customer.adt");
  RunningTool import(QUORVANE_IMPORT_TOOL,
                     {"customers", "--columns", kAllColumns, listDir_ / "new.csv"}, place.path());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  holder->Release();
  const ToolResult result = import.Wait();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(place.Check("customer.adt"), "");
  size_t added = 0;
  ExpectBeforeThenPrefix(place / "customer.adt", before_, fresh_, &added);
  EXPECT_EQ(added, fresh_.size());
}

TEST_F(FaultTest, AWriteOfAnotherProgramThatOutlastsTheWaitStopsTheImportWithNothingLost) {
  CustomerWorkplace place;
  ASSERT_NO_FATAL_FAILURE(Fill(place, listDir_ / "new.csv"));
  std::unique_ptr<ChildProcess> holder = HoldWriteLock(place / "customer.adt");
  // The holder lets go only after the import has given up.
  const ToolResult result =
      place.Import({"customers", "--columns", kAllColumns, listDir_ / "new.csv"});
  holder->Release();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.LastErrorLine().rfind("AdsTable1: ", 0), 0u) << result.err;
  EXPECT_NE(result.LastErrorLine().find("./customer.adt (database is locked)"), std::string::npos)
      << result.err;
  EXPECT_EQ(place.Check("customer.adt"), "");
  ExpectBeforeThenPrefix(place / "customer.adt", before_, {});
}

}  // namespace
}  // namespace quorvane::testing
