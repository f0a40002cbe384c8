// The VST3 component's process at 48 kHz, 512 frames, 32 voices sounding,
// in 64 bits (rendered in place) and 32 bits (through the scratch buffers
// and the conversion): the difference is the share the conversion adds.
// And an idle instance called as Ardour calls it (32 bits, empty parameter
// changes and events, a list for output changes, a transport): set beside
// bench_plugin_idle's slots-off load, it shows what the VST3 layer adds.

#include <benchmark/benchmark.h>

#include "formats/vst3/vst3_component.h"
#include "test_host.h"

using namespace vst3_test;

namespace {

void ProcessBlock(benchmark::State& state, int32 sampleSize) {
  auto* comp = vst3::Vst3Component::Create();
  Driver d(static_cast<IComponent*>(comp));
  d.Initialize();
  d.Start(48000, 512, sampleSize);
  // 32 notes over two octaves and a half, held.
  EventList notes;
  for (int i = 0; i < 32; ++i) notes.NoteOn(i, static_cast<int16>(i % 16), static_cast<int16>(40 + i), 0.8f);
  d.Process(512, &notes);
  for (int i = 0; i < 20; ++i) d.Process(512);
  for (auto _ : state) {
    d.Process(512);
    benchmark::DoNotOptimize(d.left.data());
  }
  state.SetItemsProcessed(state.iterations() * 512);
}

void BM_Vst3Process64(benchmark::State& state) { ProcessBlock(state, kSample64); }
void BM_Vst3Process32(benchmark::State& state) { ProcessBlock(state, kSample32); }

void BM_Vst3ProcessIdle(benchmark::State& state) {
  auto* comp = vst3::Vst3Component::Create();
  Driver d(static_cast<IComponent*>(comp));
  ParamChanges outParams;
  d.outParams = &outParams;
  d.Initialize();
  d.Start(48000, 512, kSample32);
  ParamChanges in;
  EventList events, out;
  ProcessContext context{};
  context.state = kTempoValid | kTimeSigValid | kProjectTimeMusicValid;
  context.sampleRate = 48000.0;
  context.tempo = 120.0;
  context.timeSigNumerator = context.timeSigDenominator = 4;
  for (auto _ : state) {
    d.Process(512, &events, &in, &out, &context);
    out.events.clear();
    outParams.queues.clear();
    benchmark::DoNotOptimize(d.left.data());
  }
  state.SetItemsProcessed(state.iterations() * 512);
}

}  // namespace

BENCHMARK(BM_Vst3ProcessIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vst3Process64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vst3Process32)->Unit(benchmark::kMicrosecond);
