// The line rules of the source file, read by both passes, and the I/O errors of the reader.
#include "import/reading/SourceReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "support/ChildProcess.h"
#include "support/FileBytes.h"
#include "support/HeldFile.h"
#include "support/Raises.h"
#include "support/TempDir.h"
#include "tests/platform/AddressSanitizer.h"

namespace quorvane::testing {
namespace {

using Lines = std::vector<std::string>;

// Reads the file as an import does: a counting pass, then the import pass with the same reader.
// Gives the lines of the import pass and sets counted to the count of the first pass.
Lines ReadBothPasses(const std::string& path, size_t* counted) {
  SourceReader reader;
  std::string line;
  reader.Open(path);
  line = "left from before";
  *counted = static_cast<size_t>(reader.CountLines(line));
  EXPECT_TRUE(line.empty());
  EXPECT_TRUE(reader.AtEnd()) << "the count goes to the end";
  reader.Close();
  reader.Open(path);
  Lines lines;
  while (!reader.AtEnd()) {
    reader.ReadLine(line);
    lines.push_back(line);
  }
  EXPECT_TRUE(reader.AtEnd()) << "once at the end, it stays there";
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
  return lines;
}

std::string Repeat(size_t count, char byte) { return std::string(count, byte); }

// A long line of varied text bytes (no CR, no Ctrl-Z).
std::string Varied(size_t count) {
  std::string text(count, ' ');
  for (size_t i = 0; i < count; ++i) text[i] = static_cast<char>('a' + (i * 31 + i / 7) % 26);
  return text;
}

std::string EveryTextByte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    if (b != 13 && b != 26) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// The reader's blocks are 64 KiB; the boundary cases put line ends and Ctrl-Z on either side.
constexpr size_t kBlock = 64 * 1024;

TEST(SourceReaderTest, LineRules) {
  std::string manyLines;
  Lines manyExpected;
  for (int i = 0; i < 20000; ++i) {
    manyExpected.push_back("line " + std::to_string(i) + ",field");
    manyLines += manyExpected.back() + "\r\n";
  }
  const std::string longLine = Varied(400000);
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"Ctrl-Z first byte",
       "\x1a"
       "abc\r\n",
       {}},
      {"two lines, no end after the second", "ab\r\ncd", {"ab", "cd"}},
      {"two lines, CR LF after the second", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"two CR LF pairs at the end", "ab\r\n\r\n", {"ab", ""}},
      {"lone CR ends a line", "ab\rcd\r", {"ab", "cd"}},
      {"CR CR LF", "ab\r\r\ncd", {"ab", "", "cd"}},
      {"line end first", "\r\nab", {"", "ab"}},
      {"only a line end", "\r\n", {""}},
      {"LF CR", "ab\n\rcd", {"ab\n", "cd"}},
      {"LF after a line end is text", "ab\r\n\ncd", {"ab", "\ncd"}},
      {"LF alone after a line end at the end", "ab\r\n\n", {"ab", "\n"}},
      {"LF-only file is one line", "a,b\nc,d\n", {"a,b\nc,d\n"}},
      {"Ctrl-Z mid-line",
       "ab\x1a"
       "cd\r\nef\r\n",
       {"ab"}},
      {"Ctrl-Z after CR LF", "ab\r\n\x1a", {"ab"}},
      {"Ctrl-Z directly after CR", "ab\r\x1a\ncd", {"ab"}},
      {"UTF-8 byte-order mark kept", "\xEF\xBB\xBFname,x\r\ny", {"\xEF\xBB\xBFname,x", "y"}},
      {"bytes 0 and 128..255 kept",
       EveryTextByte() + "\r\n" + EveryTextByte(),
       {EveryTextByte(), EveryTextByte()}},
      {"a line of 400000 bytes", longLine + "\r\nnext", {longLine, "next"}},
      {"CR LF split across blocks",
       Repeat(kBlock - 1, 'x') + "\r\ny",
       {Repeat(kBlock - 1, 'x'), "y"}},
      {"CR last byte of a block, then text",
       Repeat(kBlock - 1, 'x') + "\ry",
       {Repeat(kBlock - 1, 'x'), "y"}},
      {"CR LF split across blocks, then an LF of text",
       Repeat(kBlock - 1, 'x') + "\r\n\n",
       {Repeat(kBlock - 1, 'x'), "\n"}},
      {"empty lines across a block end",
       Repeat(kBlock - 2, 'x') + "\r\r\r\r",
       {Repeat(kBlock - 2, 'x'), "", "", ""}},
      {"a line over three blocks ended by Ctrl-Z",
       "a\r" + Varied(2 * kBlock + 5) + "\x1a\r\n",
       {"a", Varied(2 * kBlock + 5)}},
      {"CR last byte of the file at a block end",
       Repeat(kBlock - 1, 'x') + "\r",
       {Repeat(kBlock - 1, 'x')}},
      {"CR first byte of a block", Repeat(kBlock, 'x') + "\r\ny", {Repeat(kBlock, 'x'), "y"}},
      {"Ctrl-Z first byte of a block",
       Repeat(kBlock, 'x') + "\x1a"
                             "z",
       {Repeat(kBlock, 'x')}},
      {"line ends exactly at a block end",
       Repeat(kBlock - 2, 'x') + "\r\n",
       {Repeat(kBlock - 2, 'x')}},
      {"many lines over many blocks", manyLines, manyExpected},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir / "source.txt";
    WriteBytes(path, c.bytes);
    size_t counted = 0;
    const Lines lines = ReadBothPasses(path, &counted);
    EXPECT_EQ(counted, lines.size()) << c.name << ": the counting pass counts the lines read";
    ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i], c.lines[i]) << c.name << " line " << i;
  }
}

