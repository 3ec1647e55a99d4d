// An open descriptor of a file with an flock on it, as an open table holds (shared) or a
// program that writes the file (exclusive). Released when destroyed.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace quorvane::testing {

class HeldFile {
 public:
  HeldFile(const std::string& path, int operation) : fd_(::open(path.c_str(), O_RDONLY)) {
    if (fd_ < 0 || ::flock(fd_, operation | LOCK_NB) != 0) throw std::runtime_error("no lock");
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace quorvane::testing
