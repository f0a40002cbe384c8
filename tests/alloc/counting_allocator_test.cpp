// The counter must see every form of allocation, or a test built on it
// would pass whatever the code under test does.
#include "alloc/counting_allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <new>
#include <thread>

namespace {

using alloc_test::AllocationCounter;

// Calls of the operator functions themselves, which the compiler may not
// leave out the way it may leave out an unused new-expression.
struct Form {
  const char* name;
  std::function<void()> allocateAndFree;
};

TEST(CountingAllocator, CountsEveryFormOfNew) {
  // The aligned forms ask for 40 bytes at alignment 64, so they also pass through the rounding in
  // AllocateAligned: (40 + 63) / 64 * 64 = 64.
  constexpr std::align_val_t k64{64};
  // Built before any counter exists, so whatever std::function allocates to hold the lambdas stays
  // out of the counts.
  const Form forms[] = {
      {"new", [] { ::operator delete(::operator new(8)); }},
      {"new sized delete", [] { ::operator delete(::operator new(8), 8); }},
      {"new[]", [] { ::operator delete[](::operator new[](8)); }},
      {"new[] sized delete", [] { ::operator delete[](::operator new[](8), 8); }},
      {"nothrow new", [] { ::operator delete(::operator new(8, std::nothrow), std::nothrow); }},
      {"nothrow new[]", [] { ::operator delete[](::operator new[](8, std::nothrow), std::nothrow); }},
      {"aligned new", [=] { ::operator delete(::operator new(40, k64), k64); }},
      {"aligned new sized delete", [=] { ::operator delete(::operator new(40, k64), 40, k64); }},
      {"aligned new[]", [=] { ::operator delete[](::operator new[](40, k64), k64); }},
      {"aligned new[] sized delete", [=] { ::operator delete[](::operator new[](40, k64), 40, k64); }},
      {"aligned nothrow new", [=] { ::operator delete(::operator new(40, k64, std::nothrow), k64, std::nothrow); }},
      {"aligned nothrow new[]",
       [=] { ::operator delete[](::operator new[](40, k64, std::nothrow), k64, std::nothrow); }},
      {"zero bytes", [] { ::operator delete(::operator new(0)); }},
  };
  for (const Form& form : forms) {
    // A new counter for each form starts from the current total, so earlier forms add nothing.
    // Quiet, because the allocation is expected and needs no call stack.
    AllocationCounter counter(AllocationCounter::kQuiet);
    form.allocateAndFree();
    // Exactly one: 0 would mean an operator that is not replaced, 2 a form counted twice or a free
    // counted as well.
    EXPECT_EQ(counter.Count(), 1) << form.name;
  }
}

TEST(CountingAllocator, AlignedNewIsAligned) {
  // All sizes lie below the alignment, so each is rounded up to a single block of 128 bytes.
  for (std::size_t size : {1, 40, 64, 100}) {
    void* p = ::operator new(size, std::align_val_t{128});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 128, 0u) << size;
    ::operator delete(p, std::align_val_t{128});
  }
}

TEST(CountingAllocator, CountsOnlyInsideTheCounterOnAnyThread) {
  // The threads take turns through step: 1 lets the other thread allocate, 2 says it has finished.
  // Spinning on an atomic allocates nothing itself, so the waiting does not disturb the count.
  std::atomic<int> step{0};
  // Started before the counter is made, since creating a std::thread may allocate.
  std::thread other([&] {
    while (step.load() != 1) std::this_thread::yield();
    ::operator delete(::operator new(8));
    step.store(2);
  });
  ::operator delete(::operator new(8));  // before the counter
  {
    AllocationCounter counter(AllocationCounter::kQuiet);
    step.store(1);
    while (step.load() != 2) std::this_thread::yield();
    {
      // The pause holds for the whole process, so the other thread's allocation must be over
      // before it begins; the wait for step 2 ensures that.
      alloc_test::NotCounted uiWork;
      ::operator delete(::operator new(8));
    }
    ::operator delete(::operator new(8));
    EXPECT_EQ(counter.Count(), 2);  // the other thread's and the last
  }
  other.join();
}

TEST(CountingAllocator, ThreadCounterCountsOnlyItsOwnThread) {
  std::atomic<int> step{0};
  std::atomic<long> counted{-1};
  std::thread watched([&] {
    alloc_test::ThreadAllocationCounter counter(AllocationCounter::kQuiet);
    // Set only once the counter lives, so the main thread's allocation falls within its lifetime
    // and would raise the final count to 2 if it were wrongly included.
    step.store(1);
    while (step.load() != 2) std::this_thread::yield();
    counted.store(counter.Count());
    ::operator delete(::operator new(8));
    counted.store(counter.Count());
  });
  while (step.load() != 1) std::this_thread::yield();
  ::operator delete(::operator new(8));  // another thread's: not counted
  step.store(2);
  // After the join the last store is visible, so the value read is the final count.
  watched.join();
  EXPECT_EQ(counted.load(), 1);
}

}  // namespace
