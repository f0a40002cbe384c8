// factory_measure: the sound designers' measuring loop (tools/factory/README.md).
//
//   factory_measure [--folder <folder>]... [--sources <dir>] [--documents <dir>]
//                   [--threads N] [--trim <levels dir>] [--out <dir>]
//
// Reads the library from its sources (presets/factory, as factory_design.py
// wrote them: no rebuild needed) or from generated documents (a
// factory-library folder), renders every voice through the plug-in as the
// sound gate does and prints, for each voice of the named folders (all when
// none is named; "Performances" names them all), its nearest neighbours, sine-likeness, centroids, loudness
// at each note against the folder's target, chord peak, tuning, clicks,
// family signature and what the gate would refuse; then the summary table
// of every folder and the Performances' parts. Measures of unchanged
// voices come from a cache, so a change to one folder renders only it.
//
// --trim writes each measured voice's level trim (dB, added to what the
// levels file held) to <levels dir>/<folder>.json, so that its loudness over
// the keyboard centres on the folder's target with the velocity-127 chord's
// peak at or below -2 dBFS (a Performance's loudness at A4, as the gate
// checks it), for the folders named ("Performances" for them, which are
// trimmed only when named or when no folder is); run
// tools/factory_design.py again after it.
// --out writes each folder's report to <dir>/<folder>.md as well.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "tools/factory_gen/factory_source.h"
#include "tools/factory_measures.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace vzor::test;

namespace {

// Raised whenever a measure changes, so that cached measures are not reused.
constexpr int kMeasureVersion = 2;

std::string Slug(std::string folder) {
  std::string out;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (folder.compare(i, 3, " & ") == 0) {
      out += "-and-";
      i += 2;
    } else {
      out += folder[i] == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(folder[i])));
    }
  }
  return out.substr(out.find_first_not_of("- "));
}

std::vector<std::pair<FactoryPreset, std::string>> FromDocuments(const fs::path& root) {
  std::vector<std::pair<FactoryPreset, std::string>> out;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string path = fs::relative(item.path(), root).generic_string();
    out.emplace_back(FactoryPresetOf(path, text.str()), text.str());
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first.path < b.first.path; });
  return out;
}

json ToJson(const VoiceMeasures& m) {
  json lufs = json::object();
  for (const auto& [note, value] : m.lufs) lufs[std::to_string(note)] = value;
  return {{"bands", m.bands}, {"sineShare", m.sineShare}, {"centroidEarly", m.centroidEarly},
          {"centroidLate", m.centroidLate}, {"lufs", lufs}, {"chordPeakDb", m.chordPeakDb},
          {"tuningCents", m.tuningCents}, {"clickDb", m.clickDb}, {"oddEvenDb", m.oddEvenDb},
          {"nasalDb", m.nasalDb}, {"breathDb", m.breathDb}, {"inharmonicCents", m.inharmonicCents},
          {"centroidFall", m.centroidFall}, {"velocityBrightness", m.velocityBrightness},
          {"attackRise", m.attackRise}, {"onsetDb", m.onsetDb}, {"sustainDb", m.sustainDb}};
}

void FromJson(const json& j, VoiceMeasures& m) {
  m.bands = j.at("bands").get<std::array<double, kBandCount>>();
  for (const auto& [note, value] : j.at("lufs").items()) m.lufs[std::stoi(note)] = value.get<double>();
  m.sineShare = j.at("sineShare");
  m.centroidEarly = j.at("centroidEarly");
  m.centroidLate = j.at("centroidLate");
  m.chordPeakDb = j.at("chordPeakDb");
  m.tuningCents = j.at("tuningCents");
  m.clickDb = j.at("clickDb");
  m.oddEvenDb = j.at("oddEvenDb");
  m.nasalDb = j.at("nasalDb");
  m.breathDb = j.at("breathDb");
  m.inharmonicCents = j.at("inharmonicCents");
  m.centroidFall = j.at("centroidFall");
  m.velocityBrightness = j.at("velocityBrightness");
  m.attackRise = j.at("attackRise");
  m.onsetDb = j.at("onsetDb");
  m.sustainDb = j.at("sustainDb");
}

// The trim (dB) that centres the voice's loudness at its checked notes on
// the target, kept so that the chord's peak stays at or below -2 dBFS.
double TrimOf(const VoiceMeasures& m) {
  double low = 1e9, high = -1e9;
  for (const int note : CheckedNotes(m)) low = std::min(low, m.lufs.at(note)), high = std::max(high, m.lufs.at(note));
  return std::min(m.marks.loudnessLufs - 0.5 * (low + high), -2.0 - m.chordPeakDb);
}

