// Events that fall between short deferred renders land inside the chips'
// one render at their samples; they must sound exactly as renders cut at
// every event, where each write takes effect before the next sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/single_voice_engine.h"

namespace vzor {
namespace {

constexpr int kBlock = 75;  // chip samples of a 64-frame host block
constexpr int kBlocks = 160;

// A fixed pseudo-random stream of events: several at one sample (a note
// off and a note on of the same key among them, whose order matters), the
// wheel, bend, breath and foot, the sustain pedal and voice edits.
struct Event {
  int at;  // sample
  std::function<void(SingleVoiceEngine&)> play;
};

std::vector<Event> Stream(bool edits) {
  std::vector<Event> events;
  uint32_t seed = 0x2545F491u;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % range);
  };
  for (int block = 0; block < kBlocks; ++block) {
    int at = block * kBlock;
    for (int e = 0; e < 14; ++e) {
      // Every third event shares the sample of the one before.
      if (e % 3 != 0) at += next(10);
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
    }
  }
  return events;
}

struct Output {
  std::vector<float> left, right;
};

// The stream played between renders; deferred, the chips render a block in
// one go at its end, as the plug-in does.
Output Play(const std::function<void(SingleVoiceEngine&)>& setup, const std::vector<Event>& events, bool deferred) {
  auto engine = std::make_unique<SingleVoiceEngine>();
  engine->SetPolyphony(32);
  setup(*engine);
  Output out{std::vector<float>(kBlock * kBlocks), std::vector<float>(kBlock * kBlocks)};
  size_t next = 0;
  for (int block = 0; block < kBlocks; ++block) {
    const int end = (block + 1) * kBlock;
    for (int done = block * kBlock; done < end;) {
      while (next < events.size() && events[next].at <= done) events[next++].play(*engine);
      int to = end;
      if (next < events.size() && events[next].at < to) to = events[next].at;
      if (deferred) {
        engine->DeferRender(out.left.data() + done, out.right.data() + done, to - done);
      } else {
        engine->Render(out.left.data() + done, out.right.data() + done, to - done);
      }
      done = to;
    }
    if (deferred) engine->FinishRender();
  }
  return out;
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
    const Output cut = Play(c.setup, events, false);
    const Output deferred = Play(c.setup, events, true);
    bool heard = false;
    int first = -1;
    for (size_t i = 0; i < cut.left.size(); ++i) {
      heard |= cut.left[i] != 0.0f;
      if (first < 0 && (cut.left[i] != deferred.left[i] || cut.right[i] != deferred.right[i])) first = static_cast<int>(i);
    }
    EXPECT_TRUE(heard);
    EXPECT_EQ(first, -1) << "first differing sample";
  }
}

}  // namespace
}  // namespace vzor
