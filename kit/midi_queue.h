#pragma once
// Sample-accurate MIDI queue of the audio thread: messages are kept in order
// of their offset (messages of one offset in order of arrival), taken from the
// front as rendering reaches them, and Flush() moves the rest into the next
// block. The storage is allocated when the queue is made (or by Resize() on a
// non-audio thread) and never grows on the audio thread. A full queue makes
// room for a note by dropping its oldest controller or pressure message (a
// later value of the same kind replaces it anyway), then for a message that
// ends sound (a note-off, a pedal, a channel-mode message) by dropping its
// newest note-on; what cannot be placed is dropped. Every drop is counted.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/midi.h"

namespace kit {

class IMidiQueue {
 public:
  static constexpr int kDefaultCapacity = 4096;

  explicit IMidiQueue(int capacity = kDefaultCapacity);

  // Not on the audio thread: replaces the storage (pending messages are kept
  // up to the new capacity).
  void Resize(int capacity);

  // Inserts in offset order. When full, a message that may be dropped is
  // refused (false); any other takes the place of the oldest one that may.
  // Returns false when msg itself was dropped.
  bool Add(const IMidiMsg& msg);
  // Controller (but pedals 64 to 69 and channel-mode messages 120 to 127)
  // and pressure messages: what a full queue drops first.
  static bool Expendable(const IMidiMsg& msg);

  bool Empty() const { return mFront == mEnd; }
  int ToDo() const { return mEnd - mFront; }
  int Capacity() const { return static_cast<int>(mBuf.size()); }
  const IMidiMsg& Peek() const { return mBuf[static_cast<std::size_t>(mFront)]; }
  void Remove() {
    if (mFront < mEnd) ++mFront;
  }
  // Forgets the consumed messages and subtracts nFrames from the offsets of
  // the rest (never below 0).
  void Flush(int nFrames);
  void Clear() { mFront = mEnd = 0; }

  // Messages dropped because the queue was full, since construction. Any
  // thread may read it.
  uint64_t Dropped() const { return mDropped.load(std::memory_order_relaxed); }

 private:
  void Compact();
  void CountDrop() { mDropped.store(mDropped.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

  std::vector<IMidiMsg> mBuf;
  int mFront = 0;
  int mEnd = 0;
  std::atomic<uint64_t> mDropped{0};  // written by the owning thread only
};

}  // namespace kit
