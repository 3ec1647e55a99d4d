/*
 * Hands out flock locks on a hidden file beside the table and shares one registered descriptor per
 * lock file among the threads of this process. Shared and Exclusive go through Acquire, which
 * opens the file, tries Join on the registry, waits for the flock and tries Join again before it
 * registers its own Entry. Lock objects are counted in that Entry, and the destructor of the last
 * one closes the descriptor. One mutex guards the registry and the counts.
 */
#include "tablefiles/TableSetLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace quorvane::tablefiles {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(5);

using Key = std::pair<unsigned long, unsigned long>;  // device, inode

}  // namespace

// This process's descriptor of one lock file and who in this process holds it.
struct TableSetLock::Entry {
  int fd = -1;
  Key key;
  int exclusive = 0;
  int shared = 0;
};

namespace {

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

// Keyed by device and inode, so two paths to one lock file meet in one entry. The pointers are
// weak: the lock objects own the entry, not the registry.
std::map<Key, std::weak_ptr<TableSetLock::Entry>>& Registry() {
  static std::map<Key, std::weak_ptr<TableSetLock::Entry>> entries;
  return entries;
}

}  // namespace

std::string TableSetLock::PathFor(const std::string& tablePath) {
  const size_t slash = tablePath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : tablePath.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? tablePath : tablePath.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot at the very start is part of the name. data/Foo.adt and data/Foo.xdt both give
  // data/.Foo.lock, while .adt alone gives ..adt.lock.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return folder + "." + name + ".lock";
}

TableSetLock::~TableSetLock() {
  std::lock_guard<std::mutex> guard(RegistryMutex());
  Entry& entry = *entry_;
  if (exclusive_) {
    --entry.exclusive;
    // The program that reset the files goes on with the table open: its lock becomes shared.
    if (entry.exclusive == 0 && entry.shared > 0) {
      while (::flock(entry.fd, LOCK_SH) != 0 && errno == EINTR) {
      }
    }
  } else {
    --entry.shared;
  }
  if (entry.exclusive == 0 && entry.shared == 0) {
    ::close(entry.fd);
    entry.fd = -1;
    auto found = Registry().find(entry.key);
    // Erases only its own entry, so one registered later under the same key would stay.
    if (found != Registry().end() && found->second.lock() == entry_) Registry().erase(found);
  }
}

// True means the question is settled, also when an exclusive request is refused; the caller then
// closes the descriptor it had opened.
bool TableSetLock::Join(const Key& key, bool exclusive, const std::string& path,
                        std::shared_ptr<TableSetLock>* lock, engine::Status* status) {
  auto found = Registry().find(key);
  if (found == Registry().end()) return false;
  std::shared_ptr<Entry> entry = found->second.lock();
  if (!entry || entry->fd < 0) return false;
  if (exclusive) {
    *status = engine::Status::Error(engine::StatusCode::kInUse,
                                    "the table is open in this program (" + path + " is held)");
    return true;
  }
  ++entry->shared;
  lock->reset(new TableSetLock(entry, false));
  *status = engine::Status::Ok();
  return true;
}

engine::Status TableSetLock::Shared(const std::string& tablePath,
                                    std::shared_ptr<TableSetLock>* lock) {
  return Acquire(tablePath, false, lock);
}

engine::Status TableSetLock::Exclusive(const std::string& tablePath,
                                       std::shared_ptr<TableSetLock>* lock) {
  return Acquire(tablePath, true, lock);
}

engine::Status TableSetLock::Acquire(const std::string& tablePath, bool exclusive,
                                     std::shared_ptr<TableSetLock>* lock) {
  assert(lock != nullptr);
  const std::string path = PathFor(tablePath);
  // A flock lasts as long as any copy of its descriptor is open, so O_CLOEXEC keeps a program
  // started from here from holding it on.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 && (errno == EACCES || errno == EROFS))
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (!exclusive && (error == EACCES || error == EROFS)) {
      lock->reset();
      return engine::Status::Ok();
    }
    return engine::Status::Error(
        engine::StatusCode::kIoError,
        "cannot open the lock file " + path + " (" + std::strerror(error) + ")");
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return engine::Status::Error(
        engine::StatusCode::kIoError,
        "cannot read the lock file " + path + " (" + std::strerror(error) + ")");
  }
  const Key key{static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino)};

  // Joins this process's descriptor where there is one.
  {
    // flock treats two opens of one file as rivals even in one process, so an existing holder must
    // be joined, not waited for. The mutex is let go before the wait, so other threads can take
    // and release locks meanwhile.
    std::lock_guard<std::mutex> guard(RegistryMutex());
    if (engine::Status joined; Join(key, exclusive, path, lock, &joined)) {
      ::close(fd);
      return joined;
    }
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
  // flock has no time limit of its own, hence LOCK_NB and a retry every 5 ms, at most about 1000
  // tries in 5 seconds. A signal retries at once.
  while (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) {
      ::close(fd);
      return engine::Status::Error(engine::StatusCode::kIoError,
                                   "cannot lock " + path + " (" + std::strerror(error) + ")");
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return engine::Status::Error(
          engine::StatusCode::kInUse,
          exclusive
              ? "another program has the table open (it holds " + path + ")"
              : "another program is replacing or restoring the table (it holds " + path + ")");
    }
    std::this_thread::sleep_for(kPoll);
  }

  std::lock_guard<std::mutex> guard(RegistryMutex());
  // Another thread of this process may have got there first while this one waited.
  if (engine::Status joined; Join(key, exclusive, path, lock, &joined)) {
    ::close(fd);
    return joined;
  }
  auto entry = std::make_shared<Entry>();
  entry->fd = fd;
  entry->key = key;
  (exclusive ? entry->exclusive : entry->shared) = 1;
  // Still under the mutex taken before the second Join, so no other thread can register an entry
  // for this key in between.
  Registry()[key] = entry;
  lock->reset(new TableSetLock(entry, exclusive));
  return engine::Status::Ok();
}

}  // namespace quorvane::tablefiles
