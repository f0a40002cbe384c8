#pragma once
// Counts the allocations of the whole process, to show that code meant for
// the audio thread allocates nothing. Linking kelvorin_counting_allocator
// replaces every global operator new and delete of the executable; only
// allocations made while an AllocationCounter is alive (and no NotCounted
// scope is) are counted, whichever thread makes them.
//
//   alloc_test::AllocationCounter counter;
//   RenderSomething();
//   EXPECT_EQ(counter.Count(), 0);

namespace alloc_test {

class AllocationCounter {
 public:
  // With kShowFirst the first allocation counted prints its call stack to
  // stderr, so that a failing test says where it came from.
  enum Report { kQuiet, kShowFirst };

  explicit AllocationCounter(Report report = kShowFirst);
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  // Allocations counted since this counter was made.
  long Count() const;

 private:
  long start_;
};

// Counts only the allocations of the thread that makes it, while it lives,
// so that one thread can be shown to allocate nothing while others allocate
// freely (the UI thread loading presets while the audio thread renders).
// Made, read and destroyed on that thread.
class ThreadAllocationCounter {
 public:
  explicit ThreadAllocationCounter(AllocationCounter::Report report = AllocationCounter::kShowFirst);
  ~ThreadAllocationCounter();
  ThreadAllocationCounter(const ThreadAllocationCounter&) = delete;
  ThreadAllocationCounter& operator=(const ThreadAllocationCounter&) = delete;

  long Count() const;

 private:
  long start_;
};

// Work inside this scope is not counted, e.g. a change made by the UI
// thread between audio blocks.
class NotCounted {
 public:
  NotCounted();
  ~NotCounted();
  NotCounted(const NotCounted&) = delete;
  NotCounted& operator=(const NotCounted&) = delete;
};

}  // namespace alloc_test
