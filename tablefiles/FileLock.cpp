#include "tablefiles/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "engine/Mutex.h"
#include "engine/ThreadAnnotations.h"

namespace quorvane::tablefiles {

namespace {

// How long a shared lock waits for a program that holds the file exclusively (settling it).
constexpr auto kSharedLockWait = std::chrono::seconds(5);
constexpr auto kSharedLockPoll = std::chrono::milliseconds(5);

std::string SystemText(int error) { return std::strerror(error); }

}  // namespace

// Every lock descriptor of this process by file identity. An entry stays until its holder's
// destructor has closed the descriptor, so a new descriptor of the file is never opened while an
// old one may still be closed.
struct FileLock::Registry {
  engine::Mutex mutex;
  // Signalled by a holder's destructor once it has closed its descriptor and dropped its entry.
  engine::CondVar released;
  std::map<Key, std::weak_ptr<FileLock>> entries GUARDED_BY(mutex);
};

FileLock::Registry& FileLock::TheRegistry() {
  static Registry registry;
  return registry;
}

FileLock::~FileLock() {
  Registry& registry = TheRegistry();
  engine::MutexLock guard(&registry.mutex);
  ::close(fd_);
  auto found = registry.entries.find(key_);
  if (found != registry.entries.end() && found->second.expired()) registry.entries.erase(found);
  registry.released.SignalAll();
}

engine::Status FileLock::Shared(const std::string& path, const std::string& role,
                                std::shared_ptr<FileLock>* lock) {
  return Acquire(path, role, false, lock);
}

engine::Status FileLock::Exclusive(const std::string& path, const std::string& role,
                                   std::shared_ptr<FileLock>* lock) {
  return Acquire(path, role, true, lock);
}

engine::Status FileLock::Acquire(const std::string& path, const std::string& role, bool exclusive,
                                 std::shared_ptr<FileLock>* lock) {
  assert(lock != nullptr);
  std::shared_ptr<FileLock> result;
  engine::Status status = AcquireLocked(path, role, exclusive, &result);
  // Assigned outside the registry lock: *lock may hold a lock whose destructor takes it.
  if (status.ok()) *lock = std::move(result);
  return status;
}

engine::Status FileLock::AcquireLocked(const std::string& path, const std::string& role,
                                       bool exclusive, std::shared_ptr<FileLock>* lock) {
  Registry& registry = TheRegistry();
  // Declared before the guard, so that a holder released meanwhile by another thread is destroyed
  // after the registry lock is given up.
  std::shared_ptr<FileLock> held;
  engine::MutexLock guard(&registry.mutex);

  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT)
      return engine::Status::Error(engine::StatusCode::kNotFound, role + " not found: " + path);
    return engine::Status::Error(engine::StatusCode::kIoError, "cannot open " + role + ": " + path +
                                                                   " (" + SystemText(error) + ")");
  }
  const Key key{static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino)};
  for (auto found = registry.entries.find(key); found != registry.entries.end();
       found = registry.entries.find(key)) {
    held = found->second.lock();
    if (held != nullptr) {
      if (exclusive) {
        return engine::Status::Error(engine::StatusCode::kInUse,
                                     role + " is open in this program: " + path);
      }
      if (held->exclusive_) {
        return engine::Status::Error(engine::StatusCode::kInUse,
                                     role + " is being settled: " + path);
      }
      *lock = held;
      return engine::Status::Ok();
    }
    // The holder is being destroyed: its last owner is gone, and its destructor waits for the
    // registry lock to close the descriptor and drop the entry; it signals when it has.
    registry.released.Wait(&registry.mutex);
  }

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return engine::Status::Error(
        error == ENOENT ? engine::StatusCode::kNotFound : engine::StatusCode::kIoError,
        "cannot open " + role + ": " + path + " (" + SystemText(error) + ")");
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
    ::close(fd);
    return engine::Status::Error(engine::StatusCode::kInUse,
                                 role + " was replaced while opening it: " + path);
  }
  const auto deadline = std::chrono::steady_clock::now() + kSharedLockWait;
  while (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || exclusive || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      if (error == EWOULDBLOCK) {
        return engine::Status::Error(
            engine::StatusCode::kInUse,
            exclusive ? role + " is in use by another program: " + path
                      : role + " is held exclusively by another program: " + path);
      }
      return engine::Status::Error(
          engine::StatusCode::kIoError,
          "cannot lock " + role + ": " + path + " (" + SystemText(error) + ")");
    }
    std::this_thread::sleep_for(kSharedLockPoll);
  }
  std::shared_ptr<FileLock> created(new FileLock(fd, key, exclusive));
  registry.entries[key] = created;
  *lock = std::move(created);
  return engine::Status::Ok();
}

}  // namespace quorvane::tablefiles
