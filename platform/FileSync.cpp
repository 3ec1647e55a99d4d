/*
 * Forces files and folders to the disk and returns errno values, with 0 for success. SyncFolderOf
 * opens the folder that holds a path and passes it to SyncFile, which goes through SyncFault
 * before it calls fsync. Two environment variables steer that hook: one makes a chosen sync fail
 * or kill the process, the other saves snapshots of what is being synced. The counters behind them
 * are process-wide and count files and folders alike.
 */
#include "platform/FileSync.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace quorvane {

namespace {

// The fault that QUORVANE_SYNC_FAULT asks for, read once: the sync's number (0: none) and
// whether the process is killed there rather than failed.
struct SyncFaultSetting {
  long at = 0;
  bool kill = false;
};

const SyncFaultSetting& TheSetting() {
  static const SyncFaultSetting setting = [] {
    SyncFaultSetting read;
    const char* text = std::getenv("QUORVANE_SYNC_FAULT");
    if (text == nullptr || *text == '\0') return read;
    char* end = nullptr;
    const long at = std::strtol(text, &end, 10);
    // Text without leading digits parses as 0, so it leaves the fault off just as zero or a
    // negative number does.
    if (at <= 0) return read;
    // "3" fails the third sync and "3:kill" dies there; another ending, as in "3x", sets no fault.
    if (*end == '\0') {
      read.at = at;
    } else if (std::strcmp(end, ":kill") == 0) {
      read.at = at;
      read.kill = true;
    }
    return read;
  }();
  return setting;
}

}  // namespace

void RecordSync(const std::string& path) {
  static const char* const folder = std::getenv("QUORVANE_SYNC_RECORD");
  if (folder == nullptr || *folder == '\0') return;
  static std::atomic<long> events{0};
  // The number is taken before stat, so a path that cannot be examined leaves a gap in the
  // numbering.
  const std::string event = std::string(folder) + "/" + std::to_string(events.fetch_add(1) + 1);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return;
  std::string what;
  std::string data;
  if (S_ISDIR(info.st_mode)) {
    what = "folder";
    if (DIR* dir = ::opendir(path.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        data += std::to_string(entry->d_ino) + " " + name + "\n";
      }
      ::closedir(dir);
    }
  } else {
    // The inode number matches this content to a name in a recorded folder listing.
    what = "file " + std::to_string(info.st_ino);
    std::ifstream in(path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::ofstream(event + ".data", std::ios::binary) << data;
  std::ofstream(event + ".what", std::ios::binary) << what;
}

int SyncFault(const std::string& path) {
  // Recording comes first, so the sync that fails or kills is recorded too.
  RecordSync(path);
  const SyncFaultSetting& setting = TheSetting();
  if (setting.at == 0) return 0;
  static std::atomic<long> syncs{0};
  // Equality hits one sync only; later ones go through.
  if (syncs.fetch_add(1) + 1 != setting.at) return 0;
  if (setting.kill) ::raise(SIGKILL);
  return EIO;
}

int SyncFile(int fd, const std::string& path) {
  if (const int fault = SyncFault(path); fault != 0) return fault;
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int error = SyncFile(fd, folder);
  // Some file systems cannot sync a folder at all (they keep no entries of their own to write):
  // nothing is left unwritten there.
  if (error == EINVAL || error == EROFS) error = 0;
  ::close(fd);
  return error;
}

}  // namespace quorvane
