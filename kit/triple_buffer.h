#pragma once
// Triple buffer: one writer hands whole records to one reader without a lock
// and without either side waiting. The writer fills its private slot and
// publishes it by swapping it into the shared word with the new-data bit (4);
// the reader swaps its own slot in when that bit is set. Every publication is
// stamped with a generation (1, 2, ...) so that the reader can tell what it
// holds. Slots are members: no allocation after construction.

#include <array>
#include <atomic>
#include <cstdint>

namespace kit {

template <typename T>
class TripleBuffer {
 public:
  static constexpr uint32_t kNewData = 4;

  TripleBuffer() = default;
  explicit TripleBuffer(const T& initial) { mSlots.fill(initial); }

  // Writer side: the slot to fill before Publish().
  T& WriteSlot() { return mSlots[mWriter]; }
  // Writer side: makes the written slot the newest one. Returns its
  // generation.
  uint64_t Publish() {
    const uint64_t gen = ++mPublished;
    mGenerations[mWriter] = gen;
    const uint32_t old = mShared.exchange(mWriter | kNewData, std::memory_order_acq_rel);
    mWriter = old & 3u;
    return gen;
  }
  // Writer side: copies value into the write slot and publishes it.
  uint64_t Publish(const T& value) {
    WriteSlot() = value;
    return Publish();
  }

  // Reader side: takes over the newest publication when there is one.
  // Returns true when the read slot changed.
  bool Update() {
    if ((mShared.load(std::memory_order_acquire) & kNewData) == 0) return false;
    const uint32_t old = mShared.exchange(mReader, std::memory_order_acq_rel);
    mReader = old & 3u;
    return true;
  }
  // Reader side: the record taken by the last Update() (the initial value
  // before the first).
  const T& Read() const { return mSlots[mReader]; }
  T& ReadMutable() { return mSlots[mReader]; }
  // Reader side: generation of Read(); 0 before the first publication.
  uint64_t ReadGeneration() const { return mGenerations[mReader]; }

  // Either side: whether a publication waits for the reader.
  bool HasNewData() const { return (mShared.load(std::memory_order_acquire) & kNewData) != 0; }

 private:
  std::array<T, 3> mSlots{};
  std::array<uint64_t, 3> mGenerations{};  // each owned by whichever side holds the slot
  alignas(64) std::atomic<uint32_t> mShared{1};
  uint32_t mWriter = 0;  // writer-owned
  alignas(64) uint32_t mReader = 2;  // reader-owned
  uint64_t mPublished = 0;  // writer-owned
};

}  // namespace kit
