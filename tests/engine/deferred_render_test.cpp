// Events that fall between short deferred renders land inside the chips'
// one render at their samples; they must sound exactly as renders cut at
// every event, where each write takes effect before the next sample.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/single_voice_engine.h"
#include "support/deferred_render_check.h"

namespace vzor {
namespace {

using deferred_test::kBlock;
using Event = deferred_test::Event<SingleVoiceEngine>;

constexpr int kBlocks = 160;

// A fixed pseudo-random stream of events: several at one sample (a note
// off and a note on of the same key among them, whose order matters), the
// wheel, bend, breath and foot, the sustain pedal and voice edits.
std::vector<Event> Stream(bool edits) {
  std::vector<Event> events;
  deferred_test::Random next;
  deferred_test::DenseTimes(kBlocks, kBlock, next, [&](int at) {
    const int note = 36 + next(48);
    switch (next(edits ? 10 : 8)) {
      case 0:
      case 1:
        events.push_back({at, [note](SingleVoiceEngine& v) { v.NoteOn(note, 100); }});
        break;
      case 2:
        events.push_back({at, [note](SingleVoiceEngine& v) {
                            v.NoteOff(note);
                            v.NoteOn(note, 60);
                          }});
        break;
      case 3:
        events.push_back({at, [note](SingleVoiceEngine& v) { v.NoteOff(note); }});
        break;
      case 4: {
        const double bend = (next(200) - 100) / 100.0;
        events.push_back({at, [bend](SingleVoiceEngine& v) {
                            v.SetPitchBend(bend);
                            v.SetPitchBend(-bend / 2);
                          }});
        break;
      }
      case 5: {
        const double x = next(128) / 127.0;
        events.push_back({at, [x](SingleVoiceEngine& v) { v.SetModWheel(x); }});
        break;
      }
      case 6: {
        const double x = next(128) / 127.0;
        events.push_back({at, [x](SingleVoiceEngine& v) {
                            v.SetBreath(x);
                            v.SetFoot(1.0 - x / 2);
                          }});
        break;
      }
      case 7: {
        const bool down = next(2) != 0;
        events.push_back({at, [down](SingleVoiceEngine& v) { v.SetSustain(down); }});
        break;
      }
      case 8: {
        const int op = 1 + next(4);
        const int rate = next(16);
        events.push_back({at, [op, rate](SingleVoiceEngine& v) {
                            v.SetVoiceParam(OperatorParamIndex(op, kOpReleaseRate), rate);
                          }});
        break;
      }
      default: {
        const int feedback = next(8);
        events.push_back({at, [feedback](SingleVoiceEngine& v) { v.SetVoiceParam(kFeedback, feedback); }});
        break;
      }
    }
  });
  return events;
}

struct Case {
  const char* name;
  std::function<void(SingleVoiceEngine&)> setup;
  bool edits;
};

TEST(DeferredRender, EventsLandAtTheirSamplesAsInRendersCutAtEach) {
  const Case cases[] = {
      {"plain, every operator sounding",
       [](SingleVoiceEngine& e) {
         for (int op = 1; op <= 4; ++op) e.SetVoiceParam(OperatorParamIndex(op, kOpOutputLevel), 90);
         e.SetVoiceParam(kAlgorithm, 1);
       },
       false},
      // Short releases and a reverb rate: channels go quiet all the time and
      // must leave the computed set at the same sample.
      {"quiet tails and voice edits",
       [](SingleVoiceEngine& e) {
         for (int op = 1; op <= 4; ++op) {
           e.SetVoiceParam(OperatorParamIndex(op, kOpOutputLevel), 85);
           e.SetVoiceParam(OperatorParamIndex(op, kOpReleaseRate), 14);
         }
         e.SetVoiceParam(kReverbRate, 3);
         e.SetVoiceParam(kAlgorithm, 4);
       },
       true},
      // Key sync restarts the LFO at a key-on; the LFO's positions and the
      // writes share samples, and the wheel's pitch depth makes every
      // channel's steps follow the held LFO outputs, which a channel's
      // writes (a key-off among them) must have worked out again.
      {"LFO pitch and amplitude with key sync and a delay",
       [](SingleVoiceEngine& e) {
         for (int op = 1; op <= 4; ++op) {
           e.SetVoiceParam(OperatorParamIndex(op, kOpOutputLevel), 88);
           e.SetVoiceParam(OperatorParamIndex(op, kOpAmplitudeModEnable), 1);
         }
         e.SetVoiceParam(kLfoWave, 2);
         e.SetVoiceParam(kLfoSpeed, 70);
         e.SetVoiceParam(kLfoSync, 1);
         e.SetVoiceParam(kLfoDelay, 20);
         e.SetVoiceParam(kLfoPitchModDepth, 50);
         e.SetVoiceParam(kLfoAmpModDepth, 60);
         e.SetVoiceParam(kPitchModSensitivity, 6);
         e.SetVoiceParam(kAmpModSensitivity, 2);
         e.SetVoiceParam(kModWheelPitch, 40);
       },
       true},
      // Glides write pitches at control ticks inside the renders, and a
      // fixed frequency moves its steps every sample.
      {"portamento and a fixed-frequency operator",
       [](SingleVoiceEngine& e) {
         for (int op = 1; op <= 4; ++op) e.SetVoiceParam(OperatorParamIndex(op, kOpOutputLevel), 86);
         e.SetVoiceParam(OperatorParamIndex(2, kOpFixedFrequency), 1);
         e.SetVoiceParam(kPortamentoTime, 40);
         e.SetVoiceParam(kBreathPitchBias, 60);
         e.SetVoiceParam(kBreathEgBias, 40);
       },
       false},
      {"mono legato",
       [](SingleVoiceEngine& e) {
         for (int op = 1; op <= 4; ++op) e.SetVoiceParam(OperatorParamIndex(op, kOpOutputLevel), 90);
         e.SetVoiceParam(kPolyMono, 1);
         e.SetVoiceParam(kPortamentoTime, 20);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Event> events = Stream(c.edits);
    deferred_test::Output out[2];
    for (const bool deferred : {false, true}) {
      auto engine = std::make_unique<SingleVoiceEngine>();
      engine->SetPolyphony(32);
      c.setup(*engine);
      out[deferred] = deferred_test::Play(*engine, events, kBlocks, deferred);
    }
    const deferred_test::Difference d = deferred_test::Compare(out[0], out[1]);
    EXPECT_TRUE(d.heard);
    EXPECT_EQ(d.first, -1) << "first differing sample";
  }
}

}  // namespace
}  // namespace vzor
