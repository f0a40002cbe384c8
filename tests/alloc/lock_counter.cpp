/*
 * Defines the two pthread lock functions itself, so that calls to them arrive here, add to a
 * thread-local count while a ThreadLockCounter lives on that thread, and go on to the next
 * definition that dlsym finds.
 */
#include "alloc/lock_counter.h"

#include <dlfcn.h>
#include <pthread.h>

namespace {

thread_local int tWatching = 0;
thread_local long tLocks = 0;

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  static const auto real = Next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  if (tWatching > 0) ++tLocks;
  return real(mutex);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  static const auto real = Next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
  // Counted before the outcome is known, so an attempt on a busy mutex counts too.
  if (tWatching > 0) ++tLocks;
  return real(mutex);
}

namespace alloc_test {

ThreadLockCounter::ThreadLockCounter() : start_(tLocks) { ++tWatching; }
ThreadLockCounter::~ThreadLockCounter() { --tWatching; }
long ThreadLockCounter::Count() const { return tLocks - start_; }

}  // namespace alloc_test
