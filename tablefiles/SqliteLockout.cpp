/*
 * Keeps SQLite connections off a database file by holding a write lock over the bytes they lock
 * themselves, until the owning object is destroyed. Take opens the path and passes the descriptor
 * to TakeOn, which polls for the lock; *lockout is replaced only when the result is Ok.
 */
#include "tablefiles/SqliteLockout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace quorvane::tablefiles {

namespace {

// SQLite's lock bytes on a database file: the pending byte, then the reserved byte and the shared
// range, 512 bytes in all, 1 GiB into the file (whatever its size).
constexpr off_t kLockBytesStart = 0x40000000;
constexpr off_t kLockBytesLength = 512;
constexpr auto kWait = std::chrono::milliseconds(1500);
constexpr auto kPoll = std::chrono::milliseconds(5);

}  // namespace

SqliteLockout::~SqliteLockout() {
  if (fd_ >= 0) ::close(fd_);  // releases the locks
}

engine::Status SqliteLockout::Take(const std::string& path,
                                   std::unique_ptr<SqliteLockout>* lockout) {
  assert(lockout != nullptr);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == EACCES || error == EROFS) {
      // A write lock needs a descriptor open for writing; where that is denied, the result is Ok
      // with a lockout that holds no lock, and the -1 makes the destructor skip the close.
      lockout->reset(new SqliteLockout(-1));
      return engine::Status::Ok();
    }
    return engine::Status::Error(
        error == ENOENT ? engine::StatusCode::kNotFound : engine::StatusCode::kIoError,
        "cannot open " + path + " (" + std::strerror(error) + ")");
  }
  return TakeOn(fd, path, lockout);
}

engine::Status SqliteLockout::TakeOn(int fd, const std::string& path,
                                     std::unique_ptr<SqliteLockout>* lockout) {
  assert(lockout != nullptr);
  // Owns fd from here on, so a failed return closes it too and the caller must not.
  std::unique_ptr<SqliteLockout> held(new SqliteLockout(fd));
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = kLockBytesStart;
  range.l_len = kLockBytesLength;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  // The lock belongs to the open file description, not the process: closing another descriptor of
  // the same file does not drop it, as it would an ordinary fcntl lock.
  while (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EACCES) {
      return engine::Status::Error(engine::StatusCode::kIoError,
                                   "cannot lock " + path + " (" + std::strerror(error) + ")");
    }
    // Checked after a failed try, so the lock is tried at least once; 1500 ms in pauses of 5 ms
    // allow about 300 tries.
    if (std::chrono::steady_clock::now() >= deadline) {
      return engine::Status::Error(engine::StatusCode::kInUse,
                                   path + " is in use (a SQLite program has it open)");
    }
    std::this_thread::sleep_for(kPoll);
  }
  *lockout = std::move(held);
  return engine::Status::Ok();
}

}  // namespace quorvane::tablefiles
