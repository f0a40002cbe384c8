#pragma once
// Sample-accurate MIDI queue of the audio thread: messages are kept in order
// of their offset (messages of one offset in order of arrival), taken from the
// front as rendering reaches them, and Flush() moves the rest into the next
// block. The storage is allocated when the queue is made (or by Resize() on a
// non-audio thread) and never grows on the audio thread: a full queue drops
// the new message and counts it.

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

  // Inserts in offset order; returns false and counts a drop when full.
  bool Add(const IMidiMsg& msg);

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

  // Messages refused because the queue was full, since construction.
  uint64_t Dropped() const { return mDropped; }

 private:
  void Compact();

  std::vector<IMidiMsg> mBuf;
  int mFront = 0;
  int mEnd = 0;
  uint64_t mDropped = 0;
};

}  // namespace kit
