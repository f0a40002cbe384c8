// Learned controllers step through presets: the summed presses become one
// ordinary loadVoice or loadPerformance request, answered to the editor like
// its own. UI thread.

#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/kelvorin.h"
#include "presets/preset_library.h"

void Kelvorin::StepPreset(int steps) {
  bool performance = false;
  std::string performancePath;
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    performance = library_.model.performanceActive;
    performancePath = library_.model.performancePath;
  }
  // The caches hold what the editor last received; only an empty one is
  // filled here (without tags).
  if (library_.navVoices.empty() || library_.navPerformances.empty()) {
    const vzor::LibraryRoots roots = vzor::PresetLibrary::Roots();
    nlohmann::json voices = vzor::PresetLibrary::ListVoices(roots.voices, false);
    voices.push_back(vzor::PresetLibrary::BuiltinInitVoiceEntry());
    nlohmann::json performances = vzor::PresetLibrary::ListPerformances(roots, false);
    vzor::PresetLibrary::AppendBuiltinPerformances(performances);
    vzor::PresetLibrary::CacheEntries(library_.navVoices, voices);
    vzor::PresetLibrary::CacheEntries(library_.navPerformances, performances);
  }
  nlohmann::json request;
  if (!performance) {
    const std::string current = CurrentVoicePath();
    if (current.empty()) return;
    const std::string next =
        vzor::PresetLibrary::StepInScope(library_.voiceScope, library_.navVoices, current, steps);
    if (next.empty()) return;
    request = {{"operation", "loadVoice"}, {"path", next}};
  } else {
    if (performancePath.empty()) return;
    // Older states may name Init SINGLE "builtin:init".
    const auto builtin = vzor::PresetLibrary::FindBuiltinPerformance(performancePath);
    const std::string current =
        builtin ? builtin->libraryPath
                : vzor::PresetLibrary::UiPathFor(performancePath, vzor::PresetLibrary::Roots().performances);
    const std::string next =
        vzor::PresetLibrary::StepInScope(library_.performanceScope, library_.navPerformances, current, steps);
    if (next.empty()) return;
    request = {{"operation", "loadPerformance"}, {"path", next}};
  }
  HandlePresetAction(request.dump());
}
