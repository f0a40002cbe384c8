// The Performance's delay effect as the chip plays it: when each repeat
// starts, the note it plays (low and high notes folding by octaves), how
// much fainter each one is, and where the repeats end.
#include <algorithm>
#include <string>
#include <vector>

#include "performance_engine_test.h"

namespace vzor {
namespace {

using perftest::EngineWith;
using perftest::StateWith;

struct Repeat {
  uint64_t at;  // chip-rate sample of its key-on
  int note;     // what the chip plays
  int h;        // delay attenuation
  int velocity;
};

struct DelayCase {
  const char* name;
  std::initializer_list<int> maxNotes;
  int note, velocity, time, shift, feedback, level;
  std::vector<Repeat> repeats;
};

// Expected from the effect's tables: repeat k starts (T + 1) k + T delay
// units (584 samples, 1460 / 3 with fewer voices) after the key, plays the
// note moved k + 1 times by the shift, folded into 13..108 (below 13 to
// 24 - (12 - n) mod 12, above 108 to 97 + (n - 109) mod 12), and is
// k x the feedback step plus the level and velocity term fainter, until that
// exceeds 119.
const DelayCase kCases[] = {
    {"time 0, feedback 0: one repeat at once", {8}, 60, 127, 0, 24, 0, 99, {{1, 60, 1, 127}}},
    {"level 0 attenuates past the end at once", {8}, 60, 127, 0, 24, 0, 0, {}},
    {"falling fifths fold up below note 13",
     {8},
     30,
     100,
     2,
     19,
     7,
     99,
     {{1168, 25, 16, 101},
      {2920, 20, 30, 82},
      {4672, 15, 44, 68},
      {6424, 22, 58, 55},
      {8176, 17, 72, 43},
      {9928, 24, 86, 33},
      {11680, 19, 100, 26},
      {13432, 14, 114, 19}}},
    {"rising fourths fold down above note 108, short unit",
     {4},
     100,
     90,
     1,
     29,
     6,
     60,
     {{487, 105, 73, 43}, {1460, 98, 92, 30}, {2433, 103, 111, 20}}},
    {"octaves up stay on the top octave",
     {8},
     100,
     127,
     0,
     36,
     7,
     99,
     {{1, 100, 1, 127},
      {584, 100, 15, 103},
      {1168, 100, 29, 84},
      {1752, 100, 43, 70},
      {2336, 100, 57, 57},
      {2920, 100, 71, 44},
      {3504, 100, 85, 34},
      {4088, 100, 99, 26},
      {4672, 100, 113, 20}}},
};

// The total level of the Init voice's carrier (output level 99) with key
// velocity sensitivity 7: half the velocity term, whose input a repeat's
// attenuation replaces.
int LevelOf(int h) { return (h * 7 / 8 + 1) / 2; }

TEST(PerformanceDelaySound, RepeatsTimingNotesAttenuationAndEnd) {
  for (const DelayCase& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = StateWith(c.maxNotes);
    s->pced.effectSelect = 1;
    s->effect.bytes[kDelayTime] = static_cast<uint8_t>(c.time);
    s->effect.bytes[kDelayPitchShift] = static_cast<uint8_t>(c.shift);
    s->effect.bytes[kDelayFeedback] = static_cast<uint8_t>(c.feedback);
    s->effect.bytes[kDelayLevel] = static_cast<uint8_t>(c.level);
    for (int op = 1; op <= 4; ++op) s->partVoices[0][OperatorParamIndex(op, kOpKeyVelocitySensitivity)] = 7;
    auto e = EngineWith(*s);
    e->NoteOn(0, c.note, c.velocity);
    uint64_t stamp = e->noteStamp;
    std::vector<Repeat> heard;
    std::vector<int> levels;
    // Held for the whole run: 40 units are past the last repeat of every case.
    for (uint64_t t = 0; t < 40 * 584; ++t) {
      perftest::Render(*e, 1);
      if (e->noteStamp == stamp) continue;
      stamp = e->noteStamp;
      for (int v = 0; v < kMaxVoices; ++v) {
        if (e->voices[v].stamp != stamp) continue;
        const OpzChip& chip = e->bank.chips[v / 8];
        int note = -1;
        for (int n = 0; n < 128; ++n) {
          if (PitchToKeyCode(n).code == chip.shadow(0x28 + v % 8) && chip.shadow(0x30 + v % 8) >> 2 == 0) note = n;
        }
        heard.push_back({e->sampleClock, note, e->delayAttenuation[v], e->voices[v].velocity});
        levels.push_back(chip.shadow(OperatorRegister(0x60, 1, v % 8)));
      }
    }
    ASSERT_EQ(heard.size(), c.repeats.size());
    for (size_t k = 0; k < heard.size(); ++k) {
      EXPECT_EQ(heard[k].at, c.repeats[k].at) << "repeat " << k;
      EXPECT_EQ(heard[k].note, c.repeats[k].note) << "repeat " << k;
      EXPECT_EQ(heard[k].h, c.repeats[k].h) << "repeat " << k;
      EXPECT_EQ(heard[k].velocity, c.repeats[k].velocity) << "repeat " << k;
      EXPECT_EQ(levels[k], LevelOf(c.repeats[k].h)) << "repeat " << k;
    }
    // Let go: every repeat ends as long after its start as the key was held,
    // and nothing of the effect is left.
    e->NoteOff(0, c.note);
    perftest::Render(*e, 40 * 584 + 10);
    EXPECT_EQ(perftest::Busy(*e), 0);
    for (const DelayedNote& d : e->delayedNotes) EXPECT_EQ(d.active, 0);
  }
}

// The last repeat heard: repeat k is k x the feedback step plus the level
// and velocity term ((DelayLevelTable[level] + VelocityAttenuation[velocity])
// >> 7) fainter, and sounds while that is at most 119. For each feedback's
// step, level and velocity put the last repeat on 118, 119 (the last that
// sounds) and 120 (which ends the repeats one early).
TEST(PerformanceDelaySound, TheLastRepeatIsTheLastAtMost119) {
  struct Boundary {
    int feedback, level, velocity;
    int lands;    // the attenuation the last repeat would have
    int repeats;  // how many sound
  };
  const Boundary kBoundaries[] = {
      {0, 40, 70, 118, 1}, {0, 35, 75, 119, 1}, {0, 42, 64, 120, 0},   // step 255
      {1, 40, 70, 118, 1}, {1, 99, 125, 119, 2}, {1, 97, 127, 120, 1},  // step 118
      {2, 70, 92, 118, 2}, {2, 99, 125, 119, 3}, {2, 97, 127, 120, 2},  // step 59
      {3, 99, 125, 118, 4}, {3, 97, 127, 119, 4}, {3, 98, 124, 120, 3}, // step 39
      {4, 97, 127, 118, 5}, {4, 98, 124, 119, 5}, {4, 97, 123, 120, 4}, // step 29
      {5, 98, 124, 118, 6}, {5, 97, 123, 119, 6}, {5, 97, 122, 120, 5}, // step 23
      {6, 97, 123, 118, 7}, {6, 97, 122, 119, 7}, {6, 97, 119, 120, 6}, // step 19
      {7, 97, 119, 118, 9}, {7, 97, 118, 119, 9}, {7, 96, 120, 120, 8}, // step 14
  };
  constexpr int kStep[8] = {255, 118, 59, 39, 29, 23, 19, 14};
  for (const Boundary& c : kBoundaries) {
    SCOPED_TRACE("feedback " + std::to_string(c.feedback) + " level " + std::to_string(c.level) + " velocity " +
                 std::to_string(c.velocity));
    auto s = StateWith({8});
    s->pced.effectSelect = 1;
    s->effect.bytes[kDelayTime] = 0;
    s->effect.bytes[kDelayPitchShift] = 24;
    s->effect.bytes[kDelayFeedback] = static_cast<uint8_t>(c.feedback);
    s->effect.bytes[kDelayLevel] = static_cast<uint8_t>(c.level);
    for (int op = 1; op <= 4; ++op) s->partVoices[0][OperatorParamIndex(op, kOpKeyVelocitySensitivity)] = 7;
    auto e = EngineWith(*s);
    e->NoteOn(0, 60, c.velocity);
    uint64_t stamp = e->noteStamp;
    std::vector<int> heard;  // attenuation of each repeat
    // Repeat k starts k units after the key; 12 units pass the ninth.
    for (uint64_t t = 0; t < 12 * 584; ++t) {
      perftest::Render(*e, 1);
      if (e->noteStamp == stamp) continue;
      stamp = e->noteStamp;
      for (int v = 0; v < kMaxVoices; ++v) {
        if (e->voices[v].stamp != stamp) continue;
        heard.push_back(e->delayAttenuation[v]);
        EXPECT_EQ(e->bank.chips[v / 8].shadow(OperatorRegister(0x60, 1, v % 8)), LevelOf(e->delayAttenuation[v]));
      }
    }
    ASSERT_EQ(static_cast<int>(heard.size()), c.repeats);
    const int last = c.lands <= 119 ? c.lands : c.lands - kStep[c.feedback];
    if (c.repeats > 0) {
      EXPECT_EQ(heard.back(), last);
    }
    int finished = 0;
    for (const DelayedNote& d : e->delayedNotes) finished += d.active && d.finished ? 1 : 0;
    EXPECT_EQ(finished, 1);
  }
}

// The delay time changed between two notes: the second note's repeats keep
// the new time's spacing, not the one of the repeats heard before.
TEST(PerformanceDelaySound, ANewDelayTimeSpacesTheNextNotesRepeats) {
  auto s = StateWith({8});
  s->pced.effectSelect = 1;
  s->effect.bytes[kDelayPitchShift] = 24;
  s->effect.bytes[kDelayFeedback] = 7;
  s->effect.bytes[kDelayLevel] = 99;
  auto e = EngineWith(*s);
  // The chip-rate samples after its key at which the next `count` repeats start.
  const auto repeatsAfterKey = [&e](int count) {
    const uint64_t key = e->sampleClock;
    e->NoteOn(0, 60, 127);
    uint64_t stamp = e->noteStamp;
    std::vector<uint64_t> at;
    while (static_cast<int>(at.size()) < count && e->sampleClock < key + 40 * 584) {
      perftest::Render(*e, 1);
      if (e->noteStamp != stamp) at.push_back(e->sampleClock - key);
      stamp = e->noteStamp;
    }
    e->NoteOff(0, 60);
    perftest::Render(*e, 40 * 584 + 10);
    return at;
  };
  EXPECT_EQ(repeatsAfterKey(2), (std::vector<uint64_t>{1, 584}));
  e->effectData.bytes[kDelayTime] = 2;
  EXPECT_EQ(repeatsAfterKey(2), (std::vector<uint64_t>{1168, 2920}));
}

// Runs keep the earliest clock at which a delayed note is due instead of
// walking every entry; the reference render walks them at every run. Keys
// held and let go between repeats (at once, with delay time 0), a new delay
// time written straight into the engine, all notes off, and notes whose
// repeats end at once (level 0) let go later: the sound and the entries
// must stay the same, compared sample by sample after each event.
TEST(PerformanceDelaySound, KeptDueRepeatsPlayAsWalkedAtEveryRun) {
  auto s = StateWith({4, 4});
  s->pced.parts[1].receiveChannel = 1;
  s->pced.effectSelect = 1;
  s->effect.bytes[kDelayTime] = 1;
  s->effect.bytes[kDelayPitchShift] = 26;
  s->effect.bytes[kDelayFeedback] = 1;
  s->effect.bytes[kDelayLevel] = 99;
  auto kept = EngineWith(*s);
  auto walked = EngineWith(*s);
  walked->lfoStepsScheduled = 0;
  const auto events = [](PerformanceEngine& e, int step) {
    const int cycle = step / 12;
    switch (step % 12) {
      case 0: e.NoteOn(cycle % 2, 60 + cycle % 5, 100); break;
      case 2: e.NoteOff(cycle % 2, 60 + cycle % 5); break;
      case 3: e.NoteOn(0, 72, 90); break;
      case 5: e.effectData.bytes[kDelayTime] = static_cast<uint8_t>(cycle % 3 == 1 ? 2 : 0); break;
      case 6: e.NoteOff(0, 72); break;
      case 7: e.NoteOn(1, 50, 127); break;
      case 8: e.AllNotesOff(1); break;
      case 9:
        e.effectData.bytes[kDelayLevel] = 0;
        e.NoteOn(0, 40, 100);
        break;
      case 10: e.NoteOff(0, 40); break;
      case 11: e.effectData.bytes[kDelayLevel] = 99; break;
      default: break;
    }
  };
  const int pieces[] = {75, 13, 600, 1, 64, 333, 7, 1200};
  std::vector<float> l1(1200), r1(1200), l2(1200), r2(1200);
  bool heard = false;
  const auto compare = [&](int n) {
    kept->Render(l1.data(), r1.data(), n);
    walked->Render(l2.data(), r2.data(), n);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(l1[i], l2[i]) << i;
      ASSERT_EQ(r1[i], r2[i]) << i;
      heard = heard || l1[i] != 0.0f;
    }
    for (int d = 0; d < PerformanceEngine::kDelayedNotes; ++d) {
      ASSERT_EQ(kept->delayedNotes[d].active, walked->delayedNotes[d].active) << "entry " << d;
      ASSERT_EQ(kept->delayedNotes[d].repeatsStarted, walked->delayedNotes[d].repeatsStarted) << "entry " << d;
      ASSERT_EQ(kept->delayedNotes[d].repeatsReleased, walked->delayedNotes[d].repeatsReleased) << "entry " << d;
    }
  };
  for (int step = 0; step < 72; ++step) {
    SCOPED_TRACE(step);
    events(*kept, step);
    events(*walked, step);
    const int n = pieces[step % 8];
    for (int i = 0; i < std::min(n, 8); ++i) ASSERT_NO_FATAL_FAILURE(compare(1));
    if (n > 8) {
      ASSERT_NO_FATAL_FAILURE(compare(n - 8));
    }
  }
  EXPECT_TRUE(heard);
}

}  // namespace
}  // namespace vzor
