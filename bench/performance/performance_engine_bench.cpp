// A full Performance: eight parts on four chips, 32 voices sounding with all
// four operators, the delay effect with repeats queued, vibrato and own
// LFOs. Through the whole plug-in block (48 kHz, 64 frames, five effect
// slots loaded) and the engine's render alone at the chip rate, each as a
// real-time factor on one core.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "bench/performance/full_performance.h"
#include "engine/resampler.h"
#include "kit/make_plug.h"
#include "performance/performance_engine.h"
#include "plugin/kelvorin.h"

namespace {

using perf_bench::FullPerformance;
using perf_bench::kBlock;
using perf_bench::kRate;

void ReportRealTime(benchmark::State& state, double seconds_per_iteration) {
  state.counters["realtime_x"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * seconds_per_iteration, benchmark::Counter::kIsRate);
}

void BM_PerformanceProcessBlock(benchmark::State& state) {
  std::unique_ptr<kit::Plugin> plugin = perf_bench::MakePerformancePlugin();
  auto& k = static_cast<Kelvorin&>(*plugin);
  std::vector<double> left(kBlock), right(kBlock);
  double* outs[2] = {left.data(), right.data()};
  for (auto _ : state) {
    plugin->ProcessBlock(nullptr, outs, kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  state.counters["voices_busy"] = 0;
  for (const vzor::VoiceSlot& s : k.PerfEngine().voices) state.counters["voices_busy"] += s.Busy() ? 1 : 0;
  ReportRealTime(state, kBlock / kRate);
}
BENCHMARK(BM_PerformanceProcessBlock);

void BM_PerformanceEngineRender(benchmark::State& state) {
  auto engine = std::make_unique<vzor::PerformanceEngine>();
  engine->SetChipCount(4);
  auto perf = FullPerformance();
  engine->LoadPerformance(*perf);
  for (int n = 0; n < 4; ++n) engine->NoteOn(0, 48 + n * 5, 100);
  // One 64-frame host block's worth of chip samples.
  const int n = static_cast<int>(kBlock * vzor::Resampler::kChipRate / kRate + 0.5);
  std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
  for (auto _ : state) {
    engine->Render(left.data(), right.data(), n);
    benchmark::DoNotOptimize(left.data());
  }
  ReportRealTime(state, n / vzor::Resampler::kChipRate);
}
BENCHMARK(BM_PerformanceEngineRender);

}  // namespace

namespace {

// Bursts of 256 edits at the start of one block, against the 1.333 ms of a
// 64-frame block at 48 kHz: whole part voices (kind 11) on parts holding 32
// voices, and single operator values (kind 0).
struct Burst {
  std::unique_ptr<vzor::PerformanceEngine> engine = std::make_unique<vzor::PerformanceEngine>();
  std::unique_ptr<vzor::PublishedPerformance> copy = std::make_unique<vzor::PublishedPerformance>();
  std::vector<vzor::PerformanceCommand> commands;

  Burst() {
    engine->SetChipCount(4);
    copy->state = *FullPerformance();
    copy->enabled = true;
    copy->generation = 1;
    engine->LoadPerformance(copy->state);
  }
  void Sound() {
    for (int n = 0; n < 4; ++n) engine->NoteOn(0, 48 + n * 5, 100);
  }
  void Run(benchmark::State& state) {
    for (auto _ : state) {
      state.PauseTiming();
      Sound();
      state.ResumeTiming();
      for (const vzor::PerformanceCommand& c : commands) benchmark::DoNotOptimize(engine->ApplyCommand(c, *copy));
    }
    state.counters["burst_us"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
};

void BM_VoiceChangeBurst256(benchmark::State& state) {
  Burst b;
  for (int i = 0; i < 256; ++i) {
    vzor::PerformanceCommand c;
    c.generation = 1;
    c.kind = vzor::kCmdVoiceNumber;
    c.part = i % 8;
    c.value = i % 160;
    c.hasVoice = true;
    c.voice = b.copy->state.partVoices[static_cast<size_t>(i % 8)];
    c.voice[vzor::kAlgorithm] = i % 8;
    c.voice[vzor::OperatorParamIndex(1, vzor::kOpAttackRate)] = 10 + i % 20;
    b.commands.push_back(c);
  }
  b.Run(state);
}
BENCHMARK(BM_VoiceChangeBurst256);

void BM_OperatorEditBurst256(benchmark::State& state) {
  Burst b;
  const int rows[] = {vzor::kOpAttackRate, vzor::kOpOutputLevel, vzor::kOpFrequency, vzor::kOpDecay1Rate};
  for (int i = 0; i < 256; ++i) {
    vzor::PerformanceCommand c;
    c.generation = 1;
    c.kind = vzor::kCmdVoiceParam;
    c.part = i % 8;
    c.param = vzor::OperatorParamIndex(1 + (i / 8) % 4, rows[(i / 32) % 4]);
    c.value = 5 + (i / 128) * 3;  // every command changes its value
    b.commands.push_back(c);
  }
  b.Run(state);
}
BENCHMARK(BM_OperatorEditBurst256);

}  // namespace
