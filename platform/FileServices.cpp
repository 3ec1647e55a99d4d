// POSIX file services for the table files. A file counts as held open when flock(LOCK_EX |
// LOCK_NB) on a fresh descriptor of it fails with EWOULDBLOCK: every open table and index holds
// a shared flock, and flock locks belong to open file descriptions, so this also sees tables
// that this process holds open elsewhere. Delete and rename keep that exclusive lock while they
// act. Copy writes ".<name>.copy-<pid>-<n>" beside the target, syncs and closes it, and only then
// renames it over the target.
#include "platform/FileServices.h"

#include "platform/FileSync.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {

namespace {

constexpr size_t kCopyBlock = 64 * 1024;

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Release();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~UniqueFd() { Release(); }
  int get() const { return fd_; }
  // Closes now and reports the outcome (0 or errno).
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return (fd >= 0 && ::close(fd) != 0 && errno != EINTR) ? errno : 0;
  }

 private:
  // For descriptors that were only read or whose writes were already checked: a failing close
  // of those loses nothing.
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
};

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Tries an exclusive flock on path and holds it while the object lives. error() is 0 when
// held, EWOULDBLOCK when a program holds the file open, ENOENT when it is missing, another errno
// when the test could not be made.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(const std::string& path) {
    constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = OpenRetrying(path.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && errno == EACCES) fd = OpenRetrying(path.c_str(), O_WRONLY | kFlags);
    if (fd < 0) {
      error_ = errno;
      return;
    }
    fd_ = UniqueFd(fd);
    // A program that has the file open holds its lock for as long as it is open; another
    // program's test of this same kind holds it for a moment only. So the file counts as held
    // open once the lock has stayed taken for kMomentaryLockGrace.
    const auto deadline = std::chrono::steady_clock::now() + kMomentaryLockGrace;
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(kMomentaryLockPoll);
    }
    error_ = (errno == EWOULDBLOCK) ? EWOULDBLOCK : errno;
  }
  int error() const { return error_; }

 private:
  UniqueFd fd_;
  int error_ = 0;
};

// What is wrong, with "it" for the file the action is about.
std::string Reason(int code) {
  switch (code) {
    case ENOENT:
      return "it does not exist";
    case EISDIR:
      return "it is a folder";
    case EWOULDBLOCK:
      return "it is in use (a program holds it open)";
    default:
      return std::strerror(code);
  }
}

FileResult Failed(int code, std::string text) {
  assert(code != 0);
  return FileResult{code, std::move(text)};
}

// "<action>: <reason>", e.g. "cannot delete customer.xdt: it is a folder".
FileResult Failure(int code, const std::string& action) {
  return Failed(code, action + ": " + Reason(code));
}

// Success once the change of a name that action made in path's folder is synced; else the failure,
// marked done.
FileResult Synced(const std::string& action, const std::string& path) {
  const int error = SyncFolderOf(path);
  if (error == 0) return FileResult::Ok();
  FileResult failed = Failed(error, action + ": it was done, but syncing its folder failed (" +
                                        std::strerror(error) + "), so it may not be on the disk");
  failed.done = true;
  return failed;
}

// The failure of the lock test for action on path, or success when the lock is held.
FileResult LockFailure(const ExclusiveLock& lock, const std::string& action,
                       const std::string& path) {
  const int code = lock.error();
  if (code == 0) return FileResult::Ok();
  if (code == EWOULDBLOCK || code == ENOENT) return Failure(code, action);
  return Failed(code,
                action + ": cannot tell whether " + path + " is in use: " + std::strerror(code));
}

// The failure for an entry named to that stands in the way of action.
FileResult TargetInTheWay(const std::string& action, const std::string& to) {
  struct stat info;
  const bool folder = ::lstat(to.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  return Failed(EEXIST,
                action + ": " +
                    (folder ? "a folder named " + to + " is in the way" : to + " already exists"));
}

bool WriteAll(int fd, const char* data, size_t size, int* error) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Copies everything readable from in to out; 0 or the errno of the failing read or write.
int CopyContents(int in, int out) {
  std::vector<char> block(kCopyBlock);
  for (;;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    int error = 0;
    if (!WriteAll(out, block.data(), static_cast<size_t>(got), &error)) return error;
  }
}

// The folder part of path ("" or ending in '/') and its last name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The kinds of temporary file made beside a file: ".<name><kind><pid>[-<n>]".
constexpr const char* kTemporaryKinds[] = {".copy-", ".exchange-"};

// A fresh name beside target for the copy in progress.
std::string TemporaryNameBeside(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  const auto [folder, name] = SplitPath(target);
  return folder + "." + name + kTemporaryKinds[0] + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1));
}

