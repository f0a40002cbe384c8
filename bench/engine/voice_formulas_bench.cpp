// The voice formulas run per note, per controller change and per control
// tick on the audio thread; these show what one call costs.
#include "engine/voice_formulas.h"

#include <benchmark/benchmark.h>

namespace {

// Starts from the defaults, then sets level, velocity, scaling and bias on all four operators, so
// that those terms have non-zero settings to work with. Operators count from 1 here, not 0.
vzor::VoiceParams BusyVoice() {
  vzor::VoiceParams voice;
  vzor::DefaultVoiceParams(voice);
  voice[vzor::kAlgorithm] = 4;
  voice[vzor::kBreathEgBias] = 60;
  for (int op = 1; op <= 4; ++op) {
    voice[vzor::OperatorParamIndex(op, vzor::kOpOutputLevel)] = 90;
    voice[vzor::OperatorParamIndex(op, vzor::kOpKeyVelocitySensitivity)] = 3;
    voice[vzor::OperatorParamIndex(op, vzor::kOpLevelScaling)] = 40;
    voice[vzor::OperatorParamIndex(op, vzor::kOpEgBiasSensitivity)] = 2;
  }
  return voice;
}

void BM_VoiceLevels(benchmark::State& state) {
  const vzor::VoiceParams voice = BusyVoice();
  int note = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        vzor::VoiceLevels(voice, {.note = note, .foot = 0.7, .ccVolume = 110, .breath = 0.3}));
    // 7 shares no factor with 128, so all 128 notes come up before one repeats: 0, 7, ... 126,
    // then 133 & 127 = 5.
    note = (note + 7) & 127;
  }
}
BENCHMARK(BM_VoiceLevels);

void BM_VoicePitch(benchmark::State& state) {
  const vzor::VoiceParams voice = BusyVoice();
  double pitch = 30.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vzor::VoicePitch(voice, pitch, 12.5, 0.3, 0.4, 0, 7));
    // Fractional pitches climb from 30 in 190 steps to about 100.3, then start again at 30.
    pitch = pitch > 100.0 ? 30.0 : pitch + 0.37;
  }
}
BENCHMARK(BM_VoicePitch);

void BM_LfoDepth(benchmark::State& state) {
  const vzor::VoiceParams voice = BusyVoice();
  int scale = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vzor::LfoDepth({0.5, 0.2, 0.9}, voice, scale));
    // The mask keeps scale within 0..255: after 255 comes 256 & 255 = 0.
    scale = (scale + 1) & 255;
  }
}
BENCHMARK(BM_LfoDepth);

}  // namespace
