// The plug-in loads that the process-block benchmarks and the callgrind
// driver measure: 32 voices at 48 kHz in 64-frame blocks, plain, with LFO
// pitch and amplitude modulation, with one note, and with a dense stream of
// MIDI events in every block.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "kit/make_plug.h"
#include "plugin/kelvorin.h"

namespace plugin_bench {

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

inline std::unique_ptr<kit::Plugin> MakeBusyPlugin(int notes = 32, bool lfo = false) {
  setenv("TMPDIR", "/tmp", 0);
  std::unique_ptr<kit::Plugin> plugin(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
  plugin->Reset(kRate, kBlock);
  plugin->SetParameterValue(vzor::kParamPolyphony, 1.0);  // 32 voices
  // All four operators sounding, so that every voice does full work.
  for (int op = 0; op < 4; ++op) plugin->SetParameterValue(op * 19 + 7, 0.9);
  plugin->SetParameterValue(vzor::kAlgorithm, 1.0);
  if (lfo) {
    // A fast triangle on pitch and amplitude, every operator modulated.
    plugin->SetParameterValue(vzor::kLfoWave, 2.0 / 3.0);
    plugin->SetParameterValue(vzor::kLfoSpeed, 0.7);
    plugin->SetParameterValue(vzor::kLfoPitchModDepth, 0.5);
    plugin->SetParameterValue(vzor::kPitchModSensitivity, 6.0 / 7.0);
    plugin->SetParameterValue(vzor::kLfoAmpModDepth, 0.5);
    plugin->SetParameterValue(vzor::kAmpModSensitivity, 2.0 / 3.0);
    for (int op = 1; op <= 4; ++op)
      plugin->SetParameterValue(vzor::OperatorParamIndex(op, vzor::kOpAmplitudeModEnable), 1.0);
  }
  std::vector<double> left(kBlock), right(kBlock);
  double* outs[2] = {left.data(), right.data()};
  plugin->ProcessBlock(nullptr, outs, kBlock);
  for (int v = 0; v < notes; ++v) plugin->ProcessMidiMsg(kit::IMidiMsg::NoteOn(0, 36 + v * 2, 100, 0));
  plugin->ProcessBlock(nullptr, outs, kBlock);
  return plugin;
}

// Sixteen note events at scattered offsets, a controller and a pitch bend:
// the render of the block that follows is cut into many short pieces.
inline void QueueDenseEvents(kit::Plugin& plugin, int& n) {
  for (int e = 0; e < 8; ++e, ++n) {
    const int note = 36 + (n * 2) % 64;
    plugin.ProcessMidiMsg(kit::IMidiMsg::NoteOff(0, note, 0, (e * 8) % kBlock));
    plugin.ProcessMidiMsg(kit::IMidiMsg::NoteOn(0, note, 100, (e * 8 + 3) % kBlock));
  }
  plugin.ProcessMidiMsg(kit::IMidiMsg::ControlChange(0, 1, n % 128, 17));
  plugin.ProcessMidiMsg(kit::IMidiMsg(41, 0xE0, static_cast<uint8_t>(n % 128), 64));
}

}  // namespace plugin_bench
