// The Performance hand-over's two costly moments: the audio thread's intake
// in one block (a publication, 256 mixed edits, a snapshot), and the UI
// side's adoption with a full log (the longest stateMutex hold a host's
// state save can meet).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "kit/make_plug.h"
#include "plugin/kelvorin.h"

namespace {

using namespace vzor;

std::unique_ptr<kit::Plugin> MakePlugin() {
  setenv("TMPDIR", "/tmp", 0);
  std::unique_ptr<kit::Plugin> plugin(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
  plugin->Reset(48000.0, 64);
  return plugin;
}

void Publish(Kelvorin& k) {
  std::lock_guard<std::mutex> lock(k.StateMutex());
  PerformanceModel& m = k.Model();
  PerformanceState& s = m.activePerformance;
  s = PerformanceState{};
  for (int p = 0; p < kPartCount; ++p) s.pced.parts[p].maxNotes = 4;
  m.performanceActive = true;
  m.performanceGeneration = k.PublishPerformance(s, true);
}

void Submit(Kelvorin& k, int count) {
  for (int i = 0; i < count; ++i) {
    PerformanceCommand c;
    c.kind = i % 4 == 0 ? kCmdVolume : i % 4 == 1 ? kCmdPan : i % 4 == 2 ? kCmdEffectData : kCmdVoiceParam;
    c.part = i % kPartCount;
    c.param = c.kind == kCmdEffectData ? 7 + i % 48 : c.kind == kCmdVoiceParam ? i % 76 : -1;
    c.value = c.kind == kCmdVoiceParam ? i % 2 : i % 50;
    k.SubmitUiPerformanceCommand(c, "");
  }
}

void BM_AudioIntakePublicationAnd256Edits(benchmark::State& state) {
  auto plugin = MakePlugin();
  auto& k = static_cast<Kelvorin&>(*plugin);
  for (auto _ : state) {
    state.PauseTiming();
    Publish(k);
    Submit(k, 256);
    state.ResumeTiming();
    k.ProcessBlock(nullptr, nullptr, 0);  // adopt, consume 256, publish the snapshot
    state.PauseTiming();
    k.OnIdle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AudioIntakePublicationAnd256Edits)->Unit(benchmark::kMicrosecond);

void BM_UiAdoptionWithFullLog(benchmark::State& state) {
  auto plugin = MakePlugin();
  auto& k = static_cast<Kelvorin&>(*plugin);
  for (auto _ : state) {
    state.PauseTiming();
    Publish(k);
    Submit(k, 1);
    k.ProcessBlock(nullptr, nullptr, 0);  // a snapshot that confirms the first edit only
    Submit(k, 255);                        // the log is full: 255 edits to replay
    std::unique_lock<std::mutex> lock(k.StateMutex());
    state.ResumeTiming();
    k.AdoptAudioSelectedPerformance();
    state.PauseTiming();
    lock.unlock();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UiAdoptionWithFullLog)->Unit(benchmark::kMicrosecond);

}  // namespace
