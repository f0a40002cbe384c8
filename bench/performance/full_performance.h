// The full Performance that the Performance benchmarks and the callgrind
// driver measure: eight parts on four chips, 32 voices sounding with all
// four operators, the delay effect with repeats queued, vibrato and own
// LFOs, in the plug-in with five effect slots loaded.
#pragma once

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/make_plug.h"
#include "performance/performance_engine.h"
#include "plugin/kelvorin.h"

namespace perf_bench {

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

inline std::unique_ptr<vzor::PerformanceState> FullPerformance() {
  auto s = std::make_unique<vzor::PerformanceState>();
  s->pced.effectSelect = 1;
  s->effect.bytes[vzor::kDelayTime] = 20;
  s->effect.bytes[vzor::kDelayFeedback] = 6;
  for (int p = 0; p < 8; ++p) {
    s->pced.parts[p].maxNotes = 4;
    s->pced.parts[p].lfoSelect = 3;
    vzor::VoiceParams& v = s->partVoices[p];
    v[vzor::kAlgorithm] = 7;  // four carriers
    for (int op = 1; op <= 4; ++op) v[vzor::OperatorParamIndex(op, vzor::kOpOutputLevel)] = 85;
    v[vzor::kLfoSpeed] = 60 + p;
    v[vzor::kLfoWave] = p % 3;
    v[vzor::kLfoPitchModDepth] = 30;
    v[vzor::kPitchModSensitivity] = 4;
    v[vzor::kLfoAmpModDepth] = 20;
    v[vzor::kAmpModSensitivity] = 1;
    s->lfoOwn[p] = p >= 4;
  }
  return s;
}

// Puts a Performance in force in the plug-in, as the editor does, and
// renders a first block with it.
inline void PutInForce(kit::Plugin& plugin, const vzor::PerformanceState& perf) {
  auto& k = static_cast<Kelvorin&>(plugin);
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    k.Model().activePerformance = perf;
    k.Model().performanceActive = true;
    k.Model().performanceGeneration = k.PublishPerformance(perf, true);
  }
  std::vector<double> left(kBlock), right(kBlock);
  double* outs[2] = {left.data(), right.data()};
  plugin.ProcessBlock(nullptr, outs, kBlock);
}

// The plug-in playing the full Performance: 32 voices, chorus, delay, EQ,
// compressor and reverb in the five slots, four keys held.
inline std::unique_ptr<kit::Plugin> MakePerformancePlugin() {
  setenv("TMPDIR", "/tmp", 0);
  std::unique_ptr<kit::Plugin> plugin(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
  plugin->Reset(kRate, kBlock);
  plugin->SetParameterValue(vzor::kParamPolyphony, 1.0);  // 32 voices
  const int types[vzor::kFxSlotCount] = {2, 4, 7, 8, 10};  // chorus, delay, EQ, compressor, reverb
  for (int slot = 0; slot < vzor::kFxSlotCount; ++slot) {
    plugin->SetParameterValue(vzor::FxTypeParam(slot), types[slot] / 15.0);
  }
  PutInForce(*plugin, *FullPerformance());
  std::vector<double> left(kBlock), right(kBlock);
  double* outs[2] = {left.data(), right.data()};
  for (int n = 0; n < 4; ++n) plugin->ProcessMidiMsg(kit::IMidiMsg::NoteOn(0, 48 + n * 5, 100, 0));
  plugin->ProcessBlock(nullptr, outs, kBlock);
  return plugin;
}

}  // namespace perf_bench
