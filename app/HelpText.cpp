#include "app/HelpText.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/DisplayText.h"
#include "platform/Exceptions.h"

namespace quorvane {

namespace {

// Closes the descriptor (and so drops its lock) when the read is over, also on failure.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void CannotOpen(const std::string& fileName) {
  throw Exception("Cannot open file " + fileName);
}

}  // namespace

std::string ReadHelpFile(const std::string& fileName) {
  Descriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) CannotOpen(fileName);
  struct stat info;
  // Only a plain file is a help text: a directory cannot be read, and a pipe or device could
  // keep the window waiting (which is also why the open does not block).
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) CannotOpen(fileName);
  // Others may go on reading; a writer holding the file exclusively keeps us out.
  if (::flock(file.get(), LOCK_SH | LOCK_NB) != 0) CannotOpen(fileName);

  std::string text;
  char block[64 * 1024];
  while (true) {
    const ssize_t got = ::read(file.get(), block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      CannotOpen(fileName);
    }
    if (got == 0) break;
    const size_t count = static_cast<size_t>(got);
    const void* zero = std::memchr(block, '\0', count);
    const size_t keep =
        zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - block) : count;
    if (text.size() + keep > kMemoCapacity) throw Exception("Text exceeds memo capacity");
    text.append(block, keep);
    if (zero != nullptr) break;
  }
  return text;
}

QString MemoText(std::string_view bytes) {
  std::string lines;
  lines.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.push_back('\n');
    } else {
      lines.push_back(c);
    }
  }
  return DisplayText(lines);
}

}  // namespace quorvane
