#include "tablefiles/AsymmetricFence.h"

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace quorvane::tablefiles {

namespace {

#if defined(__linux__) && defined(SYS_membarrier)
long Membarrier(int command) { return ::syscall(SYS_membarrier, command, 0, 0); }

// The registration holds for the whole process, so it is asked for once; a kernel without the
// expedited barrier (older than 4.14, or a sandbox that refuses the call) says so here.
bool Registered() {
  static const bool registered = [] {
    const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
    if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
    return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
  }();
  return registered;
}
#else
bool Registered() { return false; }
#endif

// Asked for before main, while the process has one thread: registering a process that already
// runs several threads makes the kernel wait for a grace period of its own (about 20 ms here).
[[maybe_unused]] const bool kRegisteredAtStart = Registered();

}  // namespace

AsymmetricFence::AsymmetricFence() : expedited_(Registered()) {}

void AsymmetricFence::Heavy() const {
#if defined(__linux__) && defined(SYS_membarrier)
  // Every thread of the process that runs now passes a full barrier before this returns; one
  // that does not run passed one when it was switched out. The registration holds for the
  // process and its forked children (it ends with an exec, which makes a new process image and
  // new fences), so the call does not fail; should it, the system-wide barrier (slower, a grace
  // period) gives the same guarantee.
  if (expedited_ && (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0 ||
                     Membarrier(MEMBARRIER_CMD_GLOBAL) == 0)) {
    return;
  }
#endif
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

}  // namespace quorvane::tablefiles
