// The MIDI map's costs: one control change on the audio thread in the worst
// case (one controller on every parameter target, mixer function and preset
// step, a Performance playing, pickup mode), and the idle drains with full
// rings.

#include <benchmark/benchmark.h>

#include "kit/headless_host.h"
#include "plugin/kelvorin.h"

namespace {

struct Rig {
  kit::HeadlessHost host{kit::EAPI::kAPIVST3};
  Rig() {
    host.Reset(48000.0, 64);
    k().ActivatePerformance(vzor::PerformanceState{}, "", false);
    host.Process(64);  // the audio thread plays it
  }
  Kelvorin& k() { return host.PlugAs<Kelvorin>(); }
  vzor::MidiMap& map() { return k().LearnMap(); }
  void AssignEverything(int cc) {
    for (int i = 0; i < 160; ++i) map().SetParamCc(i, cc);
    for (int t = 0; t < 32; ++t) map().SetPerformanceCc(t, cc);
    map().SetActionCc(0, cc);
    map().SetActionCc(1, cc);
  }
};

void BM_HandleCcWorstCase(benchmark::State& state) {
  Rig r;
  r.AssignEverything(20);
  r.map().SetKnobMode(vzor::MidiMap::kPickup);
  int value = 0;
  for (auto _ : state) {
    r.map().HandleCc(20, value);
    value = (value + 37) % 128;
    if (value < 37) {
      state.PauseTiming();
      r.map().DrainActions();  // keeps the rings from staying full
      r.map().DrainPresetSteps();
      r.host.Idle();
      state.ResumeTiming();
    }
  }
  state.SetLabel("ns per message");
}
BENCHMARK(BM_HandleCcWorstCase);

void BM_DrainLearnFull(benchmark::State& state) {
  Rig r;
  const std::string on = R"({"op":"setActive","active":true})", select = R"({"op":"selectTarget","paramIdx":5})";
  r.k().OnMessage(218, -1, static_cast<int>(on.size()), on.data());
  for (auto _ : state) {
    state.PauseTiming();
    r.k().OnMessage(218, -1, static_cast<int>(select.size()), select.data());
    for (int n = 0; n < 64; ++n) r.map().HandleCc(n, 1);
    state.ResumeTiming();
    r.map().DrainLearn();
  }
}
BENCHMARK(BM_DrainLearnFull)->Unit(benchmark::kMicrosecond);

void BM_DrainActionsFull(benchmark::State& state) {
  Rig r;
  r.map().SetKnobMode(vzor::MidiMap::kJump);
  for (int t = 0; t < 32; ++t) r.map().SetPerformanceCc(t, t % 4 == 2 || t % 4 == 3 ? 30 : 31);
  for (auto _ : state) {
    state.PauseTiming();
    for (int n = 0; n < 64; ++n) r.map().HandleCc(31, n % 2 ? 0 : 127);  // pan and volume: 128 entries
    state.ResumeTiming();
    r.map().DrainActions();
    state.PauseTiming();
    r.host.Idle();  // the audio side takes the commands
    r.host.Process(64);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DrainActionsFull)->Unit(benchmark::kMicrosecond);

void BM_DrainPresetStepsFull(benchmark::State& state) {
  Rig r;
  r.map().SetActionCc(1, 40);
  for (auto _ : state) {
    state.PauseTiming();
    for (int n = 0; n < 32; ++n) {
      r.map().HandleCc(40, 0);
      r.map().HandleCc(40, 127);
    }
    state.ResumeTiming();
    r.map().DrainPresetSteps();
  }
}
BENCHMARK(BM_DrainPresetStepsFull)->Unit(benchmark::kMicrosecond);

}  // namespace
