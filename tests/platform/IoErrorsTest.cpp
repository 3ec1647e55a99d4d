// The message of each system error code, and the error that carries it.
#include "platform/IoErrors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/Exceptions.h"
#include "support/FileBytes.h"
#include "support/Raises.h"
#include "support/TempDir.h"

namespace quorvane::testing {
namespace {

// Asks for the message of a system error code together with the path it concerns, then checks that
// RaiseIoError puts such a message and the code into an EInOutError. In these rows the code alone
// settles the text, except for ENOENT, where the path decides.
TEST(IoErrorsTest, MessageOfEachCode) {
  TempDir dir;
  WriteBytes(dir / "file.txt", "x");
  struct Case {
    const char* name;
    int code;
    std::string path;
    std::string message;
  };
  // ENOENT reads "File not found" when the path's folder exists or the path names none, and
  // "Invalid filename" when that folder is missing or is a file. The last two codes have no
  // wording of their own and show their numbers, on Linux 11 and 5.
  const Case cases[] = {
      {"missing file in an existing folder", ENOENT, dir / "missing.txt", "File not found"},
      {"missing bare name", ENOENT, "quorvane-surely-missing.txt", "File not found"},
      {"empty path", ENOENT, "", "File not found"},
      {"missing folder", ENOENT, dir / "nofolder/missing.txt", "Invalid filename"},
      {"folder of the path is a file", ENOENT, dir / "file.txt/missing.txt", "Invalid filename"},
      {"ENOTDIR", ENOTDIR, dir / "file.txt/x", "Invalid filename"},
      {"EMFILE", EMFILE, "a.txt", "Too many open files"},
      {"ENFILE", ENFILE, "a.txt", "Too many open files"},
      {"EACCES", EACCES, "a.txt", "File access denied"},
      {"EPERM", EPERM, "a.txt", "File access denied"},
      {"EISDIR", EISDIR, dir.path(), "File access denied"},
      {"file in use", EWOULDBLOCK, "a.txt", "I/O error 11"},
      {"read error", EIO, "a.txt", "I/O error 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(IoErrorMessage(c.code, c.path), c.message) << c.name;
}

TEST(IoErrorsTest, RaisedErrorCarriesTheCode) {
  const auto error = Raised<EInOutError>([] { RaiseIoError(EWOULDBLOCK, "a.txt"); });
  ASSERT_TRUE(error) << "nothing raised";
  EXPECT_STREQ(error->what(), "I/O error 11");
  EXPECT_EQ(error->ErrorCode(), EWOULDBLOCK);
}

}  // namespace
}  // namespace quorvane::testing
