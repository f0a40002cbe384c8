// Replaces all the global allocation and deallocation functions. The test
// calls AllocationCounter, defined here, so the linker always takes this
// object out of the library along with the operators.
#include "alloc/counting_allocator.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> g_counters{0};
std::atomic<int> g_paused{0};
std::atomic<long> g_counted{0};
std::atomic<bool> g_show_next{false};

// The calling thread's own count, while a ThreadAllocationCounter watches it.
// Plain thread-local integers: reading them allocates nothing.
thread_local int t_watched = 0;
thread_local long t_counted = 0;
thread_local bool t_show = false;

void ShowStack() {
  // backtrace() and backtrace_symbols_fd() do not call operator new.
  void* frames[32];
  static const char kHeader[] = "Unexpected allocation:\n";
  (void)!write(STDERR_FILENO, kHeader, sizeof kHeader - 1);
  backtrace_symbols_fd(frames, backtrace(frames, 32), STDERR_FILENO);
}

void Count() {
  if (t_watched != 0) {
    ++t_counted;
    if (t_show) {
      t_show = false;
      ShowStack();
    }
  }
  if (g_counters.load(std::memory_order_relaxed) == 0 || g_paused.load(std::memory_order_relaxed) != 0) return;
  g_counted.fetch_add(1, std::memory_order_relaxed);
  if (g_show_next.exchange(false, std::memory_order_relaxed)) ShowStack();
}

// Out of line: inlined into a caller, the malloc and free inside would look
// to the compiler like a mismatch with the operators it knows.
[[gnu::noinline]] void* Allocate(std::size_t size) noexcept {
  Count();
  return std::malloc(size == 0 ? 1 : size);
}

[[gnu::noinline]] void* AllocateAligned(std::size_t size, std::align_val_t align) noexcept {
  Count();
  const auto a = static_cast<std::size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment.
  return std::aligned_alloc(a, size == 0 ? a : (size + a - 1) / a * a);
}

[[gnu::noinline]] void Free(void* p) noexcept { std::free(p); }

void* AllocateOrThrow(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}

void* AllocateAlignedOrThrow(std::size_t size, std::align_val_t align) {
  if (void* p = AllocateAligned(size, align)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace alloc_test {

AllocationCounter::AllocationCounter(Report report) : start_(g_counted.load()) {
  g_show_next.store(report == kShowFirst);
  g_counters.fetch_add(1);
}

AllocationCounter::~AllocationCounter() {
  if (g_counters.fetch_sub(1) == 1) g_show_next.store(false);
}

long AllocationCounter::Count() const { return g_counted.load() - start_; }

ThreadAllocationCounter::ThreadAllocationCounter(AllocationCounter::Report report) : start_(t_counted) {
  ++t_watched;
  t_show = report == AllocationCounter::kShowFirst;
}
ThreadAllocationCounter::~ThreadAllocationCounter() {
  if (--t_watched == 0) t_show = false;
}
long ThreadAllocationCounter::Count() const { return t_counted - start_; }

NotCounted::NotCounted() { g_paused.fetch_add(1); }
NotCounted::~NotCounted() { g_paused.fetch_sub(1); }

}  // namespace alloc_test

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAlignedOrThrow(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAlignedOrThrow(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}

void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
