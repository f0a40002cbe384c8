#include "kit/midi_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kit::IMidiMsg;
using kit::IMidiQueue;

std::vector<IMidiMsg> Drain(IMidiQueue& q) {
  std::vector<IMidiMsg> out;
  while (!q.Empty()) {
    out.push_back(q.Peek());
    q.Remove();
  }
  return out;
}

TEST(MidiQueue, KeepsOffsetOrderAndArrivalOrderWithinAnOffset) {
  IMidiQueue q(16);
  q.Add(IMidiMsg::NoteOn(0, 60, 100, 32));
  q.Add(IMidiMsg::NoteOn(0, 61, 100, 5));
  q.Add(IMidiMsg::NoteOff(0, 61, 0, 32));  // same offset as the first: after it
  q.Add(IMidiMsg::NoteOn(0, 62, 100, 0));
  q.Add(IMidiMsg::ControlChange(0, 64, 127, 5));

  const auto out = Drain(q);
  ASSERT_EQ(out.size(), 5u);
  const int offsets[] = {0, 5, 5, 32, 32};
  const int data1[] = {62, 61, 64, 60, 61};
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].mOffset, offsets[i]) << i;
    EXPECT_EQ(out[i].mData1, data1[i]) << i;
  }
  EXPECT_EQ(out[3].StatusMsg(), IMidiMsg::kNoteOn);
  EXPECT_EQ(out[4].StatusMsg(), IMidiMsg::kNoteOff);
}

TEST(MidiQueue, FlushDropsConsumedAndMovesTheRestIntoTheNextBlock) {
  IMidiQueue q(16);
  q.Add(IMidiMsg::NoteOn(0, 60, 100, 10));
  q.Add(IMidiMsg::NoteOn(0, 61, 100, 70));
  q.Add(IMidiMsg::NoteOn(0, 62, 100, 200));
  q.Remove();  // the one at 10 was rendered
  q.Flush(64);
  ASSERT_EQ(q.ToDo(), 2);
  EXPECT_EQ(q.Peek().mOffset, 6);
  EXPECT_EQ(q.Peek().mData1, 61);
  q.Flush(64);  // nothing consumed: offsets go down, never below 0
  EXPECT_EQ(q.Peek().mOffset, 0);
  q.Remove();
  EXPECT_EQ(q.Peek().mOffset, 200 - 128);
  // A message added after a flush still sorts against the carried ones.
  q.Add(IMidiMsg::NoteOn(0, 63, 100, 3));
  EXPECT_EQ(q.Peek().mData1, 63);
}

TEST(MidiQueue, FullQueueDropsTheNewMessageWithoutGrowing) {
  IMidiQueue q(4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(q.Add(IMidiMsg::NoteOn(0, 60 + i, 1, i)));
  EXPECT_FALSE(q.Add(IMidiMsg::NoteOn(0, 99, 1, 0)));
  EXPECT_EQ(q.Dropped(), 1u);
  EXPECT_EQ(q.Capacity(), 4);
  // Consumed entries make room again (the storage is compacted, not grown).
  q.Remove();
  q.Remove();
  EXPECT_TRUE(q.Add(IMidiMsg::NoteOn(0, 70, 1, 1)));
  EXPECT_EQ(q.Capacity(), 4);
  const auto out = Drain(q);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].mData1, 70);
  EXPECT_EQ(out[1].mData1, 62);
}

TEST(MidiQueue, ResizeKeepsPendingMessagesAndClearEmpties) {
  IMidiQueue q(2);
  q.Add(IMidiMsg::NoteOn(0, 60, 1, 1));
  q.Add(IMidiMsg::NoteOn(0, 61, 1, 2));
  q.Resize(8);
  EXPECT_EQ(q.ToDo(), 2);
  EXPECT_EQ(q.Peek().mData1, 60);
  q.Clear();
  EXPECT_TRUE(q.Empty());
}

TEST(MidiMsg, DecodesChannelMessages) {
  const IMidiMsg bend(0, 0xE3, 127, 127);
  EXPECT_EQ(bend.StatusMsg(), IMidiMsg::kPitchWheel);
  EXPECT_EQ(bend.Channel(), 3);
  EXPECT_DOUBLE_EQ(bend.PitchWheel(), 8191.0 / 8192.0);
  EXPECT_EQ(IMidiMsg(0, 0xF8, 0, 0).StatusMsg(), IMidiMsg::kNone);
  EXPECT_EQ(IMidiMsg(0, 0xC0, 5, 0).StatusMsg(), IMidiMsg::kProgramChange);
}

}  // namespace