// The process id in a temporary name's tail "<pid>[-<n>][companion]", or 0 when it is not one.
pid_t TemporaryOwner(const std::string& tail) {
  pid_t pid = 0;
  size_t i = 0;
  for (; i < tail.size() && tail[i] >= '0' && tail[i] <= '9' && pid < 100000000; ++i)
    pid = pid * 10 + (tail[i] - '0');
  if (i == 0 || (i < tail.size() && tail[i] != '-')) return 0;
  return pid;
}

bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Renames from to to unless an entry named to exists; link and unlink where the file system
// cannot rename that way. 0 or errno.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());  // undo the link: from still holds the file
    return error;
  }
  return 0;
}

// Creates a fresh temporary file beside target (its name in *temporary), copies everything from
// in into it, syncs and closes it. 0 on success; -errno when it could not be created; errno of a
// failed write, sync or close, with the file left for the caller to remove.
int WriteTemporaryCopy(int in, const std::string& target, std::string* temporary) {
  UniqueFd out;
  for (int attempt = 0; attempt < 100 && out.get() < 0; ++attempt) {
    *temporary = TemporaryNameBeside(target);
    out = UniqueFd(OpenRetrying(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0 && errno != EEXIST) break;
  }
  if (out.get() < 0) return -errno;
  int error = CopyContents(in, out.get());
  if (error == 0) error = SyncFile(out.get(), *temporary);
  const int closeError = out.Close();
  return error != 0 ? error : closeError;
}

// Opens the source of a copy, which must be a plain file.
FileResult OpenCopySource(const std::string& from, const std::string& action, UniqueFd* in) {
  *in = UniqueFd(OpenRetrying(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (in->get() < 0) return Failure(errno, action);
  struct stat info;
  if (::fstat(in->get(), &info) != 0) return Failure(errno, action);
  if (S_ISDIR(info.st_mode)) return Failure(EISDIR, action);
  if (!S_ISREG(info.st_mode)) return Failed(EINVAL, action + ": " + from + " is not a file");
  return FileResult::Ok();
}

// --- The exchange in three renames, and its record ----------------------------------------
//
// Where the file system cannot exchange two names in one step, a's file goes to a temporary name
// ".<a>.exchange-<pid>", b's to a, and the temporary one to b. Before the first rename a record
// ".<a>.exchange-<pid>.record" is written and synced beside them, with the folder: the names of
// a, b and the temporary file, and the device and inode of a's and b's files, each field ended by
// a NUL byte after the line "quorvane exchange 1". It goes once the third rename is synced. A
// process killed in between leaves the record, from which RecoverStoppedExchanges tells the step
// it reached by which names stand: the temporary name holding a's file and no a, the first rename
// only (undone: the temporary name goes back to a); the temporary name and a but no b, the
// second too (finished: the temporary name goes to b). No temporary name: nothing to move. An
// exchange's temporary file is never removed as litter: it may hold the only copy of a's file.

constexpr const char* kExchangeRecordMagic = "quorvane exchange 1";
constexpr const char* kExchangeRecordTail = ".record";

std::string Identity(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

std::string IdentityOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return std::string();
  return Identity(info);
}

// Writes the record whole, synced with its folder; 0 or errno (nothing left on failure).
int WriteExchangeRecord(const std::string& record, const std::vector<std::string>& fields) {
  std::string bytes = std::string(kExchangeRecordMagic) + '\n';
  for (const std::string& field : fields) bytes += field + '\0';
  UniqueFd out(OpenRetrying(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (out.get() < 0) return errno;
  int error = 0;
  if (!WriteAll(out.get(), bytes.data(), bytes.size(), &error) ||
      (error = SyncFile(out.get(), record)) != 0 || (error = out.Close()) != 0 ||
      (error = SyncFolderOf(record)) != 0) {
    ::unlink(record.c_str());
    return error;
  }
  return 0;
}

// The record's fields, or none when it is not one.
std::vector<std::string> ReadExchangeRecord(const std::string& record) {
  UniqueFd in(OpenRetrying(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (in.get() < 0) return {};
  std::string bytes;
  char block[4096];
  for (;;) {
    const ssize_t got = ::read(in.get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(block, static_cast<size_t>(got));
  }
  const std::string head = std::string(kExchangeRecordMagic) + '\n';
  if (bytes.compare(0, head.size(), head) != 0) return {};
  std::vector<std::string> fields;
  size_t at = head.size();
  while (at < bytes.size()) {
    const size_t end = bytes.find('\0', at);
    if (end == std::string::npos) return {};  // cut short: it was never whole
    fields.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  if (fields.size() != 5) return {};
  return fields;
}

FileResult ExchangeByRenames(const std::string& a, const std::string& b,
                             const std::string& action) {
  const auto [folder, name] = SplitPath(a);
  const auto [folderB, nameB] = SplitPath(b);
  if (folder != folderB) {
    return Failed(EXDEV, action + ": they are in different folders, and this file system cannot " +
                             "exchange two names in one step");
  }
  const std::string tempName = "." + name + kTemporaryKinds[1] + std::to_string(::getpid());
  const std::string temporary = folder + tempName;
  const std::string record = temporary + kExchangeRecordTail;
  if (const int error =
          WriteExchangeRecord(record, {name, nameB, tempName, IdentityOf(a), IdentityOf(b)});
      error != 0) {
    return Failed(error, action + ": cannot write " + record + ": " + std::strerror(error));
  }
  FileStep("exchange.recorded");
  // Each rename is synced with the folder before the next, so that no later state is on the disk
  // without the earlier ones.
  const auto step = [](const std::string& from, const std::string& to) {
    const int error = RenameNoReplace(from, to);
    return error != 0 ? error : SyncFolderOf(to);
  };
  int error = step(a, temporary);
  if (error != 0) {
    if (FileExists(temporary) && (FileExists(a) || step(temporary, a) != 0)) {
      return Failed(error, action + ": " + std::strerror(error) + "; " + a + " is now " +
                               temporary + " (the next restore or replace puts it back)");
    }
    ::unlink(record.c_str());
    return Failed(error, action + ": " + std::strerror(error));
  }
  FileStep("exchange.moved-first");
  error = step(b, a);
  if (error != 0) {
    if (FileExists(a) || step(temporary, a) != 0) {
      return Failed(error, action + ": " + std::strerror(error) + "; " + a + " is now " +
                               temporary + " (the next restore or replace puts it back)");
    }
    ::unlink(record.c_str());
    return Failed(error, action + ": " + std::strerror(error));
  }
  FileStep("exchange.moved-second");
  error = step(temporary, b);
  if (error != 0 && !FileExists(temporary)) error = 0;  // renamed; only the sync failed
  if (error != 0) {
    return Failed(error, action + ": " + std::strerror(error) + "; " + b + " is now " + a +
                             " and " + a + " is now " + temporary +
                             " (the next restore or replace finishes the exchange)");
  }
  ::unlink(record.c_str());
  return Synced(action, a);
}

}  // namespace

namespace {

// The records of exchanges of target whose processes are gone.
std::vector<std::string> StoppedExchangeRecords(const std::string& target) {
  const auto [folder, name] = SplitPath(target);
  const std::string prefix = "." + name + kTemporaryKinds[1];
  std::vector<std::string> records;
  if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string entryName = entry->d_name;
      if (entryName.compare(0, prefix.size(), prefix) != 0 ||
          !entryName.ends_with(kExchangeRecordTail)) {
        continue;
      }
      const std::string tail = entryName.substr(prefix.size());
      const pid_t owner =
          TemporaryOwner(tail.substr(0, tail.size() - std::strlen(kExchangeRecordTail)));
      if (owner > 0 && ProcessIsGone(owner)) records.push_back(folder + entryName);
    }
    ::closedir(dir);
  }
  return records;
}

}  // namespace

bool HasStoppedExchange(const std::string& target) {
  return !StoppedExchangeRecords(target).empty();
}

std::vector<std::string> RecoverStoppedExchanges(const std::string& target) {
  std::vector<std::string> notes;
  const std::string folder = SplitPath(target).first;
  for (const std::string& record : StoppedExchangeRecords(target)) {
    const std::vector<std::string> fields = ReadExchangeRecord(record);
    if (fields.empty()) {
      // Cut short while it was written: no rename had begun.
      ::unlink(record.c_str());
      SyncFolderOf(record);
      continue;
    }
    const std::string a = folder + fields[0];
    const std::string b = folder + fields[1];
    const std::string temporary = folder + fields[2];
    const std::string& fileOfA = fields[3];
    const bool hasA = FileExists(a);
    const bool hasB = FileExists(b);
    std::string done;
    if (FileExists(temporary)) {
      if (IdentityOf(temporary) != fileOfA || (hasA && hasB)) {
        notes.push_back("an exchange of " + a + " and " + b + " was stopped, and " + temporary +
                        " is left as it is: the files are not as the exchange left them");
        continue;
      }
      const std::string to = hasA ? b : a;
      int error = RenameNoReplace(temporary, to);
      if (error == 0) error = SyncFolderOf(to);
      if (error != 0) {
        notes.push_back("an exchange of " + a + " and " + b + " was stopped, and " + temporary +
                        " could not be moved to " + to + " (" + std::strerror(error) + ")");
        continue;
      }
      done = hasA ? "it is finished now (" + a + " and " + b + " are exchanged)"
                  : "it is undone (" + a + " and " + b + " are as they were)";
    }
    ::unlink(record.c_str());
    SyncFolderOf(record);
    if (!done.empty()) {
      notes.push_back("an exchange of " + a + " and " + b + " had been stopped; " + done);
    }
  }
  return notes;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

FileResult IsHeldOpen(const std::string& path, bool* held) {
  assert(held != nullptr);
  *held = false;
  const ExclusiveLock lock(path);
  if (lock.error() == EWOULDBLOCK) {
    *held = true;
    return FileResult::Ok();
  }
  if (lock.error() == 0 || lock.error() == ENOENT) return FileResult::Ok();
  return Failed(lock.error(),
                "cannot tell whether " + path + " is in use: " + std::strerror(lock.error()));
}

FileResult DeleteFile(const std::string& path) {
  const std::string action = "cannot delete " + path;
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return Failure(errno, action);
  if (S_ISDIR(info.st_mode)) return Failure(EISDIR, action);
  if (S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return Failed(EACCES, action + ": it is read-only");
  // A symbolic link itself is never held open; only a file can be.
  std::optional<ExclusiveLock> lock;
  if (!S_ISLNK(info.st_mode)) {
    lock.emplace(path);
    if (FileResult locked = LockFailure(*lock, action, path); !locked.ok()) return locked;
  }
  if (::unlink(path.c_str()) != 0) return Failure(errno, action);
  return Synced(action, path);
}

FileResult RenameFile(const std::string& from, const std::string& to) {
  const std::string action = "cannot rename " + from + " to " + to;
  struct stat info;
  if (::lstat(from.c_str(), &info) != 0) return Failure(errno, action);
  if (S_ISDIR(info.st_mode)) return Failure(EISDIR, action);
  std::optional<ExclusiveLock> lock;
  if (!S_ISLNK(info.st_mode)) {
    lock.emplace(from);
    if (FileResult locked = LockFailure(*lock, action, from); !locked.ok()) return locked;
  }
  const int error = RenameNoReplace(from, to);
  if (error == EEXIST) return TargetInTheWay(action, to);
  if (error != 0) return Failure(error, action);
  return Synced(action, to);
}

FileResult ExchangeFiles(const std::string& a, const std::string& b) {
  const std::string action = "cannot exchange " + a + " and " + b;
  for (const std::string* path : {&a, &b}) {
    struct stat info;
    if (::lstat(path->c_str(), &info) != 0) {
      const int error = errno;
      if (error == ENOENT) return Failed(error, action + ": " + *path + " does not exist");
      return Failed(error, action + ": " + *path + ": " + std::strerror(error));
    }
    if (S_ISDIR(info.st_mode)) return Failed(EISDIR, action + ": " + *path + " is a folder");
    // A symbolic link to a file (a table kept elsewhere) is exchanged as the link it is.
    struct stat target;
    const bool linkToFile =
        S_ISLNK(info.st_mode) && ::stat(path->c_str(), &target) == 0 && S_ISREG(target.st_mode);
    if (!S_ISREG(info.st_mode) && !linkToFile) {
      return Failed(EINVAL, action + ": " + *path + " is not a file");
    }
  }
  // Both locks stay until the names are exchanged, so no program opens either file meanwhile.
  const ExclusiveLock lockA(a);
  const ExclusiveLock lockB(b);
  for (const auto& [lock, path] : {std::pair{&lockA, &a}, std::pair{&lockB, &b}}) {
    const int error = lock->error();
    if (error == EWOULDBLOCK) {
      return Failed(error, action + ": " + *path + " is in use (a program holds it open)");
    }
    if (error != 0) {
      return Failed(
          error, action + ": cannot tell whether " + *path + " is in use: " + std::strerror(error));
    }
  }
  const char* forced = std::getenv("QUORVANE_EXCHANGE");
  const bool renames = forced != nullptr && std::strcmp(forced, "renames") == 0;
  if (!renames && ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
    return Synced(action, a);
  }
  if (!renames && errno != EINVAL && errno != ENOSYS) {
    const int error = errno;
    return Failed(error, action + ": " + std::strerror(error));
  }
  return ExchangeByRenames(a, b, action);
}

FileResult CopyFile(const std::string& from, const std::string& to) {
  const std::string action = "cannot copy " + from + " to " + to;
  UniqueFd in;
  if (FileResult opened = OpenCopySource(from, action, &in); !opened.ok()) return opened;

  // A target that a program holds open must not be swapped away under it; the lock stays until
  // the copy stands in its place.
  std::optional<ExclusiveLock> targetLock;
  struct stat target;
  if (::lstat(to.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode)) return TargetInTheWay(action, to);
    if (S_ISREG(target.st_mode)) {
      targetLock.emplace(to);
      if (targetLock->error() == EWOULDBLOCK)
        return Failed(EWOULDBLOCK, action + ": " + to + " is in use (a program holds it open)");
      if (targetLock->error() != 0 && targetLock->error() != ENOENT)
        return LockFailure(*targetLock, action, to);
    }
  }

  std::string temporary;
  int error = WriteTemporaryCopy(in.get(), to, &temporary);
  if (error < 0)
    return Failed(-error, action + ": cannot create " + temporary + ": " + std::strerror(-error));
  if (error == 0 && ::rename(temporary.c_str(), to.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return Failed(error, action + ": " + std::strerror(error));
  }
  return Synced(action, to);
}

FileResult LinkFile(const std::string& from, const std::string& to) {
  const std::string action = "cannot give " + from + " the name " + to;
  struct stat info;
  if (::lstat(from.c_str(), &info) != 0) return Failure(errno, action);
  if (S_ISDIR(info.st_mode)) return Failure(EISDIR, action);
  if (::link(from.c_str(), to.c_str()) == 0) return Synced(action, to);
  const int error = errno;
  if (error == EEXIST) return TargetInTheWay(action, to);
  if (error != EPERM && error != EOPNOTSUPP && error != EXDEV && error != EMLINK)
    return Failure(error, action);
  // No links here: a whole copy under a temporary name, renamed to the new name unless one
  // stands there meanwhile.
  std::string temporary;
  if (FileResult copied = CopyToTemporary(from, to, &temporary); !copied.ok()) return copied;
  const int renamed = RenameNoReplace(temporary, to);
  if (renamed == 0) return Synced(action, to);
  ::unlink(temporary.c_str());
  if (renamed == EEXIST) return TargetInTheWay(action, to);
  return Failure(renamed, action);
}

FileResult CopyToTemporary(const std::string& from, const std::string& target,
                           std::string* temporary) {
  assert(temporary != nullptr);
  const std::string action = "cannot copy " + from + " beside " + target;
  UniqueFd in;
  if (FileResult opened = OpenCopySource(from, action, &in); !opened.ok()) return opened;
  const int error = WriteTemporaryCopy(in.get(), target, temporary);
  if (error < 0) {
    return Failed(-error, action + ": cannot create " + *temporary + ": " + std::strerror(-error));
  }
  if (error != 0) {
    ::unlink(temporary->c_str());
    return Failed(error, action + ": " + std::strerror(error));
  }
  return FileResult::Ok();
}

std::vector<std::string> RemoveStaleTemporaries(const std::string& target) {
  std::vector<std::string> removed;
  const auto [folder, name] = SplitPath(target);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return removed;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string entryName = entry->d_name;
    // Only copies: an exchange's temporary file is RecoverStoppedExchanges' to settle.
    for (const char* kind : {kTemporaryKinds[0]}) {
      const std::string prefix = "." + name + kind;
      if (entryName.compare(0, prefix.size(), prefix) != 0) continue;
      const pid_t owner = TemporaryOwner(entryName.substr(prefix.size()));
      if (owner > 0 && ProcessIsGone(owner)) stale.push_back(folder + entryName);
    }
  }
  ::closedir(dir);
  for (const std::string& path : stale) {
    if (::unlink(path.c_str()) == 0) removed.push_back(path);
  }
  return removed;
}

void FileStep(const char* step) {
  const char* fault = std::getenv("QUORVANE_STEP_FAULT");
  if (fault == nullptr) return;
  const std::string setting = fault;
  const size_t colon = setting.rfind(':');
  if (colon == std::string::npos) return;
  // "<step>@<n>": the n-th time the step is reached.
  const size_t at = setting.rfind('@', colon);
  const size_t nameEnd = at == std::string::npos ? colon : at;
  if (setting.compare(0, nameEnd, step) != 0) return;
  const std::string action = setting.substr(colon + 1);
  if (at != std::string::npos) {
    static std::atomic<long> reached{0};
    if (reached.fetch_add(1) + 1 != std::atol(setting.c_str() + at + 1)) return;
  }
  if (action == "kill") ::raise(SIGKILL);
  if (action == "stop") ::raise(SIGSTOP);
}

}  // namespace quorvane