// The message and code of the EInOutError that opening path raises; "" when it opens.
struct OpenOutcome {
  std::string message;
  int code = 0;
};

OpenOutcome TryOpen(const std::string& path) {
  SourceReader reader;
  try {
    reader.Open(path);
  } catch (const EInOutError& error) {
    EXPECT_FALSE(reader.IsOpen());
    return {error.what(), error.ErrorCode()};
  }
  EXPECT_TRUE(reader.IsOpen());
  return {};
}

TEST(SourceReaderTest, OpenErrors) {
  TempDir dir;
  const std::string file = dir / "file.txt";
  WriteBytes(file, "a\r\n");
  struct Case {
    const char* name;
    std::string path;
    int lock;  // 0, or the flock another descriptor holds on the file meanwhile
    std::string message;
    int code;
  };
  const Case cases[] = {
      {"an existing file", file, 0, "", 0},
      {"missing file in an existing folder", dir / "missing.txt", 0, "File not found", ENOENT},
      {"empty path", "", 0, "File not found", ENOENT},
      {"missing folder", dir / "nofolder/missing.txt", 0, "Invalid filename", ENOENT},
      {"a folder of the path is a file", file + "/x.txt", 0, "Invalid filename", ENOTDIR},
      {"a folder", dir.path(), 0, "File access denied", EISDIR},
      {"others read it meanwhile", file, LOCK_SH, "", 0},
      {"another program writes it", file, LOCK_EX, "I/O error 11", EWOULDBLOCK},
  };
  for (const Case& c : cases) {
    std::unique_ptr<HeldFile> holder;
    if (c.lock != 0) holder = std::make_unique<HeldFile>(file, c.lock);
    const OpenOutcome outcome = TryOpen(c.path);
    EXPECT_EQ(outcome.message, c.message) << c.name;
    EXPECT_EQ(outcome.code, c.code) << c.name;
  }
}

// A source that cannot be read twice from its start is refused before it is opened: the bytes
// waiting in a pipe or FIFO are all still there afterwards, for whoever wrote them.
TEST(SourceReaderTest, PipesFifosDevicesAndSocketsAreRefusedUntouched) {
  TempDir dir;
  const std::string waiting = "a,b\r\nc,d\r\n";
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ASSERT_EQ(::write(pipeEnds[1], waiting.data(), waiting.size()),
            static_cast<ssize_t>(waiting.size()));
  const std::string fifo = dir / "list.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Held open for reading and writing, as a writer that has written and waits: its bytes stay
  // in the FIFO unless someone reads them.
  const int fifoHeld = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fifoHeld, 0);
  ASSERT_EQ(::write(fifoHeld, waiting.data(), waiting.size()),
            static_cast<ssize_t>(waiting.size()));
  const std::string idleFifo = dir / "idle.fifo";  // no writer at all
  ASSERT_EQ(::mkfifo(idleFifo.c_str(), 0644), 0);
  const std::string link = dir / "link.csv";
  std::filesystem::create_symlink(fifo, link);
  const std::string socketPath = dir / "list.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  struct Case {
    const char* name;
    std::string path;
    const char* kind;
    int waitingAt;  // a descriptor whose waiting bytes must stay unread, or -1
  };
  const Case cases[] = {
      {"a pipe, as <(cat list) or /dev/stdin give it", "/dev/fd/" + std::to_string(pipeEnds[0]),
       "a pipe", pipeEnds[0]},
      {"a FIFO with data waiting", fifo, "a pipe", fifoHeld},
      {"a FIFO without a writer", idleFifo, "a pipe", -1},
      {"a link to a FIFO", link, "a pipe", fifoHeld},
      {"an endless device", "/dev/zero", "a device", -1},
      {"an empty device", "/dev/null", "a device", -1},
      {"a socket", socketPath, "a socket", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenOutcome outcome = TryOpen(c.path);
    EXPECT_EQ(outcome.code, ESPIPE);
    EXPECT_EQ(outcome.message, std::string("I/O error 29: the source is ") + c.kind +
                                   ", not a file, and an import reads its source twice; save "
                                   "the data to a file and import that file");
    if (c.waitingAt >= 0) {
      const int flags = ::fcntl(c.waitingAt, F_GETFL);
      ::fcntl(c.waitingAt, F_SETFL, flags | O_NONBLOCK);
      std::string left(waiting.size() + 1, '\0');
      const ssize_t got = ::read(c.waitingAt, left.data(), left.size());
      ASSERT_EQ(got, static_cast<ssize_t>(waiting.size())) << "bytes were taken";
      left.resize(static_cast<size_t>(got));
      EXPECT_EQ(left, waiting);
      // Put back for the next case that looks at the same FIFO.
      ASSERT_EQ(
          ::write(c.waitingAt == fifoHeld ? fifoHeld : pipeEnds[1], waiting.data(), waiting.size()),
          static_cast<ssize_t>(waiting.size()));
    }
  }
  ::close(listener);
  ::close(fifoHeld);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

TEST(SourceReaderTest, FileLockedByAnotherProcessIsInUse) {
  TempDir dir;
  const std::string file = dir / "file.txt";
  WriteBytes(file, "a\r\n");
  ChildProcess writer([&] {
    const int fd = ::open(file.c_str(), O_RDWR);
    return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
  });
  const OpenOutcome outcome = TryOpen(file);
  EXPECT_EQ(outcome.message, "I/O error 11");
  EXPECT_EQ(outcome.code, EWOULDBLOCK);
  writer.Release();
  EXPECT_EQ(TryOpen(file).message, "");
}

TEST(SourceReaderTest, OthersCannotTakeTheFileForWritingWhileOpen) {
  TempDir dir;
  const std::string file = dir / "file.txt";
  WriteBytes(file, "a\r\n");
  const int other = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  SourceReader reader;
  reader.Open(file);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  reader.Close();
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}

// In a child process: gives up root (which passes every permission check), opens path and
// exits 0 when the open failed with "File access denied" carrying EACCES.
void OpenWithoutPermission(const std::string& path) {
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
      ::_exit(3);
  }
  const OpenOutcome outcome = TryOpen(path);
  ::_exit(outcome.message == "File access denied" && outcome.code == EACCES ? 0 : 1);
}

