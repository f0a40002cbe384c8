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

// A flood of controllers must not cost a note-off (a stuck note): the note
// takes the place of the oldest controller. Pedals and all-notes-off are kept
// like notes; every drop is counted.
TEST(MidiQueue, AFullQueueDropsControllersAndPressureBeforeNotes) {
  IMidiQueue q(4);
  EXPECT_TRUE(q.Add(IMidiMsg::ControlChange(0, 64, 0, 0)));  // sustain off
  EXPECT_TRUE(q.Add(IMidiMsg::ControlChange(0, 1, 10, 0)));
  EXPECT_TRUE(q.Add(IMidiMsg(1, 0xD0, 20, 0)));  // channel pressure
  EXPECT_TRUE(q.Add(IMidiMsg::ControlChange(0, 1, 30, 2)));
  EXPECT_FALSE(q.Add(IMidiMsg::ControlChange(0, 7, 1, 0)));  // a controller finds no room
  EXPECT_EQ(q.Dropped(), 1u);
  EXPECT_TRUE(q.Add(IMidiMsg::NoteOff(0, 60, 0, 1)));  // replaces the mod wheel at 0
  EXPECT_TRUE(q.Add(IMidiMsg::ControlChange(0, 123, 0, 3)));  // replaces the pressure
  EXPECT_TRUE(q.Add(IMidiMsg::NoteOn(0, 61, 90, 3)));  // replaces the mod wheel at 2
  EXPECT_EQ(q.Dropped(), 4u);
  EXPECT_FALSE(q.Add(IMidiMsg::NoteOn(0, 62, 90, 3)));  // nothing left to give way
  EXPECT_EQ(q.Dropped(), 5u);
  const auto out = Drain(q);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].mData1, 64);
  EXPECT_EQ(out[1].mStatus, 0x80);
  EXPECT_EQ(out[2].mData1, 123);
  EXPECT_EQ(out[3].mData1, 61);
}

// A flood of notes: a message that ends sound takes the place of the newest
// note-on; a note-on finds no room. No note-on outlives a dropped note-off.
TEST(MidiQueue, AFullQueueOfNotesDropsNoteOnsBeforeWhatEndsSound) {
  IMidiQueue q(4);
  EXPECT_TRUE(q.Add(IMidiMsg::NoteOn(0, 60, 90, 0)));
  EXPECT_TRUE(q.Add(IMidiMsg::NoteOn(0, 61, 90, 1)));
  EXPECT_TRUE(q.Add(IMidiMsg::NoteOff(0, 60, 0, 2)));
  EXPECT_TRUE(q.Add(IMidiMsg::NoteOn(0, 62, 90, 3)));
  EXPECT_FALSE(q.Add(IMidiMsg::NoteOn(0, 63, 90, 3)));
  EXPECT_TRUE(q.Add(IMidiMsg::NoteOff(0, 61, 0, 4)));        // replaces 62 on
  EXPECT_TRUE(q.Add(IMidiMsg(4, 0x90, 60, 0)));               // a velocity-0 note-on: replaces 61 on
  EXPECT_TRUE(q.Add(IMidiMsg::ControlChange(0, 64, 0, 5)));  // sustain off: replaces 60 on
  EXPECT_FALSE(q.Add(IMidiMsg::NoteOff(0, 62, 0, 6)));       // no note-on left to give way
  EXPECT_FALSE(q.Add(IMidiMsg(6, 0xE0, 0, 64)));              // pitch bend ends no sound
  EXPECT_EQ(q.Dropped(), 6u);
  const auto out = Drain(q);
  ASSERT_EQ(out.size(), 4u);
  for (const IMidiMsg& m : out) EXPECT_FALSE(m.StatusMsg() == IMidiMsg::kNoteOn && m.mData2 > 0) << int(m.mData1);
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

// The length of a message comes from its status byte, and only whole, valid
// messages are taken from raw bytes.
TEST(MidiMsg, LengthValidityAndRawBytes) {
  const struct { uint8_t status; int size; } sizes[] = {
      {0x00, 0}, {0x7F, 0}, {0x80, 3}, {0x9F, 3}, {0xA0, 3}, {0xB5, 3}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},
      {0xF0, 0}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF4, 0}, {0xF5, 0}, {0xF6, 1}, {0xF7, 0}, {0xF8, 1}, {0xFE, 1},
      {0xFF, 1}};
  for (const auto& c : sizes) EXPECT_EQ(IMidiMsg(0, c.status, 0, 0).Size(), c.size) << int(c.status);

  EXPECT_TRUE(IMidiMsg(0, 0xB0, 123, 0).IsValid());
  EXPECT_FALSE(IMidiMsg(0, 0xB0, 0xC8, 0).IsValid());  // data byte with the top bit
  EXPECT_FALSE(IMidiMsg(0, 0xB0, 0x01, 0x80).IsValid());
  EXPECT_FALSE(IMidiMsg(0, 0x40, 0x01, 0x02).IsValid());  // running status is not ours to resolve
  EXPECT_TRUE(IMidiMsg(0, 0xC0, 5, 0x90).IsValid());  // a byte beyond the message is not part of it
  EXPECT_FALSE(IMidiMsg(0, 0xF0, 0, 0).IsValid());

  const struct { std::vector<uint8_t> bytes; bool ok; } raw[] = {
      {{0x90, 60, 100}, true}, {{0xC0, 5}, true}, {{0xFE}, true}, {{0xB0, 0xFB, 0x00}, false},
      {{0x90, 60}, false}, {{0xC0, 5, 0}, false}, {{0x3C, 0x40}, false}, {{0xF7}, false}};
  for (const auto& r : raw) {
    IMidiMsg m(7, 0x11, 0x22, 0x33);
    EXPECT_EQ(IMidiMsg::FromBytes(r.bytes.data(), r.bytes.size(), 5, m), r.ok) << int(r.bytes[0]);
    if (r.ok) {
      EXPECT_EQ(m.Size(), static_cast<int>(r.bytes.size()));
      EXPECT_EQ(m.mOffset, 5);
      if (r.bytes.size() < 3) {
        EXPECT_EQ(m.mData2, 0);
      }
    } else {
      EXPECT_EQ(m.mStatus, 0x11);  // untouched
    }
  }
}

}  // namespace
