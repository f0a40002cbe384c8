// render_factory <output folder> [--only <folder/name>]...
//
// Auditions the factory library: renders every factory voice (a held C4 of
// 2 s and its release, the phrase C3 E3 G3 C4, and the chord C4 E4 G4 C5)
// and every Performance (a note in each used part, then all together) into
// 32-bit float stereo WAV files at 48 kHz, one sub-folder per kind and
// category, through the plug-in object with the preset applied as a load
// applies it. index.tsv lists each file with its folder, peak and RMS in
// dBFS. --only limits the run to the named presets ("Bass/Rubber",
// "Keyboard/Jazz Club"). A test tool, not part of the product.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "performance/performance_state.h"
#include "sysex/performance_file.h"
#include "tools/factory_audition.h"

namespace fs = std::filesystem;
using namespace vzor::test;

namespace {

RenderRequest Notes(const std::vector<std::pair<double, int>>& onsets, double hold, double seconds, int channel = 0) {
  RenderRequest r;
  for (const auto& [at, note] : onsets) {
    r.events.push_back({at, channel, note, 100});
    r.events.push_back({at + hold, channel, note, 0});
  }
  r.seconds = seconds;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: render_factory <output folder> [--only <folder/name>]...\n");
    return 2;
  }
  const fs::path out = argv[1];
  std::set<std::string> only;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--only" && i + 1 < argc) only.insert(argv[++i]);
    else {
      std::fprintf(stderr, "render_factory: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  // Logs and the data folder of the plug-in object stay out of the user's.
  const fs::path scratch = out / ".home";
  fs::create_directories(scratch);
  setenv("HOME", scratch.c_str(), 1);
  setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);

  std::ofstream index(out / "index.tsv");
  index << "file\tfolder\tpeak dBFS\tRMS dBFS\n";
  int written = 0;
  for (const FactoryPreset& p : LoadFactoryPresets()) {
    if (!only.empty() && !only.count(p.folder + "/" + p.name)) continue;
    const fs::path folder = out / (p.performance ? "Performances" : "Voices") / p.folder;
    fs::create_directories(folder);
    std::vector<std::pair<std::string, RenderRequest>> takes;
    if (!p.performance) {
      takes.emplace_back("held", Notes({{0.0, 60}}, 2.0, 4.0));
      takes.emplace_back("phrase", Notes({{0.0, 48}, {0.5, 52}, {1.0, 55}, {1.5, 60}}, 0.45, 4.0));
      RenderRequest chord = Notes({{0.0, 60}, {0.0, 64}, {0.0, 67}, {0.0, 72}}, 2.0, 4.0);
      takes.emplace_back("chord", chord);
    } else {
      vzor::PerformanceState state;
      if (!vzor::ReadPerformanceJson(p.document, state)) {
        std::fprintf(stderr, "render_factory: %s is no Performance\n", p.path.c_str());
        return 1;
      }
      RenderRequest all;
      all.seconds = 4.0;
      for (int k = 0; k < vzor::kPartCount; ++k) {
        const vzor::PerformancePart& part = state.pced.parts[k];
        if (part.maxNotes == 0) continue;
        const int note = std::clamp(60, static_cast<int>(part.lowNote), static_cast<int>(part.highNote));
        const int channel = part.receiveChannel >= 16 ? 0 : part.receiveChannel;
        takes.emplace_back("part" + std::to_string(k + 1), Notes({{0.0, note}}, 2.0, 4.0, channel));
        all.events.push_back({0.0, channel, note, 100});
        all.events.push_back({2.0, channel, note, 0});
      }
      takes.emplace_back("all", all);
    }
    for (const auto& [take, request] : takes) {
      const RenderedAudio audio = RenderFactoryPreset(p, request);
      const std::string file = p.name + " - " + take + ".wav";
      std::string error;
      if (!WriteFloatWav((folder / file).string(), audio, error)) {
        std::fprintf(stderr, "render_factory: %s\n", error.c_str());
        return 1;
      }
      char line[64];
      std::snprintf(line, sizeof line, "\t%.1f\t%.1f\n", PeakDb(audio), RmsDb(audio));
      index << fs::relative(folder / file, out).generic_string() << '\t' << p.folder << line;
      ++written;
    }
  }
  if (written == 0) {
    std::fprintf(stderr, "render_factory: no preset rendered\n");
    return 1;
  }
  std::printf("render_factory: %d files and index.tsv written to %s\n", written, out.c_str());
  return 0;
}
