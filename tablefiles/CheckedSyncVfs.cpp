// A shim VFS: each file it opens is SQLite's default VFS's file, placed right behind a small
// header that points at it and names the database it belongs to; every method but xSync goes
// straight through.
#include "tablefiles/CheckedSyncVfs.h"

#include <sqlite3.h>

#include <cerrno>
#include <map>
#include <new>
#include <string>

#include "engine/Mutex.h"
#include "engine/ThreadAnnotations.h"
#include "platform/FileSync.h"

namespace quorvane::tablefiles {

namespace {

struct CheckedFile {
  sqlite3_file base;   // must come first: SQLite sees this
  sqlite3_file* real;  // the default VFS's file, in the same allocation
  std::string* database;
  std::string* name;  // the file's own
  bool syncsFolder;   // a new journal or log, whose first sync syncs its folder too
};

// The failed syncs of every database of the process, by its full name. Any thread of SQLite's
// may sync; the registry lives as long as the process (a connection may close in a static's
// destructor).
struct FailureRegistry {
  engine::Mutex mutex;
  std::map<std::string, SyncFailures> failures GUARDED_BY(mutex);
};

FailureRegistry& TheRegistry() {
  static auto* registry = new FailureRegistry();
  return *registry;
}

sqlite3_vfs* RealVfs() {
  static sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
  return real;
}

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<CheckedFile*>(file)->real; }

int Close(sqlite3_file* file) {
  auto* checked = reinterpret_cast<CheckedFile*>(file);
  const int code = checked->real->pMethods->xClose(checked->real);
  delete checked->database;
  checked->database = nullptr;
  delete checked->name;
  checked->name = nullptr;
  return code;
}
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
// SQLite calls this from its C code, so nothing may be thrown out of it: the ordinary path
// allocates nothing (the database's entry in the registry is made at the open), and the one that
// may, the record of the folder for the tests of a power loss, turns a failed allocation into a
// failed sync.
int Sync(sqlite3_file* file, int flags) noexcept {
  auto* checked = reinterpret_cast<CheckedFile*>(file);
  static const std::string kNone;
  const std::string& database = checked->database ? *checked->database : kNone;
  int error = SyncFault(checked->name != nullptr ? *checked->name : database);
  int code = error != 0 ? SQLITE_IOERR_FSYNC : SQLITE_OK;
  if (code == SQLITE_OK) {
    errno = 0;
    code = checked->real->pMethods->xSync(checked->real, flags);
    error = errno != 0 ? errno : EIO;
    if (code == SQLITE_OK && checked->syncsFolder && checked->name != nullptr) {
      checked->syncsFolder = false;
      try {
        const size_t slash = checked->name->rfind('/');
        RecordSync(slash == std::string::npos ? "." : checked->name->substr(0, slash + 1));
      } catch (const std::bad_alloc&) {
        code = SQLITE_IOERR_FSYNC;
        error = ENOMEM;
      }
    }
  }
  if (code != SQLITE_OK && checked->database != nullptr) {
    FailureRegistry& registry = TheRegistry();
    engine::MutexLock lock(&registry.mutex);
    const auto found = registry.failures.find(database);
    if (found != registry.failures.end()) {
      ++found->second.count;
      found->second.lastError = error;
    }
  }
  return code;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
  return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
}

// The methods for a real file of each version (1 to 3): a method the real file lacks stays
// absent here too, so that SQLite does not call it.
const sqlite3_io_methods* MethodsFor(int version) {
  static const sqlite3_io_methods kMethods[3] = {
      {1, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock,
       FileControl, SectorSize, DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr,
       nullptr},
      {2, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock,
       FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap,
       nullptr, nullptr},
      {3, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock,
       FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch,
       Unfetch}};
  return &kMethods[version < 1 ? 0 : (version > 3 ? 2 : version - 1)];
}

// Closes what Open has opened and made when it cannot give the file its header whole.
int RefuseOpen(CheckedFile* checked) {
  checked->real->pMethods->xClose(checked->real);
  delete checked->database;
  checked->database = nullptr;
  delete checked->name;
  checked->name = nullptr;
  return SQLITE_NOMEM;
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* checked = reinterpret_cast<CheckedFile*>(file);
  checked->base.pMethods = nullptr;
  checked->real = reinterpret_cast<sqlite3_file*>(checked + 1);
  checked->database = nullptr;
  checked->name = nullptr;
  checked->syncsFolder = false;
  const int code = RealVfs()->xOpen(RealVfs(), name, checked->real, flags, outFlags);
  if (checked->real->pMethods == nullptr) return code;
  if (name != nullptr) {
    checked->name = new (std::nothrow) std::string(name);
    if (checked->name == nullptr) return RefuseOpen(checked);
    // SQLite syncs the folder of a journal or log it has just made at its first sync.
    checked->syncsFolder = (flags & SQLITE_OPEN_CREATE) != 0 &&
                           (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) != 0;
    const bool companion = (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) != 0;
    if ((flags & SQLITE_OPEN_MAIN_DB) != 0 || companion) {
      checked->database =
          new (std::nothrow) std::string(companion ? sqlite3_filename_database(name) : name);
      if (checked->database == nullptr) return RefuseOpen(checked);
      // The database's entry in the registry is made now, so that a failed sync is counted
      // without an allocation (Sync may not throw).
      try {
        FailureRegistry& registry = TheRegistry();
        engine::MutexLock lock(&registry.mutex);
        registry.failures.try_emplace(*checked->database);
      } catch (const std::bad_alloc&) {
        return RefuseOpen(checked);
      }
    }
  }
  checked->base.pMethods = MethodsFor(checked->real->pMethods->iVersion);
  return code;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  return RealVfs()->xDelete(RealVfs(), name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return RealVfs()->xAccess(RealVfs(), name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return RealVfs()->xFullPathname(RealVfs(), name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return RealVfs()->xDlOpen(RealVfs(), name); }
void DlError(sqlite3_vfs*, int size, char* out) { RealVfs()->xDlError(RealVfs(), size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return RealVfs()->xDlSym(RealVfs(), handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { RealVfs()->xDlClose(RealVfs(), handle); }
int Randomness(sqlite3_vfs*, int size, char* out) {
  return RealVfs()->xRandomness(RealVfs(), size, out);
}
int Sleep(sqlite3_vfs*, int microseconds) { return RealVfs()->xSleep(RealVfs(), microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return RealVfs()->xCurrentTime(RealVfs(), out); }
int GetLastError(sqlite3_vfs*, int size, char* out) {
  return RealVfs()->xGetLastError(RealVfs(), size, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return RealVfs()->xCurrentTimeInt64(RealVfs(), out);
}
int SetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
  return RealVfs()->xSetSystemCall(RealVfs(), name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs*, const char* name) {
  return RealVfs()->xGetSystemCall(RealVfs(), name);
}
const char* NextSystemCall(sqlite3_vfs*, const char* name) {
  return RealVfs()->xNextSystemCall(RealVfs(), name);
}

}  // namespace

void UseCheckedSyncs() {
  static const bool registered = [] {
    sqlite3_vfs* real = RealVfs();
    if (real == nullptr) return false;
    static sqlite3_vfs vfs = {3,
                              static_cast<int>(sizeof(CheckedFile)) + real->szOsFile,
                              real->mxPathname,
                              nullptr,
                              "quorvane-checked-syncs",
                              nullptr,
                              Open,
                              Delete,
                              Access,
                              FullPathname,
                              DlOpen,
                              DlError,
                              DlSym,
                              DlClose,
                              Randomness,
                              Sleep,
                              CurrentTime,
                              GetLastError,
                              CurrentTimeInt64,
                              SetSystemCall,
                              GetSystemCall,
                              NextSystemCall};
    return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
  }();
  (void)registered;
}

SyncFailures SyncFailuresOf(const std::string& database) {
  FailureRegistry& registry = TheRegistry();
  engine::MutexLock lock(&registry.mutex);
  const auto found = registry.failures.find(database);
  return found == registry.failures.end() ? SyncFailures() : found->second;
}

}  // namespace quorvane::tablefiles
