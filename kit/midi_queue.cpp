#include "kit/midi_queue.h"

#include <algorithm>

namespace kit {

IMidiQueue::IMidiQueue(int capacity) { Resize(capacity); }

void IMidiQueue::Resize(int capacity) {
  Compact();
  capacity = std::max(capacity, 1);
  mEnd = std::min(mEnd, capacity);
  mBuf.resize(static_cast<size_t>(capacity));
}

void IMidiQueue::Compact() {
  if (mFront == 0) return;
  std::copy(mBuf.begin() + mFront, mBuf.begin() + mEnd, mBuf.begin());
  mEnd -= mFront;
  mFront = 0;
}

bool IMidiQueue::Expendable(const IMidiMsg& msg) {
  switch (msg.StatusMsg()) {
    case IMidiMsg::kPolyAftertouch:
    case IMidiMsg::kChannelAftertouch:
      return true;
    case IMidiMsg::kControlChange:
      // Losing a pedal release or an all-notes-off would leave notes hanging.
      return msg.mData1 < 64 || (msg.mData1 > 69 && msg.mData1 < 120);
    default:
      return false;
  }
}

bool IMidiQueue::Add(const IMidiMsg& msg) {
  if (mEnd == Capacity()) {
    Compact();
    if (mEnd == Capacity()) {
      CountDrop();
      if (Expendable(msg)) return false;
      const auto first = mBuf.begin() + mFront, last = mBuf.begin() + mEnd;
      const auto victim = std::find_if(first, last, [](const IMidiMsg& m) { return Expendable(m); });
      if (victim == last) return false;
      std::copy(victim + 1, last, victim);
      --mEnd;
    }
  }
  // Walk back over the messages that are later than this one; equal offsets
  // keep their order of arrival.
  int pos = mEnd;
  while (pos > mFront && mBuf[static_cast<size_t>(pos - 1)].mOffset > msg.mOffset) {
    mBuf[static_cast<size_t>(pos)] = mBuf[static_cast<size_t>(pos - 1)];
    --pos;
  }
  mBuf[static_cast<size_t>(pos)] = msg;
  ++mEnd;
  return true;
}

void IMidiQueue::Flush(int nFrames) {
  Compact();
  for (int i = 0; i < mEnd; ++i) {
    IMidiMsg& m = mBuf[static_cast<size_t>(i)];
    m.mOffset = std::max(0, m.mOffset - nFrames);
  }
}

}  // namespace kit
