// The audio thread must never allocate: this executable counts every
// allocation while it plays the engine through everything the audio thread
// calls.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "alloc/counting_allocator.h"
#include "engine/single_voice_engine.h"

namespace vzor {
namespace {

TEST(AudioThread, EngineNeverAllocates) {
  auto engine = std::make_unique<SingleVoiceEngine>();
  std::vector<float> left(4096), right(4096);
  // Counting starts here, after the engine and the buffers have been created, so their own
  // allocations stay out of the total.
  alloc_test::AllocationCounter counter;

  engine->SetPolyphony(32);
  engine->SetVoiceParam(kLfoSpeed, 80);
  engine->SetVoiceParam(kLfoWave, 3);
  engine->SetVoiceParam(kLfoDelay, 40);
  engine->SetVoiceParam(kLfoPitchModDepth, 50);
  engine->SetVoiceParam(kPitchModSensitivity, 4);
  engine->SetVoiceParam(kPortamentoTime, 30);
  engine->SetSustain(true);
  for (int i = 0; i < 40; ++i) {
    // With sustain held, 40 notes meet a limit of 32 voices, so starting notes on a full engine is
    // covered too. The longest render is 100 + 37 * 39 = 1543 samples, within the buffers.
    engine->NoteOn(30 + i * 2, 20 + i);
    engine->Render(left.data(), right.data(), 100 + 37 * i);
    engine->SetPitchBend(i / 40.0 - 0.5);
    engine->SetModWheel(i / 40.0);
    engine->SetBreath(i / 80.0);
    engine->SetFoot(1.0 - i / 40.0);
    engine->SetVolume(0.5 + i / 100.0);
    engine->SetMasterTune(i);
    // Some of these releases match a started note, others, such as 33, a note that was never
    // played.
    if (i % 3 == 0) engine->NoteOff(30 + i);
  }
  // The switch to mono comes while notes are still sounding.
  engine->SetVoiceParam(kPolyMono, 1);
  for (int i = 0; i < 12; ++i) engine->NoteOn(50 + i, 90);
  engine->SetSustain(false);
  engine->SetPortamentoSwitch(false);
  engine->Render(left.data(), right.data(), 4096);
  engine->AllNotesOff();
  engine->Render(left.data(), right.data(), 4096);

  EXPECT_EQ(counter.Count(), 0);
}

}  // namespace
}  // namespace vzor
