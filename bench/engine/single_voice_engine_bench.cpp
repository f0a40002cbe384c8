// How fast the single-voice engine renders compared with real time at the
// chip rate: 32 voices sounding on 4 chips, with the LFO and its pitch and
// amplitude modulation active (so every phase step is computed per sample).
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/single_voice_engine.h"

namespace {

constexpr double kChipRate = 3579545.0 / 64.0;

void BM_SingleVoice32VoicesOn4Chips(benchmark::State& state) {
  const bool modulated = state.range(1) != 0;
  auto engine = std::make_unique<vzor::SingleVoiceEngine>();
  engine->SetPolyphony(32);
  engine->SetVoiceParam(vzor::kAlgorithm, 4);
  engine->SetVoiceParam(vzor::OperatorParamIndex(2, vzor::kOpOutputLevel), 80);
  engine->SetVoiceParam(vzor::OperatorParamIndex(3, vzor::kOpOutputLevel), 90);
  engine->SetVoiceParam(vzor::OperatorParamIndex(4, vzor::kOpOutputLevel), 70);
  if (modulated) {
    engine->SetVoiceParam(vzor::kLfoSpeed, 75);
    engine->SetVoiceParam(vzor::kLfoPitchModDepth, 40);
    engine->SetVoiceParam(vzor::kPitchModSensitivity, 3);
    engine->SetVoiceParam(vzor::kLfoAmpModDepth, 40);
    engine->SetVoiceParam(vzor::kAmpModSensitivity, 2);
  }
  for (int v = 0; v < 32; ++v) engine->NoteOn(36 + v * 2, 100);
  const int block = static_cast<int>(state.range(0));
  std::vector<float> left(block), right(block);
  for (auto _ : state) {
    engine->Render(left.data(), right.data(), block);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  // Seconds of audio per second of work: the real-time factor.
  state.counters["realtime_factor"] =
      benchmark::Counter(block / kChipRate, benchmark::Counter::kIsIterationInvariantRate);
  state.SetItemsProcessed(state.iterations() * block);
}
// The shared LFO alone, with pitch and amplitude depth, over four chips
// with nothing sounding, in renders of a plug-in block at 48 kHz: what its
// steps cost the engine and the chips beyond the voices. Wave 2 (triangle)
// at the plug-in LFO load's speed, or 3 (noise) at its fastest, where steps
// often come to the position the LFO has.
void BM_SingleVoiceLfoOn4ChipsIdle(benchmark::State& state) {
  auto engine = std::make_unique<vzor::SingleVoiceEngine>();
  engine->SetPolyphony(32);
  engine->SetVoiceParam(vzor::kLfoWave, static_cast<int>(state.range(0)));
  engine->SetVoiceParam(vzor::kLfoSpeed, static_cast<int>(state.range(1)));
  engine->SetVoiceParam(vzor::kLfoPitchModDepth, 50);
  engine->SetVoiceParam(vzor::kPitchModSensitivity, 6);
  engine->SetVoiceParam(vzor::kLfoAmpModDepth, 50);
  engine->SetVoiceParam(vzor::kAmpModSensitivity, 2);
  constexpr int kBlock = 74;
  std::vector<float> left(kBlock), right(kBlock);
  for (auto _ : state) {
    engine->Render(left.data(), right.data(), kBlock);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_SingleVoiceLfoOn4ChipsIdle)->ArgNames({"wave", "speed"})->Args({2, 69})->Args({3, 99});

BENCHMARK(BM_SingleVoice32VoicesOn4Chips)
    ->ArgNames({"block", "lfo"})
    ->Args({64, 0})
    ->Args({512, 0})
    ->Args({512, 1});

}  // namespace
