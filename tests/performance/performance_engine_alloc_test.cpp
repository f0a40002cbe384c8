// The Performance engine on the audio thread allocates nothing and takes no
// lock: loading, notes, controllers, every kind of edit and the render.
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "alloc/counting_allocator.h"
#include "alloc/lock_counter.h"
#include "performance/performance_engine.h"

namespace vzor {
namespace {

// Without this check, a counter that misses locks would let the zero in the next test pass
// unnoticed.
TEST(PerformanceEngineAudioThread, LockCounterSeesLocks) {
  std::mutex m;
  alloc_test::ThreadLockCounter locks;
  { std::lock_guard<std::mutex> lock(m); }
  EXPECT_EQ(locks.Count(), 1);
}

TEST(PerformanceEngineAudioThread, NoAllocationOrLock) {
  auto engine = std::make_unique<PerformanceEngine>();
  auto state = std::make_unique<PerformanceState>();
  for (int p = 0; p < 8; ++p) {
    // Eight parts of 4 notes use all 32 voices of the four chips, and part 5 plays mono.
    state->pced.parts[p].maxNotes = 4;
    state->pced.parts[p].receiveChannel = static_cast<uint8_t>(p % 3);
    state->partVoices[p][kLfoSpeed] = 60;
    state->partVoices[p][kLfoDelay] = 20;
    state->partVoices[p][kPortamentoTime] = 30;
    state->partVoices[p][kPolyMono] = p == 5 ? 1 : 0;
  }
  state->lfoOwn[4] = true;
  state->pced.effectSelect = 1;
  state->effect.bytes[kDelayFeedback] = 4;
  std::vector<float> left(2048), right(2048);
  engine->SetChipCount(4);
  auto copy = std::make_unique<PublishedPerformance>();
  auto command = std::make_unique<PerformanceCommand>();
  command->generation = 3;
  command->hasVoice = true;

  // Counting starts only after everything that may allocate: the engine, states, command and
  // buffers are made above, and the calls below must work within them.
  alloc_test::AllocationCounter counter;
  alloc_test::ThreadLockCounter locks;
  for (int effect = 0; effect < 4; ++effect) {
    state->pced.effectSelect = static_cast<uint8_t>(effect);
    ASSERT_TRUE(engine->LoadPerformance(*state));
    for (int i = 0; i < 30; ++i) {
      engine->NoteOn(i % 3, 36 + i * 2, 40 + i * 3);
      // The longest piece is 200 + 53 x 29 = 1737 samples, which fits the 2048 of the buffers.
      engine->Render(left.data(), right.data(), 200 + 53 * i);
      engine->HandleMidi(static_cast<uint8_t>(0xB0 | (i % 3)), static_cast<uint8_t>(i % 2 ? 1 : 7), static_cast<uint8_t>(i * 4));
      engine->HandleMidi(static_cast<uint8_t>(0xE0 | (i % 3)), 0, static_cast<uint8_t>(i * 4));
      engine->HandleMidi(static_cast<uint8_t>(0xD0 | (i % 3)), static_cast<uint8_t>(i * 3), 0);
      engine->HandleMidi(0xB0, 64, i % 4 == 0 ? 127 : 0);
      if (i % 2 == 0) engine->NoteOff(i % 3, 36 + (i - 2) * 2);
    }
    engine->HandleMidi(0xB0, 123, 0);
    engine->Render(left.data(), right.data(), 2048);
    engine->Reset();
  }
  // Every kind of edit, on a sounding engine.
  copy->state = *state;
  copy->enabled = true;
  // The copy must be enabled and share the command's generation 3, or ApplyCommand would refuse
  // the edits before doing the work measured here.
  copy->generation = 3;
  ASSERT_TRUE(engine->LoadPerformance(copy->state));
  for (int kind = 0; kind < kPerformanceCommandKinds; ++kind) {
    for (int i = 0; i < 6; ++i) {
      engine->NoteOn(0, 40 + i * 5, 100);
      command->kind = kind;
      command->part = i;
      command->param = kind == kCmdVoiceParam ? i * 17 : kind == kCmdEffectData ? 7 + i : i;
      // Tuning kinds get key 60 plus i steps of 1/64, inside their range; the others alternate 0
      // and 1. The result goes unchecked, as a refused edit must not allocate either.
      command->value = kind >= kCmdMicroTuneOctave && kind <= kCmdMicroTuneFull ? 60 * 64 + i : i % 2;
      engine->ApplyCommand(*command, *copy);
      engine->Render(left.data(), right.data(), 300);
    }
  }
  EXPECT_EQ(counter.Count(), 0);
  EXPECT_EQ(locks.Count(), 0);
}

}  // namespace
}  // namespace vzor