TEST(SourceReaderTest, NoPermissionIsAccessDenied) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string file = dir / "secret.txt";
  WriteBytes(file, "a\r\n");
  ::chmod(file.c_str(), 0);
  EXPECT_EXIT(OpenWithoutPermission(file), ::testing::ExitedWithCode(0), "");
}

// In a child process: lowers the limit of open files to those open now, opens path and exits 0
// when that failed with "Too many open files" carrying EMFILE.
void OpenAtTheFileLimit(const std::string& path) {
  const int lowestFree = ::dup(0);
  ::close(lowestFree);
  const rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
  const OpenOutcome outcome = TryOpen(path);
  ::_exit(outcome.message == "Too many open files" && outcome.code == EMFILE ? 0 : 1);
}

TEST(SourceReaderTest, TooManyOpenFiles) {
  TempDir dir;
  const std::string file = dir / "file.txt";
  WriteBytes(file, "a\r\n");
  EXPECT_EXIT(OpenAtTheFileLimit(file), ::testing::ExitedWithCode(0), "");
}

// In a child process: limits the address space to 256 MiB, reads the one line of path (by
// ReadLine, or by the counting pass when count) and exits 0 when that raised EOutOfMemory with
// its message and left the line empty, its memory released.
void ReadALineLargerThanMemory(const std::string& path, bool count) {
  const rlimit limit{rlim_t{256} << 20, rlim_t{256} << 20};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
  SourceReader reader;
  std::string line = "the line before";
  reader.Open(path);
  try {
    if (count) {
      reader.CountLines(line);
    } else {
      reader.ReadLine(line);
    }
  } catch (const EOutOfMemory& error) {
    const bool said =
        std::string(error.what()).rfind("Out of memory: a line of the source", 0) == 0;
    ::_exit(said && line.empty() && line.capacity() < 64 ? 0 : 1);
  }
  ::_exit(2);
}

// Both passes: a replace-mode import counts the lines before any file moves, so a line too large
// for memory must stop the count as it stops the import pass.
TEST(SourceReaderTest, ALineLargerThanMemoryIsAnOutOfMemoryError) {
  if (kAddressSanitizer) GTEST_SKIP() << "address-space limits do not work here";
  TempDir dir;
  // 1 GiB of zero bytes without a CR, taking no disk space.
  const std::string file = dir / "one-line.csv";
  WriteBytes(file, "");
  ASSERT_EQ(::truncate(file.c_str(), off_t{1} << 30), 0);
  for (const bool count : {false, true}) {
    SCOPED_TRACE(count ? "counting pass" : "ReadLine");
    EXPECT_EXIT(ReadALineLargerThanMemory(file, count), ::testing::ExitedWithCode(0), "");
  }
}

// A read that the system refuses: this process's own memory file cannot be read at address 0.
TEST(SourceReaderTest, ReadErrorInTheEndTest) {
  SourceReader reader;
  reader.Open("/proc/self/mem");
  const auto error = Raised<EInOutError>([&] { reader.AtEnd(); });
  EXPECT_TRUE(error) << "the read did not fail";
  if (error) {
    EXPECT_STREQ(error->what(), "I/O error 5");
    EXPECT_EQ(error->ErrorCode(), EIO);
  }
  reader.Close();
}

}  // namespace
}  // namespace quorvane::testing
