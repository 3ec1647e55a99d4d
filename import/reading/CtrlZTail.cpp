#include "import/reading/CtrlZTail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace quorvane {
namespace {

constexpr char kCtrlZ = 26;

// Closes the descriptor it holds.
class ReadOnlyFile {
 public:
  // Without waiting: a FIFO's open would wait for a writer (and is then given up below).
  explicit ReadOnlyFile(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<CtrlZStop> FindCtrlZStop(const std::string& path, int64_t lines, int64_t lineBytes) {
  const ReadOnlyFile file(path);
  struct stat info {};
  if (file.fd() < 0 || fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Every line but the last ends in CR or CR LF, the last may end in either or in the Ctrl-Z.
  int64_t at = lineBytes + std::max<int64_t>(lines - 1, 0);
  const int64_t last = std::min<int64_t>(lineBytes + 2 * lines, info.st_size - 1);
  char block[1 << 16];
  while (at <= last) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(last - at + 1, sizeof block));
    const ssize_t got = pread(file.fd(), block, want, at);
    if (got <= 0) return std::nullopt;
    if (const void* found = std::memchr(block, kCtrlZ, static_cast<size_t>(got))) {
      CtrlZStop stop;
      stop.offset = at + (static_cast<const char*>(found) - block);
      stop.after = info.st_size - stop.offset - 1;
      return stop;
    }
    at += got;
  }
  return std::nullopt;
}

}  // namespace quorvane
