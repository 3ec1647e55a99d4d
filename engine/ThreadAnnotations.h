// The attributes of clang's thread-safety analysis (-Wthread-safety), as macros that say which
// mutex guards a member and which a function needs held, so that the compiler checks the lock
// rules that comments would only state. Under another compiler they expand to nothing.
//
//   GUARDED_BY(mu)      a member that is read or written only with mu held
//   PT_GUARDED_BY(mu)   the same for what a pointer member points to
//   REQUIRES(mu)        a function that its caller calls with mu held (it may release it for a
//                       while, and holds it again on return)
//   EXCLUDES(mu)        a function that takes mu itself, so its caller must not hold it
//   ACQUIRE(mu) / RELEASE(mu)  a function that takes or gives up mu
//   CAPABILITY(name), SCOPED_CAPABILITY  a lock type, a holder that locks for its lifetime
//   NO_THREAD_SAFETY_ANALYSIS  a function that the analysis cannot follow; the comment beside
//                       each use says why it is safe
#pragma once

#if defined(__clang__)
#define QUORVANE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QUORVANE_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) QUORVANE_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY QUORVANE_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) QUORVANE_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) QUORVANE_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) QUORVANE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) QUORVANE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) QUORVANE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) QUORVANE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) QUORVANE_THREAD_ANNOTATION(assert_capability(x))
#define NO_THREAD_SAFETY_ANALYSIS QUORVANE_THREAD_ANNOTATION(no_thread_safety_analysis)
