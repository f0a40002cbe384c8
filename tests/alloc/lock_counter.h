#pragma once
// Counts the pthread mutex locks that the calling thread takes, to show that
// code meant for the audio thread takes no lock. Linking
// kelvorin_lock_counter stands in for pthread_mutex_lock and
// pthread_mutex_trylock in the whole executable (each call is passed on);
// only the calls of a thread while its ThreadLockCounter lives are counted.
//
//   alloc_test::ThreadLockCounter locks;
//   RenderSomething();
//   EXPECT_EQ(locks.Count(), 0);

namespace alloc_test {

// Made, read and destroyed on the thread it watches.
class ThreadLockCounter {
 public:
  ThreadLockCounter();
  ~ThreadLockCounter();
  ThreadLockCounter(const ThreadLockCounter&) = delete;
  ThreadLockCounter& operator=(const ThreadLockCounter&) = delete;

  long Count() const;

 private:
  long start_;
};

}  // namespace alloc_test
