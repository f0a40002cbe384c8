// The Performance engine schedules its chip LFOs' steps into the chips,
// skips its parts' pre-applies where no run end can see them, and defers its
// chips' render so that its events and writes land inside it at their
// samples: the sound must be the same, sample for sample, as with every step
// and pre-apply ending a run and every run and event cutting the render (and
// every run walking the delayed notes).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "performance_engine_test.h"
#include "support/deferred_render_check.h"

namespace vzor {
namespace {

// Eight parts of four notes: parts 0 and 1 own the chip LFOs, which parts 0,
// 1, 4 and 5 follow; parts 2, 3, 6 and 7 run LFOs of their own. Speeds,
// waves, syncs and delays differ, so that steps and pre-applies fall between
// each other's; the delay effect starts repeats (with key sync) mid-render.
std::unique_ptr<PerformanceState> LfoBusyState() {
  auto s = perftest::StateWith({4, 4, 4, 4, 4, 4, 4, 4});
  for (int p = 0; p < 8; ++p) {
    VoiceParams& v = s->partVoices[p];
    v[kAlgorithm] = p % 8;
    for (int op = 1; op <= 4; ++op) {
      v[OperatorParamIndex(op, kOpOutputLevel)] = 80 + op;
      v[OperatorParamIndex(op, kOpAmplitudeModEnable)] = (op + p) % 2;
    }
    v[kLfoWave] = p % 4;
    v[kLfoSpeed] = 55 + 5 * p;
    v[kLfoSync] = p % 2;
    v[kLfoDelay] = p % 3 == 1 ? 20 : 0;
    v[kLfoPitchModDepth] = 30 + 5 * p;
    v[kLfoAmpModDepth] = 40;
    v[kPitchModSensitivity] = 3 + p % 5;
    v[kAmpModSensitivity] = 1 + p % 3;
    v[kModWheelPitch] = 60;
    v[kModWheelAmplitude] = 70;
    v[kBreathAmplitude] = 50;
    s->pced.parts[p].receiveChannel = static_cast<uint8_t>(p % 2);
    s->pced.parts[p].lfoSelect = static_cast<uint8_t>(p % 4 < 2 ? 1 + p % 2 : 0);
    s->lfoOwn[p] = p % 4 >= 2;
  }
  s->pced.effectSelect = 1;
  s->effect.bytes[kDelayTime] = 1;
  s->effect.bytes[kDelayFeedback] = 5;
  s->effect.bytes[kDelayLevel] = 80;
  return s;
}

TEST(PerformanceLfoSchedule, RendersAsRunsEndingAtEveryStep) {
  const auto state = LfoBusyState();
  perftest::Loaded a(*state);
  perftest::Loaded b(*state);
  PerformanceEngine* scheduled = a.engine.get();
  PerformanceEngine* reference = b.engine.get();
  reference->lfoStepsScheduled = 0;
  // Pieces of irregular length, with notes, the wheel and breath between
  // them: a controller change reaches the own LFOs at the first run end.
  const int pieces[] = {75, 13, 200, 1, 64, 333, 7, 75, 150, 512};
  std::vector<float> l1(512), r1(512), l2(512), r2(512);
  int compared = 0;
  float loudest = 0.0f;
  for (int round = 0; round < 12; ++round) {
    for (perftest::Loaded* loaded : {&a, &b}) {
      PerformanceEngine* e = loaded->engine.get();
      if (round % 3 == 0) e->NoteOn(round % 2, 48 + round, 90);
      if (round % 4 == 1) e->NoteOff(round % 2, 48 + round - 1);
      e->HandleMidi(0xB0, 1, static_cast<uint8_t>(round * 11 % 128));
      if (round % 5 == 2) e->HandleMidi(0xD1, static_cast<uint8_t>(round * 7), 0);
      // A new speed restarts an LFO's step timer from its sample counter.
      ASSERT_EQ(0, loaded->Apply(kCmdVoiceParam, round % 8, 50 + (round * 13) % 45, kLfoSpeed));
      // An own LFO set up again counts its samples from now: its steps fall
      // off the others' whole multiples of 8.
      ASSERT_EQ(0, loaded->Apply(kCmdLfoOwn, 2 + 4 * (round % 2), round % 3 != 1 ? 1 : 0));
      // The delayed notes' due repeats move with the delay time, and note
      // offs and all notes off release them; the reference walks every entry.
      if (round % 4 == 2) {
        ASSERT_EQ(0, loaded->Apply(kCmdEffectData, -1, round % 8 == 2 ? 0 : 3, 0));
      }
      if (round % 3 == 2) e->NoteOff((round - 2) % 2, 48 + round - 2);
      if (round == 7) e->HandleMidi(0xB1, 123, 0);
    }
    for (int n : pieces) {
      scheduled->Render(l1.data(), r1.data(), n);
      reference->Render(l2.data(), r2.data(), n);
      ASSERT_EQ(0, std::memcmp(l1.data(), l2.data(), sizeof(float) * static_cast<size_t>(n))) << "round " << round;
      ASSERT_EQ(0, std::memcmp(r1.data(), r2.data(), sizeof(float) * static_cast<size_t>(n))) << "round " << round;
      for (int i = 0; i < n; ++i) loudest = std::max(loudest, std::abs(l1[static_cast<size_t>(i)]));
      compared += n;
    }
  }
  // The parts were heard, not only silence compared.
  EXPECT_GT(loudest, 0.0f);
  EXPECT_GT(compared, 10000);
}

// The engine with its command copy, played as the plug-in plays it.
struct Played : perftest::Loaded {
  using Loaded::Loaded;
  void Render(float* left, float* right, int n) { engine->Render(left, right, n); }
  void DeferRender(float* left, float* right, int n) { engine->DeferRender(left, right, n); }
  void FinishRender() { engine->FinishRender(); }
};

using Event = deferred_test::Event<Played>;
constexpr int kBlocks = 160;

// A dense fixed stream on both receive channels: several events at one
// sample (a note off and a note on of one key among them), the wheel, bend,
// breath, foot and sustain, and voice edits (a release rate, an LFO speed
// that restarts a step timer, an algorithm).
std::vector<Event> DenseStream(int block_samples) {
  std::vector<Event> events;
  deferred_test::Random next;
  deferred_test::DenseTimes(kBlocks, block_samples, next, [&](int at) {
    const int ch = next(2);
    const int note = 36 + next(48);
    const int x = next(128);
    const auto status = [ch](int kind) { return static_cast<uint8_t>(kind | ch); };
    const auto data = [](int v) { return static_cast<uint8_t>(v); };
    switch (next(10)) {
      case 0:
      case 1:
        events.push_back({at, [ch, note](Played& p) { p.engine->NoteOn(ch, note, 100); }});
        break;
      case 2:
        events.push_back({at, [ch, note](Played& p) {
                            p.engine->NoteOff(ch, note);
                            p.engine->NoteOn(ch, note, 60);
                          }});
        break;
      case 3:
        events.push_back({at, [ch, note](Played& p) { p.engine->NoteOff(ch, note); }});
        break;
      case 4:
        events.push_back({at, [=](Played& p) {
                            p.engine->HandleMidi(status(0xE0), 0, data(x));
                            p.engine->HandleMidi(status(0xE0), 0, data(127 - x));
                          }});
        break;
      case 5:
        events.push_back({at, [=](Played& p) { p.engine->HandleMidi(status(0xB0), 1, data(x)); }});
        break;
      case 6:
        events.push_back({at, [=](Played& p) {
                            p.engine->HandleMidi(status(0xD0), data(x), 0);
                            p.engine->HandleMidi(status(0xB0), 4, data(127 - x / 2));
                          }});
        break;
      case 7:
        events.push_back({at, [=](Played& p) { p.engine->HandleMidi(status(0xB0), 64, data(x)); }});
        break;
      case 8: {
        const int part = next(8);
        const int op = 1 + next(4);
        const int rate = next(16);
        events.push_back({at, [=](Played& p) {
                            p.Apply(kCmdVoiceParam, part, rate, OperatorParamIndex(op, kOpReleaseRate));
                          }});
        break;
      }
      default: {
        const int part = next(8);
        const int speed = 50 + next(50);
        const int algorithm = next(8);
        events.push_back({at, [=](Played& p) {
                            p.Apply(kCmdVoiceParam, part, speed, kLfoSpeed);
                            p.Apply(kCmdVoiceParam, part, algorithm, kAlgorithm);
                          }});
        break;
      }
    }
  });
  return events;
}

TEST(PerformanceDeferredRender, EventsLandAtTheirSamplesAsInRendersCutAtEach) {
  auto state = LfoBusyState();
  // Glides and a mono part write pitches at control ticks, short releases
  // let channels fall quiet between writes.
  for (int p = 0; p < 8; ++p) {
    VoiceParams& v = state->partVoices[p];
    v[kPortamentoTime] = p % 3 == 0 ? 35 : 0;
    for (int op = 1; op <= 4; ++op) v[OperatorParamIndex(op, kOpReleaseRate)] = 9 + p;
  }
  state->partVoices[5][kPolyMono] = 1;
  // The plug-in's blocks; and long blocks where the chip LFOs, at their
  // fastest, step more often than the chips' position schedules can hold,
  // in runs that neither own LFOs nor delayed notes end.
  for (const int block : {deferred_test::kBlock, 600}) {
    SCOPED_TRACE(block);
    if (block > deferred_test::kBlock) {
      state->partVoices[0][kLfoSpeed] = state->partVoices[1][kLfoSpeed] = 99;
      for (int p = 0; p < 8; ++p) state->lfoOwn[p] = false;
      state->pced.effectSelect = 0;
    }
    const std::vector<Event> events = DenseStream(block);
    deferred_test::Output out[2];
    for (const bool deferred : {false, true}) {
      Played played(*state);
      // The reference renders every run at once and ends one at every LFO step.
      played.engine->lfoStepsScheduled = deferred ? 1 : 0;
      out[deferred] = deferred_test::Play(played, events, kBlocks, deferred, block);
    }
    const deferred_test::Difference d = deferred_test::Compare(out[0], out[1]);
    EXPECT_TRUE(d.heard);
    EXPECT_EQ(d.first, -1) << "first differing sample";
  }
}

}  // namespace
}  // namespace vzor
