// ProcessBlock of the whole plug-in object at 48 kHz in 64-frame blocks with
// 32 voices sounding, reported as a real-time factor (seconds of audio per
// second of processing): plain, with LFO pitch and amplitude modulation, with
// a dense stream of MIDI events, with one note sounding at 32-voice
// polyphony (what an idle voice still costs), and the library load of real
// sounds (eight factory voices across algorithms and feedback levels).

#include <benchmark/benchmark.h>

#include <vector>

#include "busy_plugin.h"
#include "library_performance.h"

namespace {

using plugin_bench::kBlock;
using plugin_bench::kRate;
using plugin_bench::MakeBusyPlugin;

void ReportRealTime(benchmark::State& state) {
  state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate,
                                                    benchmark::Counter::kIsRate);
}

void BM_ProcessBlock32Voices(benchmark::State& state) {
  auto plugin = MakeBusyPlugin();
  std::vector<double> left(kBlock), right(kBlock);
  double* outs[2] = {left.data(), right.data()};
  for (auto _ : state) {
    plugin->ProcessBlock(nullptr, outs, kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  ReportRealTime(state);
}
BENCHMARK(BM_ProcessBlock32Voices);

void BM_ProcessBlock32VoicesLfo(benchmark::State& state) {
  auto plugin = MakeBusyPlugin(32, true);
  std::vector<double> left(kBlock), right(kBlock);
  double* outs[2] = {left.data(), right.data()};
  for (auto _ : state) {
    plugin->ProcessBlock(nullptr, outs, kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  ReportRealTime(state);
}
BENCHMARK(BM_ProcessBlock32VoicesLfo);

// One note held at 32-voice polyphony: the other 31 voices have never
// sounded since the reset.
void BM_ProcessBlockOneNote(benchmark::State& state) {
  auto plugin = MakeBusyPlugin(1);
  std::vector<double> left(kBlock), right(kBlock);
  double* outs[2] = {left.data(), right.data()};
  for (auto _ : state) {
    plugin->ProcessBlock(nullptr, outs, kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  ReportRealTime(state);
}
BENCHMARK(BM_ProcessBlockOneNote);

// Every block brings sixteen events at scattered offsets, so the render is
// cut into many short pieces.
void BM_ProcessBlockEventDense(benchmark::State& state) {
  auto plugin = MakeBusyPlugin();
  std::vector<double> left(kBlock), right(kBlock);
  double* outs[2] = {left.data(), right.data()};
  int n = 0;
  for (auto _ : state) {
    plugin_bench::QueueDenseEvents(*plugin, n);
    plugin->ProcessBlock(nullptr, outs, kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  ReportRealTime(state);
}
BENCHMARK(BM_ProcessBlockEventDense);

// 32 voices of factory voices, struck again part by part.
void BM_ProcessBlockLibrary(benchmark::State& state) {
  auto plugin = library_bench::MakeLibraryPlugin();
  std::vector<double> left(kBlock), right(kBlock);
  double* outs[2] = {left.data(), right.data()};
  long block = 0;
  for (auto _ : state) {
    library_bench::Play(*plugin, block++);
    plugin->ProcessBlock(nullptr, outs, kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  ReportRealTime(state);
}
BENCHMARK(BM_ProcessBlockLibrary);

}  // namespace
