// The audio thread must never allocate: this executable replaces the global
// allocation functions with counting ones and plays the engine through
// everything the audio thread calls.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "engine/single_voice_engine.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// Out of line, like the deletes below: inlined, the malloc() and free()
// inside would look like a mismatch with the operators the compiler knows.
[[gnu::noinline]] void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace vzor {
namespace {

TEST(AudioThread, EngineNeverAllocates) {
  auto engine = std::make_unique<SingleVoiceEngine>();
  std::vector<float> left(4096), right(4096);
  const long before = g_allocations.load();

  engine->SetPolyphony(32);
  engine->SetVoiceParam(kLfoSpeed, 80);
  engine->SetVoiceParam(kLfoWave, 3);
  engine->SetVoiceParam(kLfoDelay, 40);
  engine->SetVoiceParam(kLfoPitchModDepth, 50);
  engine->SetVoiceParam(kPitchModSensitivity, 4);
  engine->SetVoiceParam(kPortamentoTime, 30);
  engine->SetSustain(true);
  for (int i = 0; i < 40; ++i) {
    engine->NoteOn(30 + i * 2, 20 + i);
    engine->Render(left.data(), right.data(), 100 + 37 * i);
    engine->SetPitchBend(i / 40.0 - 0.5);
    engine->SetModWheel(i / 40.0);
    engine->SetBreath(i / 80.0);
    engine->SetFoot(1.0 - i / 40.0);
    engine->SetVolume(0.5 + i / 100.0);
    engine->SetMasterTune(i);
    if (i % 3 == 0) engine->NoteOff(30 + i);
  }
  engine->SetVoiceParam(kPolyMono, 1);
  for (int i = 0; i < 12; ++i) engine->NoteOn(50 + i, 90);
  engine->SetSustain(false);
  engine->SetPortamentoSwitch(false);
  engine->Render(left.data(), right.data(), 4096);
  engine->AllNotesOff();
  engine->Render(left.data(), right.data(), 4096);

  EXPECT_EQ(g_allocations.load() - before, 0);
}

}  // namespace
}  // namespace vzor
