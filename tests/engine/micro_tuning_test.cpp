/*
 * Checks note tuning in steps of 1/64 semitone: the presets, the octave and full tables with their
 * byte forms, and the pitch a part plays. A table entry is note * 64 plus a fraction of 0..63, and
 * a table is absent until an accepted entry, a Reset or a load fills it. TunedPartPitch takes a
 * pitch from the selected table or preset, then moves it by octaves until pitch plus shift lies
 * from 13 to below 109.
 */
#include "engine/micro_tuning.h"

#include <cstring>

#include <gtest/gtest.h>

namespace vzor {
namespace {

constexpr double kStep = 1.0 / 64.0;

TEST(MicroTunePresetPitch, GoldenPitches) {
  // Selections 11 and 12 shrink distances around a fixed pitch: 60 lies 12 below 72 and becomes 72
  // - 12 / 2 = 66, or 4 below 64 and becomes 64 - 4 / 4 = 63.
  struct Case { int selection; double pitch; int key; double expected; };
  const Case cases[] = {
      {3, 64, 0, 64 + kStep},      // pure major in C, E
      {3, 69, 0, 69},              // A keeps its pitch
      {3, 62, 2, 62 - kStep},      // pure major in D, the tonic
      {7, 60, 0, 60.125},          // Werckmeister counts from C whatever the key
      {7, 60, 5, 60.125},
      {7, 60, 11, 60.125},
      {10, 60, 0, 60.5},
      {11, 72, 0, 72}, {11, 60, 0, 66},
      {12, 64, 0, 64}, {12, 60, 0, 63},
      {2, 61, 3, 61}, {13, 61, 3, 61}, {-1, 61, 3, 61},  // equal and unknown selections
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(MicroTunePresetPitch(c.selection, c.pitch, c.key), c.expected)
        << c.selection << " " << c.pitch << " " << c.key;
  }
}

TEST(MicroTunePresetPitch, NoteAKeepsItsPitchUnderEveryRowAndKey) {
  for (int selection = 3; selection <= 9; ++selection) {
    for (int key = 0; key < 12; ++key) {
      for (int a : {21, 57, 69, 105}) EXPECT_DOUBLE_EQ(MicroTunePresetPitch(selection, a, key), a) << selection << key;
    }
  }
}

TEST(MicroTuneTables, EntriesAndPresence) {
  MicroTuneTables t;
  EXPECT_FALSE(t.IsPresent(0));
  EXPECT_FALSE(t.IsPresent(1));
  EXPECT_FALSE(t.IsPresent(2));
  // 831 and 6976 lie just outside the accepted range, 13 * 64 = 832 to 108 * 64 + 63 = 6975. A
  // refused entry must not make the table present.
  EXPECT_FALSE(t.SetEntry(1, 5, 831));
  EXPECT_FALSE(t.IsPresent(1));
  EXPECT_FALSE(t.SetEntry(1, 5, 6976));
  EXPECT_FALSE(t.SetEntry(1, 128, 832));
  EXPECT_FALSE(t.SetEntry(0, -1, 832));
  EXPECT_FALSE(t.SetEntry(2, 0, 832));
  // The first accepted entry also fills the others with defaults, so entry 60 reads 3840 though
  // only entry 5 was set.
  ASSERT_TRUE(t.SetEntry(1, 5, 832));
  EXPECT_TRUE(t.IsPresent(1));
  EXPECT_EQ(t.GetEntry(1, 5), 832);
  EXPECT_EQ(t.GetEntry(1, 0), 832);      // notes 0..12 sit on note 13
  EXPECT_EQ(t.GetEntry(1, 60), 60 * 64);
  EXPECT_EQ(t.GetEntry(1, 127), 6912);   // notes 109..127 on note 108
  EXPECT_EQ(t.GetEntry(1, 128), -1);
  EXPECT_EQ(t.GetEntry(0, 0), -1);       // octave still absent
  t.Reset(0);
  EXPECT_EQ(t.GetEntry(0, 0), 3840);
  EXPECT_EQ(t.GetEntry(0, 11), 4544);
  EXPECT_EQ(t.GetEntry(0, 12), -1);
  EXPECT_EQ(t.GetEntry(2, 0), -1);
  EXPECT_EQ(MicroTuneTableSize(0), 12);
  EXPECT_EQ(MicroTuneTableSize(1), 128);
  EXPECT_EQ(MicroTuneTableSize(2), 0);
  EXPECT_EQ(MicroTuneKindOfCommand(24), 0);
  EXPECT_EQ(MicroTuneKindOfCommand(25), 1);
  EXPECT_EQ(MicroTuneKindOfCommand(26), -1);
}

TEST(MicroTuneTables, ByteFormsRoundTripAndRefuseBadPairs) {
  MicroTuneTables t;
  uint8_t octave[24];
  EXPECT_FALSE(t.EncodeOctave(octave, 24));  // absent
  t.Reset(0);
  t.Reset(1);
  ASSERT_TRUE(t.SetEntry(0, 3, 4000));
  ASSERT_TRUE(t.SetEntry(1, 127, 6975));
  EXPECT_FALSE(t.EncodeOctave(octave, 23));
  ASSERT_TRUE(t.EncodeOctave(octave, 24));
  // Each entry takes two bytes, note then fraction, so entry 3 starts at byte 6: 4000 = 62 * 64 +
  // 32 is stored as 62, 32.
  EXPECT_EQ(octave[6], 4000 >> 6);
  EXPECT_EQ(octave[7], 4000 & 63);
  uint8_t full[256];
  EXPECT_FALSE(EncodeFullMicroTune(t.full, full, 255));
  ASSERT_TRUE(EncodeFullMicroTune(t.full, full, 256));

  MicroTuneTables back;
  ASSERT_TRUE(back.LoadOctave(octave, 24));
  ASSERT_TRUE(back.LoadFull(full, 256));
  EXPECT_EQ(std::memcmp(back.octave, t.octave, sizeof t.octave), 0);
  EXPECT_EQ(std::memcmp(back.full, t.full, sizeof t.full), 0);
  EXPECT_TRUE(back.IsPresent(0) && back.IsPresent(1));

  // The first three break one pair each: note above 108, fraction above 63, note below 13. The
  // last two hold a valid pair, so only the size is wrong.
  struct Bad { size_t at; uint8_t note, fine; size_t size; };
  const Bad bads[] = {{127, 109, 0, 256}, {0, 13, 64, 256}, {40, 12, 0, 256}, {0, 60, 0, 255}, {0, 60, 0, 257}};
  for (const Bad& b : bads) {
    uint8_t bytes[257];
    std::memcpy(bytes, full, 256);
    bytes[256] = 0;
    bytes[2 * b.at] = b.note;
    bytes[2 * b.at + 1] = b.fine;
    int16_t out[128];
    // With the bad pair at entry 127, a decoder that stored entries while reading would already
    // have changed the 127 before it; this fill value makes that visible.
    for (int16_t& e : out) e = 0x5A5A;
    EXPECT_FALSE(DecodeFullMicroTune(bytes, b.size, out)) << b.at;
    for (int16_t e : out) ASSERT_EQ(e, 0x5A5A);
    MicroTuneTables untouched;
    EXPECT_FALSE(untouched.LoadFull(bytes, b.size));
    EXPECT_FALSE(untouched.IsPresent(1));
  }
  octave[22] = 109;
  MicroTuneTables keep = t;
  EXPECT_FALSE(keep.LoadOctave(octave, 24));
  EXPECT_EQ(std::memcmp(keep.octave, t.octave, sizeof t.octave), 0);
}

TEST(TunedPartPitch, DefaultTablesPlayEveryNoteAtItsOwnPitch) {
  MicroTuneTables t;
  t.Reset(0);
  t.Reset(1);
  for (int selection : {0, 2}) {
    for (int note = 13; note <= 108; ++note) {
      EXPECT_DOUBLE_EQ(TunedPartPitch(t, selection, 0, true, 24, 24, note), note) << selection;
    }
  }
  // Switch off: whatever the tables say, the note itself.
  t.SetEntry(0, 0, 1000);
  EXPECT_DOUBLE_EQ(TunedPartPitch(t, 0, 0, false, 24, 24, 60), 60);
  // Note 72 uses entry 0 one octave above 60: 15.625 + 12 = 27.625.
  EXPECT_DOUBLE_EQ(TunedPartPitch(t, 0, 0, true, 24, 24, 72), 1000 / 64.0 + 12);
}

TEST(TunedPartPitch, FoldsIntoTheChipsNotes) {
  MicroTuneTables t;
  t.Reset(0);
  t.Reset(1);
  // +48: note 70 would reach 118, one octave down stays below 109.
  EXPECT_DOUBLE_EQ(TunedPartPitch(t, 2, 0, false, 48, 48, 70), 58);
  EXPECT_DOUBLE_EQ(TunedPartPitch(t, 2, 0, false, 24, 24, 0), 24);  // two octaves up
  for (int selection : {0, 1, 2, 3, 11, 12}) {
    for (int shift = -48; shift <= 48; ++shift) {
      // The two arguments add up to 48 + shift, odd shifts included, and each stays in 0..48:
      // shift 47 gives 47 and 48.
      const int transpose = 24 + shift / 2;
      const int noteShift = 24 + shift - shift / 2;
      for (int note = -5; note <= 132; ++note) {
        const double pitch = TunedPartPitch(t, selection, 0, true, transpose, noteShift, note);
        // The returned pitch leaves the shift out, so it is added here. The range spans 96, eight
        // whole octaves, so octave steps can always reach it.
        ASSERT_GE(shift + pitch, 13.0) << selection << " " << shift << " " << note;
        ASSERT_LT(shift + pitch, 109.0) << selection << " " << shift << " " << note;
      }
    }
  }
  // Absent tables read as zeros: still folded, never looping long.
  MicroTuneTables absent;
  // Two zeros mean a shift of -48. Pitch 0 must rise six octaves, since -48 + 60 = 12 is still
  // below 13 and -48 + 72 = 24 is not.
  EXPECT_GE(TunedPartPitch(absent, 1, 0, true, 0, 0, 127) - 48, 13.0);
}

}  // namespace
}  // namespace vzor
