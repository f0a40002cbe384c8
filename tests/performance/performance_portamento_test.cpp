// Portamento heard: a glide reaches its target at the rate of its time, goes
// on through the release tail in both engines, and a retune of a gliding
// voice moves its target without a jump.
#include <functional>
#include <string>

#include "engine/single_voice_engine.h"
#include "performance/performance_command.h"
#include "performance_engine_test.h"
#include "support/audio_analysis.h"

namespace vzor {
namespace {

using perftest::Cents;
using perftest::EngineWith;
using perftest::HzOf;
using perftest::kChipRate;
using perftest::Loaded;
using perftest::StateWith;

constexpr int kTick = kControlTickSamples;

// The pitch heard over each four control ticks of a render.
using Renderer = std::function<void(float*, float*, int)>;
std::vector<double> PitchesHeard(const Renderer& render, int ticks) {
  std::vector<double> pitches;
  std::vector<float> l(4 * kTick), r(4 * kTick);
  for (int t = 0; t < ticks; t += 4) {
    render(l.data(), r.data(), 4 * kTick);
    const std::vector<double> x(l.begin(), l.end());
    const double hz = test::ZeroCrossingFrequency(x, kChipRate).value_or(0.0);
    pitches.push_back(69.0 + Cents(hz, 440.0) / 100.0);
  }
  return pitches;
}

// A long release, so that the tail is heard for a second and more, and a
// glide of about sixty ticks over two octaves.
void LongRelease(const std::function<void(int, int)>& set) {
  for (int op = 1; op <= 4; ++op) set(OperatorParamIndex(op, kOpReleaseRate), 1);
  set(kPortamentoTime, 60);
}

// Both engines glide from their resting pitch 60 up to 84; the key is let go
// after 20 ticks, a third of the way.
void ExpectGlideGoesOnAfterTheRelease(const std::vector<double>& tail) {
  ASSERT_GE(tail.size(), 20u);
  EXPECT_LT(tail.front(), 76.0);
  for (size_t i = 1; i < tail.size(); ++i) EXPECT_GE(tail[i], tail[i - 1] - 0.02) << i;
  EXPECT_NEAR(tail.back(), 84.0, 0.03);
}

TEST(PortamentoSound, ReleasedVoicesGlideOnInBothEngines) {
  {
    SCOPED_TRACE("single-voice engine");
    auto e = std::make_unique<SingleVoiceEngine>();
    LongRelease([&](int i, int v) { e->SetVoiceParam(i, v); });
    std::vector<float> l(20 * kTick), r(20 * kTick);
    e->NoteOn(84, 100);
    e->Render(l.data(), r.data(), 20 * kTick);
    e->NoteOff(84);
    ExpectGlideGoesOnAfterTheRelease(PitchesHeard([&](float* a, float* b, int n) { e->Render(a, b, n); }, 100));
  }
  {
    SCOPED_TRACE("Performance engine");
    auto s = StateWith({2});
    LongRelease([&](int i, int v) { s->partVoices[0][i] = v; });
    auto e = EngineWith(*s);
    e->NoteOn(0, 84, 100);
    perftest::Render(*e, 20 * kTick);
    e->NoteOff(0, 84);
    ExpectGlideGoesOnAfterTheRelease(PitchesHeard([&](float* a, float* b, int n) { e->Render(a, b, n); }, 100));
    // The portamento switch snaps a gliding tail as it snaps a held note.
    auto f = EngineWith(*s);
    f->NoteOn(0, 84, 100);
    perftest::Render(*f, 20 * kTick);
    f->NoteOff(0, 84);
    f->HandleMidi(0xB0, 65, 0);
    EXPECT_NEAR(PitchesHeard([&](float* a, float* b, int n) { f->Render(a, b, n); }, 4).front(), 84.0, 0.03);
  }
}

// Ticks from 60 to 72 and back at three portamento times: each tick moves by
// the time's step (in 1/256 semitone: 254 at time 1, 39 at 50, 1 at 99),
// once more for every four whole semitones still to go.
TEST(PortamentoSound, GlidesReachTheirTargetAtTheRateOfTheirTime) {
  struct Case {
    int time, from, to, ticks;
  };
  const Case cases[] = {{1, 60, 72, 7},   {1, 72, 60, 6},    {50, 60, 72, 47},
                        {50, 72, 60, 42}, {99, 60, 61, 256}, {99, 61, 60, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE("time " + std::to_string(c.time) + " from " + std::to_string(c.from));
    auto s = StateWith({2});
    s->partVoices[0][kPortamentoTime] = c.time;
    auto e = EngineWith(*s);
    e->NoteOn(0, c.from, 100);
    e->NoteOff(0, c.from);
    perftest::Render(*e, 200 * kTick);  // its release has died away
    e->NoteOn(0, c.to, 100);
    int ticks = 0;
    while (e->voices[1].pitch != e->voices[1].target && ticks < 1000) {
      perftest::Render(*e, kTick);
      ++ticks;
    }
    EXPECT_EQ(ticks, c.ticks);
    // And the chip plays the target: the key code of the note, no fraction.
    const std::vector<double> x = perftest::Play(*e, 0, 16384).left;
    EXPECT_NEAR(Cents(test::ZeroCrossingFrequency(x, kChipRate).value_or(0.0), HzOf(c.to)), 0.0, 1.0);
  }
}

// A retune (the micro-tune selection or key) moves only the target of a
// gliding voice, which glides on at its rate; a voice at rest jumps.
TEST(PortamentoSound, RetuneDuringAGlideKeepsGliding) {
  struct Case {
    const char* name;
    int kind, value;
  };
  const Case cases[] = {
      {"quarter shift", kCmdMicroTuneTable, 10},
      {"pure major in E", kCmdMicroTuneKey, 4},  // C: +10/64 from the key C, -17/64 from E
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = StateWith({2});
    s->partVoices[0][kPortamentoTime] = 50;
    s->pced.parts[0].microTune = 1;
    s->pced.microTuneTable = c.kind == kCmdMicroTuneKey ? 3 : 2;
    Loaded l(*s);
    PerformanceEngine& e = *l.engine;
    e.NoteOn(0, 60, 100);  // voice 0 rests at 60 ...
    e.NoteOn(0, 72, 100);  // ... voice 1 glides up from it
    perftest::Render(e, 3 * kTick);
    const double before = e.voices[1].pitch;
    const double restingBefore = e.voices[0].pitch;
    ASSERT_LT(before, 66.0);
    ASSERT_EQ(l.Apply(c.kind, 0, c.value), 0);
    EXPECT_EQ(e.voices[1].pitch, before);  // no jump
    EXPECT_NE(e.voices[1].target, e.voices[1].pitch);
    EXPECT_NE(e.voices[0].pitch, restingBefore);  // the voice at rest takes the tuning at once
    EXPECT_EQ(e.voices[0].pitch, e.voices[0].target);
    perftest::Render(e, kTick);
    EXPECT_GT(e.voices[1].pitch, before);
    EXPECT_LT(e.voices[1].pitch - before, 1.0);  // one tick's step, not the rest of the way
    for (int t = 0; t < 100; ++t) perftest::Render(e, kTick);
    EXPECT_DOUBLE_EQ(e.voices[1].pitch, e.TunedPitch(0, 72));
  }
}

}  // namespace
}  // namespace vzor
