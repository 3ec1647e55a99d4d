/*
 * Hands out read-write descriptors to files that have no name, so the system frees their space
 * once the last descriptor closes, and writes to them by position, leaving the descriptor's own
 * offset alone.
 */
#include "tablefiles/ScratchFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "tablefiles/KeySorterParts.h"

namespace quorvane::tablefiles {

engine::Status OpenScratchFile(const std::string& directory, const std::string& prefix,
                               const std::string& what, int* fd) {
  *fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Any failure here, whatever its cause, leads to the named file, so an error returned below is
  // the second attempt's.
  if (*fd >= 0) return engine::Status::Ok();
  // File systems without unnamed files: a named one, removed at once.
  std::string name = directory + "/" + prefix + "XXXXXX";
  *fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (*fd < 0) {
    return engine::Status::Error(engine::StatusCode::kIoError,
                                 key_sorter::SystemText((what + " " + directory).c_str(), errno));
  }
  ::unlink(name.c_str());
  return engine::Status::Ok();
}

bool WriteAllAt(int fd, const char* data, size_t size, int64_t offset) {
  while (size > 0) {
    // May take fewer bytes than asked: 4 of 10 at offset 100 leave 6 for offset 104.
    const ssize_t written = ::pwrite(fd, data, size, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
    offset += written;
  }
  return true;
}

}  // namespace quorvane::tablefiles