void WriteTrims(const fs::path& file, const std::map<std::string, double>& changes) {
  json levels = json::object();
  if (std::ifstream in(file); in) levels = json::parse(in, nullptr, false);
  if (!levels.is_object()) levels = json::object();
  for (const auto& [key, delta] : changes) {
    const double total = levels.value(key, 0.0) + delta;
    levels[key] = std::round(total * 100.0) / 100.0;
  }
  fs::create_directories(file.parent_path());
  std::ofstream(file) << levels.dump(2) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  fs::path sources = FACTORY_SOURCES, documents, levelsDir, outDir, cache = FACTORY_MEASURE_CACHE;
  std::set<std::string> folders;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency() / 2);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool value = i + 1 < argc;
    if (arg == "--folder" && value) folders.insert(argv[++i]);
    else if (arg == "--sources" && value) sources = argv[++i];
    else if (arg == "--documents" && value) documents = argv[++i];
    else if (arg == "--threads" && value) threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    else if (arg == "--trim" && value) levelsDir = argv[++i];
    else if (arg == "--out" && value) outDir = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: factory_measure [--folder <folder>]... [--sources <dir>] [--documents <dir>] "
                   "[--threads N] [--trim <levels dir>] [--out <dir>]\n");
      return 2;
    }
  }
  // Logs and the data folder of the plug-in objects stay out of the user's.
  const fs::path scratch = fs::temp_directory_path() / ("factory-measure-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  setenv("HOME", scratch.c_str(), 1);
  setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);

  std::vector<std::pair<FactoryPreset, std::string>> presets;
  try {
    if (!documents.empty()) {
      presets = FromDocuments(documents);
    } else {
      for (const vzor::factory::Row& row : vzor::factory::BuildRows(sources, "measure")) {
        presets.emplace_back(FactoryPresetOf(row.path, row.text), row.text);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "factory_measure: %s\n", e.what());
    return 1;
  }
  const std::map<std::string, SoundMarks> marks = LoadSoundMarks(sources);
  const auto marksOf = [&](const FactoryPreset& p) {
    const auto it = marks.find(p.path);
    return it != marks.end() ? it->second : SoundMarks{};
  };
  for (const std::string& f : folders) {
    if (f != "Performances" && std::none_of(presets.begin(), presets.end(), [&](const auto& p) { return p.first.folder == f; })) {
      std::fprintf(stderr, "factory_measure: no folder \"%s\"\n", f.c_str());
      return 2;
    }
  }
  const auto selected = [&](const std::string& folder) { return folders.empty() || folders.count(folder); };

  std::vector<const FactoryPreset*> voicePresets, performancePresets;
  std::vector<std::string> texts;
  for (const auto& [p, text] : presets) {
    if (p.performance) {
      if (selected(p.folder) || selected("Performances")) performancePresets.push_back(&p);
    } else {
      voicePresets.push_back(&p);
      texts.push_back(text);
    }
  }
  std::vector<VoiceMeasures> voices(voicePresets.size());
  std::vector<int> offGrid(voicePresets.size());
  fs::create_directories(cache);
  std::atomic<int> rendered{0};
  ParallelFor(voicePresets.size(), threads, [&](size_t i) {
    const FactoryPreset& p = *voicePresets[i];
    const SoundMarks m = marksOf(p);
    offGrid[i] = OffGridValues(p.document);
    std::ostringstream key;
    key << kMeasureVersion << '\n' << m.pitched << m.percussive << '\n' << texts[i];
    const fs::path file = cache / (std::to_string(std::hash<std::string>{}(key.str())) + ".json");
    if (std::ifstream in(file); in) {
      const json j = json::parse(in, nullptr, false);
      if (!j.is_discarded()) {
        static_cast<MeasuredPreset&>(voices[i]) = Identify(p, m);
        FromJson(j, voices[i]);
        return;
      }
    }
    voices[i] = MeasureVoice(p, m);
    ++rendered;
    std::ofstream(file) << ToJson(voices[i]).dump() << '\n';
  });
  std::vector<PerformanceMeasures> performances(performancePresets.size());
  ParallelFor(performancePresets.size(), threads,
              [&](size_t i) { performances[i] = MeasurePerformance(*performancePresets[i], marksOf(*performancePresets[i])); });

  const Neighbours neighbours = NearestNeighbours(voices);
  const std::vector<FolderSummary> summaries = Summarise(voices, neighbours, offGrid);
  std::map<std::string, std::ostringstream> reports;
  std::map<std::string, std::map<std::string, double>> trims;
  for (size_t i = 0; i < voices.size(); ++i) {
    const VoiceMeasures& m = voices[i];
    if (!selected(m.folder)) continue;
    std::ostringstream& out = reports[m.folder];
    if (out.tellp() == 0) {
      out << "## " << m.folder << " (target " << m.marks.loudnessLufs << " LUFS" << (m.marks.redesigned ? ", redesigned" : "")
          << ")\n\n| Voice | Family | NN folder | NN library | Sine | Centroid | LUFS - target C2 C3 C4 A4 C5 C6 | Chord pk | "
             "Tune c | Click | Signature | Gate |\n|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    }
    out << std::fixed << std::setprecision(1);
    const auto [fj, fd] = neighbours.inFolder[i];
    const auto [lj, ld] = neighbours.inLibrary[i];
    out << "| " << m.name << " | " << m.marks.family << " | " << (fj >= 0 ? voices[static_cast<size_t>(fj)].name : "-") << " "
        << fd << " | " << (lj >= 0 ? voices[static_cast<size_t>(lj)].path.substr(7) : "-") << " " << ld << " | "
        << std::setprecision(0) << 100.0 * m.sineShare << "%" << (IsSineLike(m) ? " sine" : "") << " | "
        << std::setprecision(2) << m.centroidEarly << " / " << m.centroidLate << " |" << std::setprecision(1);
    for (const int note : kLoudnessNotes) out << " " << std::showpos << m.lufs.at(note) - m.marks.loudnessLufs << std::noshowpos;
    const FamilySignature* f = SignatureOf(m.marks.family);
    out << " | " << m.chordPeakDb << " | " << m.tuningCents << " | " << m.clickDb << " | "
        << (f ? (f->holds(m) ? "yes" : "NO") : "?") << " odd/even " << m.oddEvenDb << " nasal " << m.nasalDb << " breath "
        << m.breathDb << " inharm " << std::setprecision(0) << m.inharmonicCents << "c fall " << std::setprecision(2)
        << m.centroidFall << " vel " << m.velocityBrightness << " rise " << m.attackRise << std::setprecision(1) << " onset "
        << m.onsetDb << " sus " << m.sustainDb << " | ";
    const std::vector<std::string> problems = VoiceProblems(m, ld);
    if (problems.empty()) out << "ok";
    for (size_t k = 0; k < problems.size(); ++k) out << (k ? "; " : "") << problems[k];
    out << " |\n";
    trims[m.folder][m.name] = TrimOf(m);
  }
  for (const FolderSummary& s : summaries) {
    if (!selected(s.folder)) continue;
    std::vector<VoiceMeasures> members;
    for (const VoiceMeasures& m : voices) {
      if (m.folder == s.folder) members.push_back(m);
    }
    std::ostringstream& out = reports[s.folder];
    out << "\n" << SummaryTable({s});
    for (const std::string& problem : FolderProblems(s, members)) out << "\nFolder: " << problem << "\n";
  }
  for (const PerformanceMeasures& m : performances) {
    std::ostringstream& out = reports[m.folder];
    out << std::fixed << std::setprecision(1) << "\nPerformance " << m.name << ": " << m.parts.size() << " parts, "
        << m.DistinctVoices() << " voices, " << (m.AllCentre() ? "all centre" : "panned")
        << (m.microTuneTable ? ", micro tuning" : "") << ", A4 " << m.lufs << " LUFS (" << std::showpos
        << m.lufs - m.marks.loudnessLufs << std::noshowpos << "), chord peak " << m.chordPeakDb << " dBFS, parts "
        << m.PartSpreadLu() << " LU apart";
    if (m.effectSelect == 1) out << ", delay +" << m.repeatsDb << " dB after the release";
    if (m.effectSelect == 2) out << ", auto pan";
    if (m.effectSelect == 3) {
      out << ", chord " << 100.0 * m.chordOffShare << " % off the key's harmonics (alone " << 100.0 * m.plainOffShare
          << " %)";
    }
    out << ":";
    for (const PartMeasure& p : m.parts) {
      out << " [" << p.voice << " ch " << p.channel + 1 << " " << p.low << "-" << p.high << " pan " << p.pan << " "
          << p.lufs << "]";
    }
    out << "\n";
    // Performances are trimmed only when asked for by name (or with everything):
    // a voice folder's designer levels the voices alone.
    if (folders.empty() || folders.count("Performances")) {
      trims["Performances"][m.folder + "/" + m.name] = std::min(m.marks.loudnessLufs - m.lufs, -2.0 - m.chordPeakDb);
    }
  }
  if (selected("Performances")) {
    std::ostringstream& out = reports["Performances"];
    for (const std::string& problem : PerformanceProblems(performances)) out << "Performances: " << problem << "\n";
  }
  for (const auto& [folder, report] : reports) {
    std::cout << report.str() << "\n";
    if (!outDir.empty()) {
      fs::create_directories(outDir);
      std::ofstream(outDir / (Slug(folder) + ".md")) << report.str();
    }
  }
  if (folders.size() != 1) std::cout << "## Library\n\n" << SummaryTable(summaries);
  if (!levelsDir.empty()) {
    for (const auto& [folder, changes] : trims) {
      WriteTrims(levelsDir / ((folder == "Performances" ? std::string("performances") : Slug(folder)) + ".json"), changes);
    }
  }
  std::fprintf(stderr, "factory_measure: %d of %zu voices rendered, the others from the cache\n", rendered.load(),
               voices.size());
  fs::remove_all(scratch);
  return 0;
}
