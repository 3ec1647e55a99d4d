// A small tmpfs filesystem mounted on a fresh directory for one test, where the machine allows
// it (root, or a system that lets the test mount): a disk that really fills up, or one that can
// be made read-only. Unmounted (lazily, so that nothing still open blocks it) when it goes.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/TempDir.h"

namespace quorvane::testing {

class ScratchMount {
 public:
  explicit ScratchMount(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;
  ~ScratchMount() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }

  bool mounted() const { return mounted_; }
  // Why the mount was refused.
  const std::string& why() const { return why_; }
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

  // Gives the filesystem a new size.
  bool Resize(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0) {
      return true;
    }
    why_ = std::strerror(errno);
    return false;
  }

  // Makes the whole filesystem read-only (true) or writable again.
  bool SetReadOnly(bool readOnly) {
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", flags, nullptr) == 0) return true;
    why_ = std::strerror(errno);
    return false;
  }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace quorvane::testing
