// Micro-tuning heard: every degree of every preset tuning and the key it is
// built on, the same scales through a user octave table, at keys of every
// octave from C2 to C7, and a user full-keyboard table over the whole
// keyboard, within the table's step of 1/64 semitone.
#include <string>

#include "performance_engine_test.h"
#include "support/audio_analysis.h"

namespace vzor {
namespace {

using perftest::Cents;
using perftest::EngineWith;
using perftest::HzOf;
using perftest::kChipRate;
using perftest::StateWith;

// The preset offset rows 3 to 9 in 1/64 semitone by scale degree, as the
// unit's tables print them.
constexpr int kRows[7][12] = {
    {10, -9, 13, 20, 1, 9, -10, 11, -8, 0, 21, 3},   // 3 pure major
    {10, -9, -1, 20, 1, 9, -10, 11, -8, 0, 21, 3},   // 4 pure minor
    {7, -9, 2, 13, -2, 9, -7, 4, -11, 0, 11, -4},    // 5 mean tone
    {-4, 5, -1, -8, 1, -5, 4, -3, 6, 0, -6, 3},      // 6 Pythagorean
    {8, 1, 3, 4, 1, 6, 0, 5, 3, 0, 5, 3},            // 7 Werckmeister
    {7, 0, 2, 3, -2, 5, 0, 4, 2, 0, 4, -1},          // 8 Kirnberger
    {4, 0, 1, 3, -1, 5, -1, 3, 1, 0, 4, -3},         // 9 Vallotti & Young
};

// What a note should sound under a selection and key: rows 3 to 6 count
// their degrees from the key, rows 7 to 9 from C, and A keeps its pitch.
double Expected(int selection, int key, int note) {
  switch (selection) {
    case 10: return note + 0.5;
    case 11: return note * 0.5 + 36.0;
    case 12: return note * 0.25 + 48.0;
    default: break;
  }
  if (selection < 3) return note;
  const int c = selection <= 6 ? key : 0;
  const int* row = kRows[selection - 3];
  return note + (row[(note % 12 - c + 12) % 12] - row[(9 - c + 12) % 12]) / 64.0;
}

// Every scale degree, two in each octave C2..C7 (C and C# of C2 up to A# and
// B of C7), so that each degree of a table is heard from any key.
std::vector<int> Notes() {
  std::vector<int> notes;
  for (int degree = 0; degree < 12; ++degree) notes.push_back(36 + 12 * (degree / 2) + degree);
  return notes;
}

// The chip is given the pitch exactly, in its steps of 1/64 semitone, and
// plays it within about two cents (its own frequency table is no closer)
// from the middle of the keyboard up; below, its frequency steps are coarser.
template <class Pitch>
void ExpectPitches(const PerformanceState& s, const std::vector<int>& notes, Pitch expectedOf) {
  auto e = EngineWith(s);
  for (int note : notes) {
    SCOPED_TRACE("note " + std::to_string(note));
    ASSERT_EQ(e->NoteOn(0, note, 100), 1);
    const double expected = expectedOf(note);
    const KeyCode code = PitchToKeyCode(expected);
    EXPECT_EQ(e->bank.chips[0].shadow(0x28), code.code);
    EXPECT_EQ(e->bank.chips[0].shadow(0x30) >> 2, code.fraction);
    const std::vector<double> x = perftest::Play(*e, 1000, 16384).left;
    const double hz = test::ZeroCrossingFrequency(x, kChipRate).value_or(0.0);
    EXPECT_NEAR(Cents(hz, HzOf(expected)), 0.0, expected >= 60.0 ? 2.5 : 3.0);
    e->NoteOff(0, note);
  }
}

void ExpectTuning(const PerformanceState& s, int selection, int key) {
  SCOPED_TRACE("selection " + std::to_string(selection) + " key " + std::to_string(key));
  ExpectPitches(s, Notes(), [&](int note) { return Expected(selection, key, note); });
}

TEST(MicroTuningSound, PresetTuningsOnTheirKeys) {
  for (int selection = 2; selection <= 12; ++selection) {
    const bool keyed = selection >= 3 && selection <= 6;
    // Keys only move rows 3 to 6; the others must ignore them.
    for (int key : {0, 4, 11}) {
      auto s = StateWith({1});
      s->pced.parts[0].microTune = 1;
      s->pced.microTuneTable = static_cast<uint8_t>(selection);
      s->pced.microTuneKey = static_cast<uint8_t>(key);
      SCOPED_TRACE(std::string(keyed ? "keyed" : "unkeyed"));
      ExpectTuning(*s, selection, key);
    }
  }
}

// The scales written into a user octave table (as the editor fills one from
// a preset) play the same pitches; without micro tune a part plays equal.
TEST(MicroTuningSound, UserOctaveTableAndThePartsSwitch) {
  for (int selection = 3; selection <= 9; ++selection) {
    const int key = selection <= 6 ? 9 : 0;
    auto s = StateWith({1});
    s->pced.parts[0].microTune = 1;
    s->pced.microTuneTable = 0;
    s->tuning.Reset(kOctaveTable);
    for (int i = 0; i < 12; ++i) {
      ASSERT_TRUE(s->tuning.SetEntry(kOctaveTable, i,
                                     static_cast<int>(std::lround(Expected(selection, key, 60 + i) * 64.0))));
    }
    SCOPED_TRACE("octave table of selection " + std::to_string(selection));
    ExpectTuning(*s, selection, key);
  }
  auto s = StateWith({1});
  s->pced.microTuneTable = 10;
  ExpectTuning(*s, 2, 0);  // switch off: equal temperament
}

// A user full-keyboard table tunes each key by itself: keys of every octave,
// the lowest and the highest among them, each given a pitch of its own far
// from its note (and none a whole note), play their entries.
TEST(MicroTuningSound, UserFullKeyboardTable) {
  auto s = StateWith({1});
  s->pced.parts[0].microTune = 1;
  s->pced.microTuneTable = 1;
  const auto entry = [](int key) { return (36 + (key * 7) % 60) * 64 + 1 + (key * 13) % 62; };
  for (int key = 0; key < 128; ++key) ASSERT_TRUE(s->tuning.SetEntry(kFullTable, key, entry(key)));
  ExpectPitches(*s, {0, 13, 27, 40, 54, 61, 67, 81, 94, 108, 121, 127}, [&](int key) { return entry(key) / 64.0; });
}

}  // namespace
}  // namespace vzor
