// What the MIDI map reads and asks of the plug-in: the audio thread's
// Performance copy and solo word, the parameter ring, mixer edits, the
// editor's window and the library folder.

#include "performance/performance_command.h"
#include "plugin/kelvorin.h"
#include "presets/preset_library.h"

// Audio thread.
bool Kelvorin::PlaysPerformance() const { return perf_.perfModeAudio.load(std::memory_order_relaxed); }

vzor::MidiMapHost::PartMixer Kelvorin::AudioPartMixer(int part) const {
  const vzor::PerformanceState& state = perf_.audioPerf.state;
  const auto p = static_cast<size_t>(part);
  return {state.pan[p], state.pced.parts[p].volume, state.pced.parts[p].output == 0};
}

int32_t Kelvorin::SoloPart() const { return perf_.soloRequest.load(std::memory_order_relaxed); }

void Kelvorin::PushParamValue(int paramIdx, double normalized) { paramFifo_.Push({paramIdx, normalized}); }

// UI thread.
int32_t Kelvorin::ExchangeSoloPart(int32_t part) { return perf_.soloRequest.exchange(part, std::memory_order_relaxed); }

void Kelvorin::MarkLibraryStateChanged() { editor_.uiRefreshPending.store(true, std::memory_order_release); }

void Kelvorin::SubmitMixerEdit(int kind, int part, int value) {
  vzor::PerformanceCommand command;
  command.kind = kind;
  command.part = part;
  command.param = -1;
  command.value = value;
  SubmitUiPerformanceCommand(command, "");
}

kit::NativeWindow* Kelvorin::DialogOwner() const { return editor_.window.parent; }

std::filesystem::path Kelvorin::LibraryRoot() const { return vzor::PresetLibrary::Roots().root; }
