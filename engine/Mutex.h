// A mutex the thread-safety analysis knows (ThreadAnnotations.h), its scoped holder, a condition
// variable to wait on it, and a role (a capability without a lock): std::mutex and
// std::condition_variable underneath, with no cost of their own, so that members can be declared
// GUARDED_BY a Mutex and functions REQUIRES one, and clang's -Wthread-safety checks every use.
//
// Guarantees: the same as std::mutex and std::condition_variable (Lock may throw
// std::system_error as std::mutex::lock does). A CondVar waits on the one Mutex it was made with.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/ThreadAnnotations.h"

namespace quorvane::engine {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// A capability with no lock behind it: the right to some members that their owner's own rule
// hands from thread to thread (a turn taken and given back under a mutex; a thread's start and
// its join). Taking and giving it back cost nothing and check nothing while the program runs;
// the compiler checks that the members GUARDED_BY it are used only where it is held.
class CAPABILITY("role") Role {
 public:
  void Take() ACQUIRE() {}
  void GiveBack() RELEASE() {}
};

// Holds the mutex from construction to destruction.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_->Lock(); }
  ~MutexLock() RELEASE() { mutex_->Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* const mutex_;
};

// Waits on a Mutex: every wait names the mutex its caller holds, so that the analysis checks
// that it is held; a CondVar is used with one mutex only.
class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  // Gives the mutex up while it waits to be woken (or wakes spuriously); holds it again on
  // return. Callers wait in a loop over their condition.
  void Wait(Mutex* mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex->mutex_, std::adopt_lock);
    wake_.wait(lock);
    lock.release();
  }
  // The same, waking by the deadline at the latest.
  void WaitUntil(Mutex* mutex, std::chrono::steady_clock::time_point deadline) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex->mutex_, std::adopt_lock);
    wake_.wait_until(lock, deadline);
    lock.release();
  }
  void Signal() { wake_.notify_one(); }
  void SignalAll() { wake_.notify_all(); }

 private:
  std::condition_variable wake_;
};

}  // namespace quorvane::engine
