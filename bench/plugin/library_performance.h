// The library load that the process-block benchmark and the callgrind driver
// measure: 32 voices of real sounds. Eight factory voices, chosen across the
// algorithms and feedback levels the library uses (library_voices.json says
// by which rule; the records are fixed bench data, so the load stays the same
// whatever becomes of the factory library), play four notes each in the eight
// parts of a Performance, no effect chosen. One part strikes its notes again
// every 32 blocks, a part after the other, so that decaying sounds are heard
// at every stage of their envelopes instead of dying out.
#pragma once

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/performance/full_performance.h"
#include "kit/make_plug.h"
#include "performance/performance_state.h"
#include "plugin/kelvorin.h"
#include "presets/preset_library.h"

namespace library_bench {

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr int kParts = vzor::kPartCount;
constexpr int kNotesPerPart = 4;
constexpr int kRestrikeBlocks = 32;

// Part p's four keys, spread over the keyboard a part after the other.
inline int Key(int part, int n) { return 36 + part * 3 + n * 7; }

inline std::unique_ptr<vzor::PerformanceState> LibraryPerformance() {
  std::ifstream in(KELVORIN_LIBRARY_VOICES);
  nlohmann::json const doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc["voices"].is_array() || doc["voices"].size() != size_t(kParts))
    throw std::runtime_error(std::string("cannot read the eight voices of ") + KELVORIN_LIBRARY_VOICES);
  auto s = std::make_unique<vzor::PerformanceState>();
  for (int p = 0; p < kParts; ++p) {
    s->pced.parts[p].maxNotes = kNotesPerPart;
    s->pced.parts[p].receiveChannel = uint8_t(p);
    vzor::VoiceDocument::ReadVoiceArray(s->partVoices[p], doc["voices"][size_t(p)]["voice"]);
  }
  return s;
}

// Block `block` of the load: the part whose turn it is strikes its keys
// again (at block 0, every part strikes them for the first time).
inline void Play(kit::Plugin& plugin, long block) {
  if (block % kRestrikeBlocks != 0) return;
  int const first = block == 0 ? 0 : int((block / kRestrikeBlocks) % kParts);
  int const last = block == 0 ? kParts : first + 1;
  for (int p = first; p < last; ++p)
    for (int n = 0; n < kNotesPerPart; ++n) {
      if (block != 0) plugin.ProcessMidiMsg(kit::IMidiMsg::NoteOff(p, Key(p, n), 0, 0));
      plugin.ProcessMidiMsg(kit::IMidiMsg::NoteOn(p, Key(p, n), 100, 0));
    }
}

// The plug-in with the library Performance in force, before its first block.
inline std::unique_ptr<kit::Plugin> MakeLibraryPlugin() {
  setenv("TMPDIR", "/tmp", 0);
  std::unique_ptr<kit::Plugin> plugin(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
  plugin->Reset(kRate, kBlock);
  plugin->SetParameterValue(vzor::kParamPolyphony, 1.0);  // 32 voices
  perf_bench::PutInForce(*plugin, *LibraryPerformance());
  return plugin;
}

}  // namespace library_bench
