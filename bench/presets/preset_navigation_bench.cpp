// Preset navigation over navigation caches of 10,000 voices, 1,000 of them in
// the current preset's folder, with a browser scope of 5,000 references:
// the stepping functions alone (through the scope, and through the folder
// when the scope lacks the current preset), then a learned controller's step
// through the plug-in, which also loads the voice it reaches and answers the
// editor. Each iteration is one step.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "kit/headless_host.h"
#include "plugin/kelvorin.h"
#include "presets/factory_presets.h"
#include "presets/preset_library.h"
#include "support/isolated_home.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 10000;
constexpr int kFolderEntries = 1000;
constexpr int kScopeEntries = 5000;

std::string Reference(int index) {
  char name[48];
  // The first folder is the current one; the others share out the rest.
  const int folder = index < kFolderEntries ? 0 : 1 + (index - kFolderEntries) % 9;
  std::snprintf(name, sizeof name, "Set %d/Voice %05d.klv", folder, index);
  return name;
}

std::vector<vzor::NavEntry> Cache() {
  std::vector<vzor::NavEntry> cache;
  for (int i = 0; i < kEntries; ++i) {
    const std::string path = Reference(i);
    cache.push_back({path, fs::path(path).stem().string(), false});
  }
  cache.push_back({"builtin:init", "Init", true});
  return cache;
}

// The browser's list: every entry of the current folder and 4,000 others,
// in a shuffled order, as a sort by another column gives.
std::vector<std::string> Scope() {
  std::vector<std::string> scope;
  for (int i = 0; i < kScopeEntries; ++i) scope.push_back(Reference(i));
  std::shuffle(scope.begin(), scope.end(), std::mt19937(3));
  return scope;
}

void BM_StepInScope(benchmark::State& state) {
  const std::vector<vzor::NavEntry> cache = Cache();
  const std::vector<std::string> scope = Scope();
  std::string current = Reference(500);
  for (auto _ : state) {
    current = vzor::PresetLibrary::StepInScope(scope, cache, current, 1);
    benchmark::DoNotOptimize(current);
  }
}
BENCHMARK(BM_StepInScope)->Unit(benchmark::kMicrosecond);

void BM_StepInFolder(benchmark::State& state) {
  const std::vector<vzor::NavEntry> cache = Cache();
  const std::vector<std::string> scope = {Reference(kEntries - 1)};  // hides the current preset
  std::string current = Reference(500);
  for (auto _ : state) {
    current = vzor::PresetLibrary::StepInScope(scope, cache, current, 1);
    benchmark::DoNotOptimize(current);
  }
}
BENCHMARK(BM_StepInFolder)->Unit(benchmark::kMicrosecond);

// The same library as voice files on disk, made once.
struct Library {
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv env;
  Library() {
    home.Apply(env, "");
    const fs::path voices = home.Home() / "Documents/Kelvorin/Voices";
    for (int i = 0; i < kEntries; ++i) {
      const fs::path file = voices / Reference(i);
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary)
          << R"({"format": "com.kelvorin.voice", "kind": "voice", "name": "", "voice": {"op1.output_level": )"
          << i % 100 << "}}\n";
    }
  }
};

void PluginSteps(benchmark::State& state, bool scoped) {
  static Library library;
  kit::HeadlessHost host{kit::EAPI::kAPIVST3};
  host.Reset(48000.0, 64);
  host.OpenEditor(false);
  Kelvorin& k = host.PlugAs<Kelvorin>();
  k.SendPresetLibrary();  // fills the caches, outside the timing
  nlohmann::json paths = nlohmann::json::array();
  if (scoped) {
    for (const std::string& reference : Scope()) paths.push_back(reference);
  }
  k.HandlePresetAction(nlohmann::json({{"operation", "setNavScope"}, {"kind", "voice"}, {"paths", paths}}).dump());
  k.HandlePresetAction(nlohmann::json({{"operation", "loadVoice"}, {"path", Reference(500)}}).dump());
  // The cache also holds the factory voices, which are put in every library, and Init.
  const size_t expected = kEntries + vzor::FactoryPresets::PathSets()->voices.size() + 1;
  if (k.VoiceNavCache().size() != expected || k.CurrentVoicePath() != Reference(500)) {
    state.SkipWithError("the library did not load");
    return;
  }
  const std::string start = k.CurrentVoicePath();
  for (auto _ : state) {
    host.ClearRecordings();
    k.StepPreset(1);
  }
  if (k.CurrentVoicePath() == start) state.SkipWithError("no step was taken");
}

void BM_PluginStepInScope(benchmark::State& state) { PluginSteps(state, true); }
BENCHMARK(BM_PluginStepInScope)->Unit(benchmark::kMillisecond);

void BM_PluginStepInFolder(benchmark::State& state) { PluginSteps(state, false); }
BENCHMARK(BM_PluginStepInFolder)->Unit(benchmark::kMillisecond);

}  // namespace
