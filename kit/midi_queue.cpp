#include "kit/midi_queue.h"

#include <algorithm>
#include <iterator>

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

namespace {

bool SoundingNoteOn(const IMidiMsg& msg) { return msg.StatusMsg() == IMidiMsg::kNoteOn && msg.mData2 > 0; }

// Note-offs, pedals and channel-mode messages end sound: losing one leaves
// a note hanging, losing a note-on only a note unplayed.
bool EndsSound(const IMidiMsg& msg) {
  const int status = msg.StatusMsg();
  return (status == IMidiMsg::kNoteOn && msg.mData2 == 0) || status == IMidiMsg::kNoteOff ||
         status == IMidiMsg::kControlChange;
}

}  // namespace

bool IMidiQueue::Add(const IMidiMsg& msg) {
  if (mEnd == Capacity()) {
    Compact();
    if (mEnd == Capacity()) {
      CountDrop();
      if (Expendable(msg)) return false;
      const auto first = mBuf.begin() + mFront, last = mBuf.begin() + mEnd;
      auto victim = std::find_if(first, last, [](const IMidiMsg& m) { return Expendable(m); });
      // Then the newest note-on: the note is not played, and its note-off,
      // should it come, finds nothing to stop.
      if (victim == last && EndsSound(msg)) {
        const auto back = std::find_if(std::make_reverse_iterator(last), std::make_reverse_iterator(first), SoundingNoteOn);
        if (back.base() != first) victim = std::prev(back.base());
      }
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
