#include "import/SourceFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Exceptions.h"
#include "platform/IoErrors.h"

namespace quorvane {

namespace {

// Releases a descriptor that Open could not finish setting up and raises the I/O error of code.
[[noreturn]] void CloseAndRaise(int fd, int code, const std::string& path) {
  ::close(fd);
  RaiseIoError(code, path);
}

// What a source of this mode is, when it is neither a plain file nor a folder; nullptr for
// those two, which are read (a file) or refused by the open's own error (a folder).
const char* NotAFileKind(mode_t mode) {
  if (S_ISREG(mode) || S_ISDIR(mode)) return nullptr;
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

// An import reads its source twice from the start, once to count the lines and once to import
// them; a pipe would give its data to the first pass only, and a device may never end. Such a
// source is refused, with ESPIPE (the source cannot be wound back), before anything is read.
[[noreturn]] void RefuseNotAFile(const char* kind) {
  const int code = ESPIPE;
  throw EInOutError(Format("I/O error %d: the source is %s, not a file, and an import reads "
                           "its source twice; save the data to a file and import that file",
                           code, kind),
                    code);
}

}  // namespace

int OpenSourceFile(const std::string& path) {
  // Looked at before it is opened: opening a FIFO would let a writer that waits for a reader go
  // on, and opening a device may set it going. A path that cannot be looked at is left to the
  // open, whose error is the one to report.
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    if (const char* kind = NotAFileKind(info.st_mode)) RefuseNotAFile(kind);
  }
  // O_NONBLOCK keeps the open of a pipe from waiting for a writer; it is cleared again below, so
  // reads wait for data as usual.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) RaiseIoError(errno, path);

  // The path may have been replaced since it was looked at: what counts is what was opened.
  if (::fstat(fd, &info) != 0) CloseAndRaise(fd, errno, path);
  if (S_ISDIR(info.st_mode)) CloseAndRaise(fd, EISDIR, path);
  if (const char* kind = NotAFileKind(info.st_mode)) {
    ::close(fd);
    RefuseNotAFile(kind);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) CloseAndRaise(fd, errno, path);
  // Others may read the file while we do, but a program that holds it under an exclusive lock
  // (one that writes it) keeps us out: that is the file in use, EWOULDBLOCK's "I/O error %d".
  int locked;
  do {
    locked = ::flock(fd, LOCK_SH | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) CloseAndRaise(fd, errno, path);

  return fd;
}

size_t ReadSourceBlock(int fd, char* buffer, size_t size) {
  ssize_t got;
  do {
    got = ::read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) RaiseIoError(errno, std::string());
  return static_cast<size_t>(got);
}

void CloseSourceFile(int fd) {
  if (::close(fd) != 0 && errno != EINTR) RaiseIoError(errno, std::string());
}

void SeekSourceFile(int fd, int64_t offset) {
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) RaiseIoError(errno, std::string());
}

}  // namespace quorvane
