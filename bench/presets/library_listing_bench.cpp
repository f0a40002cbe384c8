// The PresetLibrary message over a library of 10,000 voice files (half of
// them tagged) in 500 folders, generated once into a temporary folder:
// without tags, with tags from a warm cache, and from a cold cache (every
// file read once). Counters: the message's size and the files read.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kit/base64.h"
#include "kit/headless_host.h"
#include "plugin/kelvorin.h"
#include "presets/preset_library.h"
#include "presets/preset_tags.h"
#include "support/isolated_home.h"

namespace {

namespace fs = std::filesystem;

// Together with kFilesPerFolder this gives 500 x 20 = 10,000 files, the number Report divides by
// for bytes_per_entry, so changing either constant resizes the library and keeps that counter in
// step.
constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 20;

// A voice document of the size and shape the program writes.
std::string VoiceText(std::mt19937& random, int index, bool tagged) {
  nlohmann::json voice = nlohmann::json::object();
  static const char* kOperatorKeys[] = {"attack_rate",      "decay1_rate",   "decay2_rate",    "release_rate",
                                        "decay1_level",     "output_level",  "rate_scaling",   "level_scaling",
                                        "frequency",        "fine",          "detune",         "waveform",
                                        "eg_shift",         "fixed",         "fixed_range",    "key_velocity",
                                        "amplitude_mod_enable", "operator_enable", "fine_fixed"};
  for (int op = 1; op <= 4; ++op) {
    for (const char* key : kOperatorKeys) voice["op" + std::to_string(op) + "." + key] = random() % 100;
  }
  // With the 4 x 19 operator values above, each voice object holds 104 numbers, each from 0 to 99.
  for (int p = 0; p < 28; ++p) voice["voice.param_" + std::to_string(p)] = random() % 100;
  nlohmann::json effects = nlohmann::json::object();
  for (int slot = 1; slot <= 5; ++slot) {
    effects["fx" + std::to_string(slot) + ".type"] = 0.0;
    for (int p = 0; p < 8; ++p) effects["fx" + std::to_string(slot) + ".p" + std::to_string(p)] = (random() % 1000) / 1000.0;
  }
  nlohmann::json document = {{"format", "com.kelvorin.voice"},
                             {"kind", "voice"},
                             {"formatVersion", 1},
                             {"name", "Voice " + std::to_string(index)},
                             {"createdWith", {{"name", "Kelvorin"}, {"version", "1.0.2"}}},
                             {"patch", {{"volumeDb", 0.0}}},
                             {"effects", effects},
                             {"voice", voice}};
  if (tagged) document["meta"] = {{"tags", {"Bass", "Lead"}}};
  return document.dump(2) + "\n";
}

// The constructor applies the isolated home before it writes anything, so the voices land under
// that home. Members are destroyed in reverse order, so env goes before home.
struct Library {
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv env;
  Library() {
    home.Apply(env, "");
    // A fixed seed gives the same values in every run, which keeps runs comparable.
    std::mt19937 random(7);
    const fs::path voices = home.Home() / "Documents/Kelvorin/Voices";
    int index = 0;
    for (int folder = 0; folder < kFolders; ++folder) {
      // Folders are nested two deep, 25 sets to a category: folder 0 is in Category 0 and folder
      // 499 in Category 19.
      const fs::path dir = voices / ("Category " + std::to_string(folder / 25)) / ("Set " + std::to_string(folder));
      fs::create_directories(dir);
      for (int file = 0; file < kFilesPerFolder; ++file, ++index) {
        // The index runs on across folders, so no two file names are alike, and the even ones,
        // 5,000 in all, carry tags. The stream is a temporary, so each file is flushed and closed
        // at the end of the statement, before any listing reads it.
        std::ofstream(dir / ("Voice " + std::to_string(index) + ".klv"), std::ios::binary)
            << VoiceText(random, index, index % 2 == 0);
      }
    }
  }
};

// Built on the first call and kept until the program exits, since the benchmark functions may be
// entered several times. Each of them calls this before it makes its Plugin, so the home and its
// files exist when the plug-in starts.
Library& TheLibrary() {
  static Library library;
  return library;
}

struct Plugin {
  kit::HeadlessHost host{kit::EAPI::kAPIVST3};
  Plugin() {
    host.Reset(48000.0, 64);
    host.OpenEditor(false);
    host.PlugAs<Kelvorin>().SendPresetLibrary();  // the synchronisation runs here, outside the timing
  }
  Kelvorin& plug() { return host.PlugAs<Kelvorin>(); }
  // Sends one more listing and measures its payload: the Base64 text between the first and last
  // single quote of the newest script. For f('QUJD') the quotes are at 2 and 7, so four characters
  // from position 3 are decoded to 3 bytes. It relies on the send having recorded a script, as
  // back() needs one.
  size_t MessageBytes() {
    host.ClearRecordings();
    plug().SendPresetLibrary();
    const std::string& script = host.Scripts().back();
    const size_t open = script.find('\'');
    std::vector<uint8_t> bytes;
    kit::Base64Decode(script.substr(open + 1, script.rfind('\'') - open - 1), bytes);
    return bytes.size();
  }
};

void Report(benchmark::State& state, Plugin& plugin, uint64_t readsBefore) {
  // The reads are worked out before MessageBytes is called, because that sends another listing,
  // whose reads would otherwise be counted too.
  state.counters["files_read_per_listing"] =
      static_cast<double>(vzor::PresetLibrary::PresetFileReads() - readsBefore) / static_cast<double>(state.iterations());
  const size_t bytes = plugin.MessageBytes();
  state.counters["message_bytes"] = static_cast<double>(bytes);
  state.counters["bytes_per_entry"] = static_cast<double>(bytes) / (kFolders * kFilesPerFolder);
}

void BM_ListingWithoutTags(benchmark::State& state) {
  TheLibrary();
  Plugin plugin;
  // Taken after the Plugin's constructor has sent its first listing, so that the reads of the
  // synchronisation stay out of the counter.
  const uint64_t reads = vzor::PresetLibrary::PresetFileReads();
  for (auto _ : state) {
    // Drops the previous iteration's recorded scripts, so that they don't pile up over a long run.
    plugin.host.ClearRecordings();
    plugin.plug().SendPresetLibrary();
  }
  Report(state, plugin, reads);
}
BENCHMARK(BM_ListingWithoutTags)->Unit(benchmark::kMillisecond);

void BM_ListingWithTagsWarm(benchmark::State& state) {
  TheLibrary();
  Plugin plugin;
  plugin.plug().IncludeTagsInListings();
  plugin.plug().SendPresetLibrary();  // fills the cache
  const uint64_t reads = vzor::PresetLibrary::PresetFileReads();
  for (auto _ : state) {
    plugin.host.ClearRecordings();
    plugin.plug().SendPresetLibrary();
  }
  Report(state, plugin, reads);
}
BENCHMARK(BM_ListingWithTagsWarm)->Unit(benchmark::kMillisecond);

void BM_ListingWithTagsCold(benchmark::State& state) {
  TheLibrary();
  Plugin plugin;
  plugin.plug().IncludeTagsInListings();
  // The paths are gathered once, before the loop, so walking the folders is not part of the
  // timing.
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(TheLibrary().home.Home() / "Documents/Kelvorin/Voices"))
    if (e.is_regular_file()) files.push_back(e.path());
  const uint64_t reads = vzor::PresetLibrary::PresetFileReads();
  for (auto _ : state) {
    state.PauseTiming();
    // Every file's tags are forgotten before each listing, with the clock stopped; otherwise only
    // the first iteration would be cold.
    for (const fs::path& f : files) vzor::PresetTags::Forget(f);
    plugin.host.ClearRecordings();
    state.ResumeTiming();
    plugin.plug().SendPresetLibrary();
  }
  Report(state, plugin, reads);
}
// The count is fixed at three because each iteration has to empty the cache again and go through
// all 10,000 files.
BENCHMARK(BM_ListingWithTagsCold)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
