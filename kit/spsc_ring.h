#pragma once
// Fixed-size single-producer single-consumer ring. N slots, of which one is
// always kept empty, so N - 1 entries fit; a push into a full ring drops the
// new entry. The producer writes the slot before it publishes the new write
// index; the consumer reads the slot before it publishes the new read index.
// No allocation and no lock: safe on the audio thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace kit {

template <typename T, size_t N>
class SpscRing {
  static_assert(N >= 2, "a ring needs at least two slots");
  static_assert(std::atomic<uint64_t>::is_always_lock_free, "ring indices must be lock-free");

 public:
  static constexpr size_t kSlots = N;
  static constexpr size_t kUsable = N - 1;

  // Producer side. Returns false (entry dropped) when the ring is full.
  bool Push(const T& value) {
    return PushWith([&](T& slot) { slot = value; });
  }
  // Producer side: fills the slot in place (fill(T&)), for large entries.
  template <typename Fill>
  bool PushWith(Fill&& fill) {
    const uint64_t w = mWrite.load(std::memory_order_relaxed);
    const uint64_t next = (w + 1) % N;
    if (next == mRead.load(std::memory_order_acquire)) return false;
    fill(mSlots[w]);
    mWrite.store(next, std::memory_order_release);
    return true;
  }

  // Consumer side. Returns false when empty.
  bool Pop(T& out) {
    return PopWith([&](const T& slot) { out = slot; });
  }
  // Consumer side: reads the front slot in place (read(const T&)).
  template <typename Read>
  bool PopWith(Read&& read) {
    const uint64_t r = mRead.load(std::memory_order_relaxed);
    if (r == mWrite.load(std::memory_order_acquire)) return false;
    read(static_cast<const T&>(mSlots[r]));
    mRead.store((r + 1) % N, std::memory_order_release);
    return true;
  }

  // Consumer side: the front entry without taking it (PopWith takes it);
  // null when empty. Lets a consumer merge two rings in order.
  const T* Front() const {
    const uint64_t r = mRead.load(std::memory_order_relaxed);
    if (r == mWrite.load(std::memory_order_acquire)) return nullptr;
    return &mSlots[r];
  }

  // Approximate when the other side is busy; exact from either side's own view
  // of what it has done.
  bool Empty() const {
    return mRead.load(std::memory_order_acquire) == mWrite.load(std::memory_order_acquire);
  }
  size_t Size() const {
    const uint64_t w = mWrite.load(std::memory_order_acquire);
    const uint64_t r = mRead.load(std::memory_order_acquire);
    return static_cast<size_t>((w + N - r) % N);
  }

  // Only while neither side runs.
  void Reset() {
    mWrite.store(0, std::memory_order_relaxed);
    mRead.store(0, std::memory_order_relaxed);
  }

 private:
  alignas(64) std::atomic<uint64_t> mWrite{0};
  alignas(64) std::atomic<uint64_t> mRead{0};
  alignas(64) std::array<T, N> mSlots{};
};

}  // namespace kit
