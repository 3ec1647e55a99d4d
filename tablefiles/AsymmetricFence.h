// A fence of two unequal sides, for a flag that one thread sets and reads very often and another
// thread looks at rarely: the frequent side (Light) costs no instruction where the system can
// put a barrier into the other threads on demand (Linux's membarrier, registered once per
// process), and the rare side (Heavy) pays for that with a system call. Where the system cannot,
// both sides are full fences (std::atomic_thread_fence(seq_cst)).
//
// Guarantees: as two full fences. A thread that stores X, calls Light and loads Y, and another
// that stores Y, calls Heavy and loads X: at least one of them sees the other's store (the
// record writer's hand-over of the group filling, RecordWriter.h, rests on that).
//
// Threads: make the fence before the threads that use it are started; Light and Heavy may then
// be called by any thread at any time.
#pragma once

#include <atomic>

namespace quorvane::tablefiles {

class AsymmetricFence {
 public:
  // Registers the process for the system's barrier, once; later fences reuse the registration.
  AsymmetricFence();

  void Light() const {
    if (expedited_) {
      std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
      std::atomic_thread_fence(std::memory_order_seq_cst);
    }
  }
  void Heavy() const;

 private:
  bool expedited_ = false;
};

}  // namespace quorvane::tablefiles
