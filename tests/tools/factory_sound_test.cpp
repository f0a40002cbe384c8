// The sound check of the factory library: every factory voice and
// Performance, rendered as a load applies it, sounds, never clips, follows
// the keys and falls silent after its notes end; and the design gate
// (FactoryDesign) holds each folder its source marks as redesigned to the
// measures of factory_measures.h. CTest runs one folder per test (see
// CMakeLists.txt), the folders in parallel.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "plugin/plugin_fixture.h"
#include "sysex/performance_file.h"
#include "tools/factory_audition.h"
#include "tools/factory_measures.h"

namespace vzor::test {
namespace {

using nlohmann::json;

const std::vector<FactoryPreset>& Presets() {
  static const std::vector<FactoryPreset> presets = [] {
    PrivateFolders();
    return LoadFactoryPresets();
  }();
  return presets;
}

std::vector<int> Indices(bool performances) {
  std::vector<int> out;
  for (size_t i = 0; i < Presets().size(); ++i) {
    if (Presets()[i].performance == performances) out.push_back(static_cast<int>(i));
  }
  return out;
}

// "<folder>__<name>", letters and digits only, for filtering by folder.
std::string CaseName(const testing::TestParamInfo<int>& info) {
  const FactoryPreset& p = Presets()[static_cast<size_t>(info.param)];
  std::string name;
  for (char c : p.folder + "__" + p.name + "_" + std::to_string(info.param)) {
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

// The voice's marks from the library's sources (a voice without a pitch).
const SoundMarks& MarksOf(const FactoryPreset& p) {
  static const std::map<std::string, SoundMarks> marks = LoadSoundMarks(FACTORY_SOURCES);
  static const SoundMarks none;
  const auto it = marks.find(p.path);
  return it != marks.end() ? it->second : none;
}

RenderRequest Held(std::vector<int> notes, int velocity, double seconds, int channel = 0) {
  RenderRequest r;
  for (int note : notes) r.events.push_back({0.0, channel, note, velocity});
  r.seconds = seconds;
  return r;
}

class FactoryVoiceSound : public testing::TestWithParam<int> {};

TEST_P(FactoryVoiceSound, SoundsStaysCleanFollowsTheKeysAndStops) {
  const FactoryPreset& p = Presets()[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(p.path);

  // Sounds, and with its effects falls silent within 10 s of the note-off.
  RenderRequest held = Held({60}, 100, 12.0);
  held.events.push_back({1.0, 0, 60, 0});
  held.quietStop = 0.3;
  held.stopAfter = 1.0;
  const RenderedAudio c4 = RenderFactoryPreset(p, held);
  EXPECT_GT(LoudestWindowDb(c4, 0.0, 1.0), -40.0) << p.path << ": the loudest 50 ms of the first second";
  const double tail = SilentAfter(c4, 1.0, -70.0);
  EXPECT_TRUE(tail >= 0.0 && tail <= 10.0) << p.path << ": with effects silent after " << tail << " s";

  // Never clips at full velocity, alone or (poly) in a chord.
  const double single = PeakDb(RenderFactoryPreset(p, Held({60}, 127, 1.0)));
  EXPECT_LT(single, -1.0) << p.path << ": peak of C4 at velocity 127 (dBFS)";
  if (p.document["voice"].value("voice.poly_mono", 0) == 0) {
    const double chord = PeakDb(RenderFactoryPreset(p, Held({60, 64, 67, 72}, 127, 1.0)));
    EXPECT_LT(chord, -1.0) << p.path << ": peak of the chord C4 E4 G4 C5 at velocity 127 (dBFS)";
  }

  // Without effects, silent once its slowest carrier has released.
  const double bound = SlowestCarrierReleaseSeconds(p.document) + 0.1;
  RenderRequest dry = Held({60}, 100, 1.0 + bound + 0.5);
  dry.events.push_back({1.0, 0, 60, 0});
  dry.bypassEffects = true;
  dry.quietStop = 0.3;  // a chip release only falls: once quiet, it stays so
  dry.stopAfter = 1.0;
  const double dryTail = SilentAfter(RenderFactoryPreset(p, dry), 1.0, -70.0);
  EXPECT_TRUE(dryTail >= 0.0 && dryTail <= bound)
      << p.path << ": without effects silent after " << dryTail << " s, allowed " << bound << " s";

  // A4 held 1.5 s at velocity 100.
  RenderRequest a4Notes = Held({69}, 100, 2.0);
  a4Notes.events.push_back({1.5, 0, 69, 0});
  const RenderedAudio a4 = RenderFactoryPreset(p, a4Notes);
  const SoundMarks& marks = MarksOf(p);
  // As loud as its folder's other voices: switching presets keeps the level.
  const double lufs = LoudestMomentaryLufs(a4);
  EXPECT_NEAR(lufs, marks.loudnessLufs, 3.0) << p.path << ": loudest 400 ms of A4 at velocity 100 (LUFS)";
  // No clicks: above 5 kHz no 2 ms rise more than 6 dB over the sound's own
  // steady level around (see HighBandClickDb), except in the first 50 ms of
  // a voice whose source marks its struck or plucked attack as percussive:
  // that attack is the sound.
  const HighBandClick click = HighBandClickDb(a4, marks.percussive ? 0.05 : 0.0);
  EXPECT_LE(click.db, 6.0) << p.path << ": A4's loudest 2 ms above 5 kHz over its steady level (dB), at "
                           << click.seconds << " s";

  if (!marks.pitched) return;
  // In tune: the strongest partial of A4 (of its transposition), C2 and C6
  // on a multiple of the key's pitch.
  const double transpose = p.document["voice"].value("voice.transpose", 24) - 24;
  const auto cents = [&](const RenderedAudio& take, int note, double from, double to) {
    const double hz = 440.0 * std::pow(2.0, (note - 69 + transpose) / 12.0);
    return CentsFromHarmonic(StrongestPartialHz(take, from, to), hz);
  };
  const auto held1s = [&](int note) {
    RenderRequest r = Held({note}, 100, 1.1);
    r.events.push_back({1.0, 0, note, 0});
    return RenderFactoryPreset(p, r);
  };
  EXPECT_NEAR(cents(a4, 69, 0.05, 1.05), 0.0, 5.0) << p.path << ": A4's strongest partial off 440 Hz's harmonics (cents)";
  // Half a second from the attack: a high plucked note is short.
  EXPECT_NEAR(cents(held1s(36), 36, 0.02, 0.52), 0.0, 10.0) << p.path << ": C2 (cents)";
  EXPECT_NEAR(cents(held1s(84), 84, 0.02, 0.52), 0.0, 10.0) << p.path << ": C6 (cents)";
  const RenderedAudio c3 = RenderFactoryPreset(p, Held({48}, 100, 0.45));
  const RenderedAudio c5 = RenderFactoryPreset(p, Held({72}, 100, 0.45));
  const double up = SpectrumShiftCents(c4, c5, 0.05, 0.4, 1200.0);
  const double down = SpectrumShiftCents(c4, c3, 0.05, 0.4, -1200.0);
  EXPECT_NEAR(up, 1200.0, 25.0) << p.path << ": C5 against C4 (cents)";
  EXPECT_NEAR(down, -1200.0, 25.0) << p.path << ": C3 against C4 (cents)";
}

INSTANTIATE_TEST_SUITE_P(Factory, FactoryVoiceSound, testing::ValuesIn(Indices(false)), CaseName);

// The A4 take's spectral centroid in its first 100 ms and from 0.3 to 0.8 s
// (multiples of 440 Hz).
std::pair<double, double> CentroidsOf(const RenderedAudio& a4) {
  return {SpectralCentroidHarmonics(a4, 0.0, 0.1, 440.0), SpectralCentroidHarmonics(a4, 0.3, 0.8, 440.0)};
}

std::string FamilyOf(const FactoryPreset& p) {
  return p.folder + "/" + p.name.substr(0, p.name.find(' '));
}

// Every voice at least as bright as its family's floor (its source names
// it): an electric piano or a slap bass that opens no more than a sine is no
// FM sound. One process renders every voice's A4 and prints each family's
// range.
TEST(FactoryTimbre, EveryVoiceReachesItsFamilysCentroidFloor) {
  std::vector<int> voices = Indices(false);
  std::vector<std::pair<double, double>> centroids(voices.size());
  {
    std::vector<std::thread> workers;
    constexpr size_t kWorkers = 3;
    for (size_t w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        for (size_t i = w; i < voices.size(); i += kWorkers) {
          const FactoryPreset& p = Presets()[static_cast<size_t>(voices[i])];
          RenderRequest a4Notes = Held({69}, 100, 2.0);
          a4Notes.events.push_back({1.5, 0, 69, 0});
          const RenderedAudio a4 = RenderFactoryPreset(p, a4Notes);
          centroids[i] = CentroidsOf(a4);
        }
      });
    }
    for (std::thread& t : workers) t.join();
  }
  std::map<std::string, std::array<double, 4>> ranges;  // early low, high, late low, high
  for (size_t i = 0; i < voices.size(); ++i) {
    const FactoryPreset& p = Presets()[static_cast<size_t>(voices[i])];
    const SoundMarks& marks = MarksOf(p);
    const auto [early, late] = centroids[i];
    EXPECT_GE(early, marks.centroidEarly) << p.path << ": A4's centroid in its first 100 ms (harmonics)";
    EXPECT_GE(late, marks.centroidLate) << p.path << ": A4's centroid from 0.3 to 0.8 s (harmonics)";
    auto [it, fresh] = ranges.try_emplace(FamilyOf(p), std::array<double, 4>{early, early, late, late});
    auto& r = it->second;
    r = {std::min(r[0], early), std::max(r[1], early), std::min(r[2], late), std::max(r[3], late)};
  }
  std::cout << std::fixed << std::setprecision(2) << "\n| Family | first 100 ms | 0.3 to 0.8 s |\n|---|---|---|\n";
  for (const auto& [family, r] : ranges) {
    std::cout << "| " << family << " | " << r[0] << " to " << r[1] << " | " << r[2] << " to " << r[3] << " |\n";
  }
}

// The takes start after the load has settled: a note played at once and the
// same note played half a second later begin alike (no dip, no gain glide).
TEST(FactoryTake, StartsAfterTheLoadHasSettled) {
  const auto it = std::find_if(Presets().begin(), Presets().end(),
                               [](const FactoryPreset& p) { return p.path == "Voices/Bass/Rubber.klv"; });
  ASSERT_NE(it, Presets().end());
  RenderRequest later = Held({69}, 100, 0.6);
  later.events[0].seconds = 0.5;
  const RenderedAudio now = RenderFactoryPreset(*it, Held({69}, 100, 0.1));
  const RenderedAudio then = RenderFactoryPreset(*it, later);
  for (const double window : {0.01, 0.05}) {
    RenderedAudio a = now, b = then;
    a.left.resize(static_cast<size_t>(window * a.rate));
    a.right.resize(a.left.size());
    b.left.erase(b.left.begin(), b.left.begin() + static_cast<std::ptrdiff_t>(0.5 * b.rate));
    b.right.erase(b.right.begin(), b.right.begin() + static_cast<std::ptrdiff_t>(0.5 * b.rate));
    b.left.resize(a.left.size());
    b.right.resize(a.left.size());
    EXPECT_NEAR(PeakDb(a), PeakDb(b), 0.5) << "peak of the first " << window << " s";
    EXPECT_NEAR(RmsDb(a), RmsDb(b), 0.5) << "level of the first " << window << " s";
  }
}

// Switching folders keeps the level too: the folders' targets lie within
// 6 LU of each other. The redesigned folders move to the library's new
// level together (FactoryDesign holds them within 6 LU of each other); until
// every folder is redesigned, this holds the others' targets.
TEST(FactoryLevels, FolderTargetsLieWithinSixLu) {
  double lowest = 1e9, highest = -1e9;
  for (const auto& [path, marks] : LoadSoundMarks(FACTORY_SOURCES)) {
    ASSERT_FALSE(std::isnan(marks.loudnessLufs)) << path << ": its folder's source names no loudness target";
    if (marks.redesigned) continue;
    lowest = std::min(lowest, marks.loudnessLufs);
    highest = std::max(highest, marks.loudnessLufs);
  }
  EXPECT_LE(highest - lowest, 6.0) << "from " << lowest << " to " << highest << " LUFS";
}

// The measure of clicks: a 2 ms tick shows at its own height (a 5 ms window
// would average it under the bound), while an onset, a fast release and a
// tick in a tail faded far below the sound do not; a marked attack's first
// 50 ms are left out.
TEST(FactoryClickMeasure, FindsShortTicksAndNotOnsetsOrReleases) {
  constexpr double kRate = 48000.0;
  // A 7 kHz tone at `level(t)` for 0.6 s.
  const auto take = [](const std::function<double(double)>& level) {
    RenderedAudio a;
    a.rate = kRate;
    for (int i = 0; i < static_cast<int>(0.6 * kRate); ++i) {
      const double t = i / kRate;
      const auto v = static_cast<float>(level(t) * std::sin(2.0 * M_PI * 7000.0 * t));
      a.left.push_back(v);
      a.right.push_back(v);
    }
    return a;
  };
  // 2 ms at a power 5.3 times the steady one: +8 dB over 2 ms, +4.9 over 5 ms.
  const double tickGain = std::sqrt(6.3);
  const auto tickAt = [&](double at, double base) {
    return [=](double t) { return t >= at && t < at + 0.002 ? base * tickGain : base; };
  };
  const HighBandClick tick = HighBandClickDb(take(tickAt(0.3011, 0.1)), 0.0);
  EXPECT_NEAR(tick.db, 8.0, 0.7);
  EXPECT_NEAR(tick.seconds, 0.3011, 0.002);
  EXPECT_LT(HighBandClickDb(take(tickAt(0.3011, 0.1)), 0.0, 0.005).db, 6.0);
  // A tick 20 ms in counts unless the attack is left out.
  EXPECT_GT(HighBandClickDb(take(tickAt(0.02, 0.1)), 0.0).db, 6.0);
  EXPECT_LT(HighBandClickDb(take(tickAt(0.02, 0.1)), 0.05).db, 1.0);

  struct Case {
    const char* what;
    std::function<double(double)> level;
  };
  const Case quiet[] = {
      {"a hard onset after silence", [](double t) { return t < 0.2 ? 0.0 : 0.1; }},
      {"a release falling 40 dB in 100 ms", [](double t) { return t < 0.3 ? 0.1 : 0.1 * std::pow(10.0, -(t - 0.3) * 20.0); }},
      {"a tick in a tail 80 dB down",
       [tickGain](double t) { return t < 0.1 ? 0.1 : (t >= 0.4 && t < 0.402 ? 1e-5 * tickGain * 4.0 : 1e-5); }},
  };
  for (const Case& c : quiet) EXPECT_LT(HighBandClickDb(take(c.level), 0.0).db, 1.0) << c.what;
}

// The measure of alike takes: a level does not make a sound another, a
// small admixture shows at its own level, and the portraits' bound never
// exceeds the difference while it follows a spectral one closely.
TEST(FactoryDistinctMeasure, LevelIsIgnoredAndTheBoundHolds) {
  const auto tone = [](std::vector<std::pair<double, double>> partials, double seconds = 0.5) {
    RenderedAudio a;
    a.rate = 48000.0;
    for (int i = 0; i < static_cast<int>(seconds * a.rate); ++i) {
      double v = 0.0;
      for (const auto& [hz, amp] : partials) v += amp * std::sin(2.0 * M_PI * hz * i / a.rate);
      a.left.push_back(static_cast<float>(v));
      a.right.push_back(static_cast<float>(0.5 * v));
    }
    return a;
  };
  const RenderedAudio sine = tone({{440.0, 0.3}});
  const RenderedAudio silent = tone({});
  EXPECT_LT(TakeDifferenceDb(sine, tone({{440.0, 0.03}})), -100.0) << "the same sound 20 dB down";
  EXPECT_LT(TakeDifferenceDb(silent, silent), -100.0);
  struct Case {
    const char* what;
    RenderedAudio other;
    double db;
    bool spectral;  // the difference shows in the spectra alone
  };
  const Case cases[] = {
      {"a partial 40 dB down added", tone({{440.0, 0.3}, {1320.0, 0.003}}), -40.0, true},
      {"an octave up", tone({{880.0, 0.3}}), 10.0 * std::log10(2.0), true},
      {"inverted", tone({{440.0, -0.3}}), 10.0 * std::log10(4.0), false},
      {"silent", silent, 0.0, true},
      {"longer, the added part as loud as the shared", tone({{440.0, 0.3}}, 1.0),
       10.0 * std::log10(2.0 - std::sqrt(2.0)), true},
  };
  for (const Case& c : cases) {
    const double exact = TakeDifferenceDb(sine, c.other);
    EXPECT_NEAR(exact, c.db, 0.2) << c.what;
    const double bound = PortraitDifferenceDb(PortraitOf(sine), PortraitOf(c.other));
    EXPECT_LE(bound, exact + 1e-9) << c.what;
    if (c.spectral) {
      EXPECT_NEAR(bound, exact, 1.5) << c.what << ": the spectra alone tell these apart";
    }
  }
}

// The three takes of the alike check, as the voice check renders them: A4
// held 1.5 s at velocity 100, C2 held 1 s, and the chord at full velocity.
std::array<RenderedAudio, 3> DistinctTakes(const FactoryPreset& p) {
  RenderRequest a4 = Held({69}, 100, 2.0);
  a4.events.push_back({1.5, 0, 69, 0});
  RenderRequest c2 = Held({36}, 100, 1.1);
  c2.events.push_back({1.0, 0, 36, 0});
  return {RenderFactoryPreset(p, a4), RenderFactoryPreset(p, c2),
          RenderFactoryPreset(p, Held({60, 64, 67, 72}, 127, 1.0))};
}

constexpr const char* kTakeNames[3] = {"A4", "C2", "chord"};
constexpr double kAlikeDb = -30.0;

std::string FolderOf(const FactoryPreset& p) { return p.performance ? "(Performances)" : p.folder; }

// No two presets of the library sound alike: on each of the three takes
// their level-normalised difference lies above -30 dB. Prints the library's
// summary: per folder the presets, their A4 loudness and the closest pair.
TEST(FactoryDistinct, NoTwoPresetsSoundAlike) {
  const std::vector<FactoryPreset>& presets = Presets();
  const size_t count = presets.size();
  std::vector<std::array<TakePortrait, 3>> portraits(count);
  std::vector<double> lufs(count);
  std::vector<std::pair<double, double>> centroids(count);
  {
    std::vector<std::thread> workers;
    constexpr size_t kWorkers = 3;
    for (size_t w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        for (size_t i = w; i < count; i += kWorkers) {
          const auto takes = DistinctTakes(presets[i]);
          for (int t = 0; t < 3; ++t) portraits[i][static_cast<size_t>(t)] = PortraitOf(takes[static_cast<size_t>(t)]);
          lufs[i] = LoudestMomentaryLufs(takes[0]);
          centroids[i] = CentroidsOf(takes[0]);
        }
      });
    }
    for (std::thread& t : workers) t.join();
  }

  struct Pair {
    size_t a, b;
    double bound;
    double db = 1e9;
    int take = -1;
  };
  std::vector<Pair> pairs;
  for (size_t a = 0; a < count; ++a) {
    for (size_t b = a + 1; b < count; ++b) {
      double bound = 1e9;
      for (size_t t = 0; t < 3; ++t) bound = std::min(bound, PortraitDifferenceDb(portraits[a][t], portraits[b][t]));
      pairs.push_back({a, b, bound});
    }
  }
  std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.bound < y.bound; });

  // The takes themselves only for the pairs whose bound leaves the answer
  // open, the most recently used presets' takes kept.
  std::list<std::pair<size_t, std::array<RenderedAudio, 3>>> cache;
  const auto takesOf = [&](size_t i) -> const std::array<RenderedAudio, 3>& {
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->first == i) {
        cache.splice(cache.begin(), cache, it);
        return cache.front().second;
      }
    }
    cache.emplace_front(i, DistinctTakes(presets[i]));
    if (cache.size() > 48) cache.pop_back();
    return cache.front().second;
  };
  constexpr size_t kShown = 10;
  std::map<std::string, Pair> closestIn;
  std::vector<Pair> closest;  // the library's closest pairs, closest first
  const auto needed = [&](const Pair& p) {
    if (p.bound <= kAlikeDb) return true;
    if (closest.size() < kShown || p.bound < closest.back().db) return true;
    const std::string& folder = FolderOf(presets[p.a]);
    if (folder != FolderOf(presets[p.b])) return false;
    const auto it = closestIn.find(folder);
    return it == closestIn.end() || p.bound < it->second.db;
  };
  std::vector<Pair> alike;
  for (Pair& p : pairs) {
    if (!needed(p)) continue;
    const auto& a = takesOf(p.a);
    const auto& b = takesOf(p.b);
    for (size_t t = 0; t < 3; ++t) {
      const double db = TakeDifferenceDb(a[t], b[t]);
      if (db < p.db) {
        p.db = db;
        p.take = static_cast<int>(t);
      }
    }
    if (p.db <= kAlikeDb) alike.push_back(p);
    closest.push_back(p);
    std::sort(closest.begin(), closest.end(), [](const Pair& x, const Pair& y) { return x.db < y.db; });
    if (closest.size() > kShown) closest.pop_back();
    const std::string& folder = FolderOf(presets[p.a]);
    if (folder == FolderOf(presets[p.b]) && (!closestIn.count(folder) || p.db < closestIn.at(folder).db)) {
      closestIn[folder] = p;
    }
  }

  const auto describe = [&](const Pair& p) {
    std::ostringstream out;
    out << presets[p.a].path << " ~ " << presets[p.b].path << ": " << std::fixed << std::setprecision(1) << p.db
        << " dB on " << kTakeNames[p.take];
    return out.str();
  };
  for (const Pair& p : alike) ADD_FAILURE() << describe(p) << " (alike at or below " << kAlikeDb << " dB)";

  std::map<std::string, std::vector<size_t>> members;
  for (size_t i = 0; i < count; ++i) members[FolderOf(presets[i])].push_back(i);
  std::cout << std::fixed << std::setprecision(1) << "\n| Folder | Presets | A4 loudness (LUFS) | A4 centroid, first 100 ms | 0.3 to 0.8 s | Closest pair |\n"
            << "|---|---|---|---|---|---|\n";
  for (const auto& [folder, list] : members) {
    double low = 1e9, high = -1e9;
    double early[2] = {1e9, -1e9}, late[2] = {1e9, -1e9};
    for (size_t i : list) {
      low = std::min(low, lufs[i]), high = std::max(high, lufs[i]);
      early[0] = std::min(early[0], centroids[i].first), early[1] = std::max(early[1], centroids[i].first);
      late[0] = std::min(late[0], centroids[i].second), late[1] = std::max(late[1], centroids[i].second);
    }
    std::cout << "| " << folder << " | " << list.size() << " | " << low << " to " << high << " | " << std::setprecision(2)
              << early[0] << " to " << early[1] << " | " << late[0] << " to " << late[1] << " | " << std::setprecision(1)
              << (closestIn.count(folder) ? describe(closestIn.at(folder)) : "-") << " |\n";
  }
  std::cout << "\nClosest pairs of the library:\n";
  for (const Pair& p : closest) std::cout << "  " << describe(p) << "\n";
}

// The design gate: every voice and Performance measured as the designers'
// measuring tool (factory_measure) measures it, once for the tests below.
// The strict checks hold the folders whose source says they are redesigned;
// the library-wide ones hold once every folder is.
struct LibraryMeasures {
  std::vector<VoiceMeasures> voices;
  Neighbours neighbours;
  std::vector<FolderSummary> folders;
  std::vector<PerformanceMeasures> performances;
};

const LibraryMeasures& Library() {
  static const LibraryMeasures library = [] {
    LibraryMeasures out;
    std::vector<const FactoryPreset*> voices, performances;
    for (const FactoryPreset& p : Presets()) (p.performance ? performances : voices).push_back(&p);
    out.voices.resize(voices.size());
    out.performances.resize(performances.size());
    ParallelFor(voices.size(), 3, [&](size_t i) { out.voices[i] = MeasureVoice(*voices[i], MarksOf(*voices[i])); });
    ParallelFor(performances.size(), 3,
                [&](size_t i) { out.performances[i] = MeasurePerformance(*performances[i], MarksOf(*performances[i])); });
    out.neighbours = NearestNeighbours(out.voices);
    out.folders = Summarise(out.voices, out.neighbours, {});
    return out;
  }();
  return library;
}

bool Redesigned(const std::string& folder) {
  const auto& voices = Library().voices;
  return std::any_of(voices.begin(), voices.end(),
                     [&](const VoiceMeasures& m) { return m.folder == folder && m.marks.redesigned; });
}

// Each voice of a redesigned folder: its family's signature, its loudness
// over the keyboard, its chord's peak and its distance to every other voice
// of the library; each such folder: its voices far enough apart and few
// enough sine-like; and the redesigned folders' targets within 6 LU of each
// other. Prints the library's summary per folder (centroids among it).
TEST(FactoryDesign, RedesignedFoldersPassEveryCheck) {
  const LibraryMeasures& library = Library();
  std::cout << "\n" << SummaryTable(library.folders);
  double lowest = 1e9, highest = -1e9;
  for (size_t i = 0; i < library.voices.size(); ++i) {
    const VoiceMeasures& m = library.voices[i];
    if (!m.marks.redesigned) continue;
    for (const std::string& problem : VoiceProblems(m, library.neighbours.inLibrary[i].second)) {
      ADD_FAILURE() << m.path << ": " << problem;
    }
    lowest = std::min(lowest, m.marks.loudnessLufs);
    highest = std::max(highest, m.marks.loudnessLufs);
  }
  for (const FolderSummary& s : library.folders) {
    if (!Redesigned(s.folder)) continue;
    std::vector<VoiceMeasures> members;
    std::copy_if(library.voices.begin(), library.voices.end(), std::back_inserter(members),
                 [&](const VoiceMeasures& m) { return m.folder == s.folder; });
    for (const std::string& problem : FolderProblems(s, members)) ADD_FAILURE() << s.folder << ": " << problem;
  }
  if (highest >= lowest) { EXPECT_LE(highest - lowest, 6.0) << "the redesigned folders' targets (LUFS)"; }
}

// Once every folder is redesigned: at most a quarter of the library
// sine-like (sines by nature aside) and its median loudness at held C4
// between -24 and -20 LUFS.
TEST(FactoryDesign, TheWholeLibraryOnceEveryFolderIsRedesigned) {
  const LibraryMeasures& library = Library();
  if (!std::all_of(library.folders.begin(), library.folders.end(),
                   [](const FolderSummary& s) { return Redesigned(s.folder); })) {
    GTEST_SKIP() << "not every folder is redesigned yet";
  }
  int sineLike = 0;
  std::vector<double> c4;
  for (const FolderSummary& s : library.folders) sineLike += s.sineLike;
  for (const VoiceMeasures& m : library.voices) c4.push_back(m.lufs.at(60));
  EXPECT_LE(4 * sineLike, static_cast<int>(library.voices.size())) << sineLike << " sine-like voices";
  std::sort(c4.begin(), c4.end());
  const double median = c4[c4.size() / 2];
  EXPECT_GE(median, -24.0) << "the library's median loudness at C4 (LUFS)";
  EXPECT_LE(median, -20.0) << "the library's median loudness at C4 (LUFS)";
}

// Once the Performances are redesigned: at least 8 of them with four or more
// parts of different voices, at least half of those panned, a micro-tuning
// table in at least one, every Performance's parts within 4 LU of each
// other (each played alone) and its note budget within the unit's eight
// voices. Prints their parts.
TEST(FactoryDesign, PerformancesUseTheirParts) {
  const LibraryMeasures& library = Library();
  std::cout << std::fixed << std::setprecision(1);
  for (const PerformanceMeasures& m : library.performances) {
    std::cout << m.path << ":";
    for (const PartMeasure& p : m.parts) {
      std::cout << " [" << p.voice << " " << p.maxNotes << " notes " << p.low << "-" << p.high << " pan " << p.pan << " "
                << p.lufs << " LUFS]";
    }
    std::cout << "\n";
  }
  for (const std::string& problem : PerformanceProblems(library.performances)) ADD_FAILURE() << problem;
}

// The design measures tell a right design of a family from a wrong one:
// each case is a factory voice and the same voice changed where its
// instrument lives (the clarinet's 2:1 modulators moved to 3:1, the flute's
// breath operators off, the sax's velocity taken away, a modulator moved to
// an inharmonic ratio), and the band distance ignores the level.
TEST(FactoryDesignMeasure, SignaturesTellRightDesignsFromWrong) {
  const auto find = [](const std::string& path) {
    const auto it = std::find_if(Presets().begin(), Presets().end(), [&](const FactoryPreset& p) { return p.path == path; });
    EXPECT_NE(it, Presets().end()) << path;
    return it != Presets().end() ? *it : FactoryPreset{};
  };
  const auto changed = [](FactoryPreset p, const json& values) {
    for (const auto& [key, value] : values.items()) p.document["voice"][key] = value;
    return p;
  };
  const FactoryPreset clarinet = find("Voices/Woodwinds/Clarinet.klv");
  const FactoryPreset flute = find("Voices/Woodwinds/Flute.klv");
  const FactoryPreset sax = find("Voices/Woodwinds/Alto Sax.klv");
  const auto measure = [](const FactoryPreset& p, const char* family) {
    SoundMarks marks;
    marks.family = family;
    return MeasureVoice(p, marks);
  };
  struct Case {
    const char* what;
    FactoryPreset right, wrong;
    const char* family;
  };
  const Case cases[] = {
      {"clarinet: modulators at 3:1 give even harmonics", clarinet,
       changed(clarinet, {{"op2.frequency", 10}, {"op3.frequency", 10}, {"op4.frequency", 10}}), "clarinet"},
      {"flute: no breath", flute, changed(flute, {{"op3.operator_enable", 0}, {"op4.operator_enable", 0}}), "flute"},
      {"sax: no velocity on the modulators", sax,
       changed(sax, {{"op2.key_velocity_sensitivity", 0}, {"op4.key_velocity_sensitivity", 0},
                     {"op3.key_velocity_sensitivity", 0}}), "sax"},
      // A bell's partials: the clarinet's modulator at 1.41 is inharmonic, at 2 it is not.
      {"bell: harmonic ratios", changed(clarinet, {{"op2.frequency", 5}, {"op3.output_level", 0}, {"op4.output_level", 0}}),
       clarinet, "bell"},
  };
  for (const Case& c : cases) {
    const FamilySignature* signature = SignatureOf(c.family);
    ASSERT_NE(signature, nullptr) << c.family;
    EXPECT_TRUE(signature->holds(measure(c.right, c.family))) << c.what << ": the right design";
    EXPECT_FALSE(signature->holds(measure(c.wrong, c.family))) << c.what;
  }
  FactoryPreset quieter = clarinet;
  quieter.document["patch"]["volumeDb"] = quieter.document["patch"].value("volumeDb", 0.0) - 6.0;
  const VoiceMeasures a = measure(clarinet, "clarinet");
  EXPECT_LT(BandDistanceDb(a, measure(quieter, "clarinet")), 0.5) << "the same voice 6 dB down";
  EXPECT_GT(BandDistanceDb(a, measure(flute, "flute")), 6.0) << "a clarinet and a flute";
}

// The Performance checks on a small library of measures: one that meets
// every figure passes (8 of 14 with four voices, 4 of those panned, one
// tuned, parts 3 LU apart, 8 notes each), and each change that breaks one
// figure is refused by that figure alone.
TEST(FactoryDesignMeasure, PerformanceChecksRefuseEachBrokenFigure) {
  const auto performance = [](int index, int voices, int pan, bool tuned) {
    PerformanceMeasures m;
    m.path = "Performances/Keyboard/P" + std::to_string(index) + ".klp";
    m.marks.redesigned = true;
    m.microTuneTable = tuned;
    for (int k = 0; k < voices; ++k) {
      PartMeasure p;
      p.voice = "Keyboard/V" + std::to_string(k) + ".klv";
      p.pan = k % 2 ? pan : -pan;
      p.maxNotes = 8 / voices;
      p.lufs = -24.0 + k % 4;
      m.parts.push_back(p);
    }
    return m;
  };
  std::vector<PerformanceMeasures> library;
  for (int i = 0; i < 14; ++i) library.push_back(performance(i, i < 8 ? 4 : 2, i < 4 ? 30 : 0, i == 0));
  // One with the delayed repeats heard 12 dB over the dry tail, one whose
  // chord puts half its power off the key's harmonics.
  library[12].effectSelect = 1;
  library[12].repeatsDb = 12.0;
  library[13].effectSelect = 3;
  library[13].chordOffShare = 0.5;
  library[13].plainOffShare = 0.05;
  EXPECT_EQ(PerformanceProblems(library), std::vector<std::string>{});

  struct Case {
    const char* what;
    std::function<void(std::vector<PerformanceMeasures>&)> change;
    const char* problem;
  };
  const Case cases[] = {
      {"a wide one with a voice twice", [](auto& l) { l[7].parts[3].voice = l[7].parts[0].voice; },
       "7 Performances with four or more parts of different voices"},
      {"a panned one all centre", [](auto& l) { for (PartMeasure& p : l[3].parts) p.pan = 0; }, "of those, 3 panned"},
      {"none tuned", [](auto& l) { l[0].microTuneTable = false; }, "none micro-tuned"},
      {"a part 4.1 LU under the loudest", [](auto& l) { l[9].parts[0].lufs = l[9].parts[1].lufs - 4.1; },
       "P9.klp: its parts lie 4.1 LU apart"},
      {"nine notes", [](auto& l) { l[10].parts[0].maxNotes = 5; }, "P10.klp: its parts take 9 notes"},
      {"no delay", [](auto& l) { l[12].effectSelect = 0; }, "none plays the delayed repeats"},
      {"repeats too quiet to hear", [](auto& l) { l[12].repeatsDb = 5.9; }, "P12.klp: its delay adds 5.9 dB"},
      {"no chord", [](auto& l) { l[13].effectSelect = 2; }, "none plays the chord effect"},
      {"a chord of one pitch", [](auto& l) { l[13].chordOffShare = 0.24; }, "P13.klp: its chord puts 24.0 %"},
      {"a chord no richer than the key alone", [](auto& l) { l[13].plainOffShare = 0.36; },
       "P13.klp: its chord puts 50.0 % of a key's power off the key's harmonics, the key alone 36.0 %"},
  };
  for (const Case& c : cases) {
    std::vector<PerformanceMeasures> changed = library;
    c.change(changed);
    const std::vector<std::string> problems = PerformanceProblems(changed);
    ASSERT_EQ(problems.size(), 1u) << c.what;
    EXPECT_NE(problems[0].find(c.problem), std::string::npos) << c.what << ": " << problems[0];
  }
}

// The Performance measure on factory Performances changed where it listens:
// a layer's part turned 16 dB down reads apart from the other (played
// together, both would read the same); pans that the outputs overrule read
// as centre; the gamelan's own tuning counts as micro-tuning, equal
// temperament does not.
// A factory Performance with a change made to its state, as the library
// would hold it after a save.
FactoryPreset WithChange(FactoryPreset p, const std::function<void(PerformanceState&)>& change) {
  PerformanceState state;
  EXPECT_TRUE(ReadPerformanceJson(p.document, state));
  change(state);
  json written;
  EXPECT_TRUE(WritePerformanceJson(state, written));
  for (const auto& [key, value] : written.items()) p.document[key] = value;
  return p;
}

TEST(FactoryDesignMeasure, PerformanceMeasureHearsEachPartAlone) {
  const auto find = [](const std::string& path) {
    const auto it = std::find_if(Presets().begin(), Presets().end(), [&](const FactoryPreset& p) { return p.path == path; });
    EXPECT_NE(it, Presets().end()) << path;
    return it != Presets().end() ? *it : FactoryPreset{};
  };
  const FactoryPreset layer = find("Performances/Pad & Strings/Dreamscape.klp");
  const PerformanceMeasures asIs = MeasurePerformance(layer, MarksOf(layer));
  ASSERT_EQ(asIs.parts.size(), 3u);
  EXPECT_LE(asIs.PartSpreadLu(), 4.0);
  EXPECT_FALSE(asIs.AllCentre());
  const PerformanceMeasures quieter =
      MeasurePerformance(WithChange(layer, [](PerformanceState& s) { s.pced.parts[1].volume = 40; }), MarksOf(layer));
  EXPECT_NEAR(quieter.parts[0].lufs, asIs.parts[0].lufs, 0.3) << "the part left as it was";
  EXPECT_LT(quieter.parts[1].lufs, asIs.parts[1].lufs - 12.0) << "the part turned down";
  const PerformanceMeasures overruled = MeasurePerformance(
      WithChange(layer, [](PerformanceState& s) { for (PerformancePart& part : s.pced.parts) part.output = part.output ? 3 : 0; }),
      MarksOf(layer));
  EXPECT_TRUE(overruled.AllCentre()) << "pans past the middle on outputs I+II";

  const FactoryPreset gamelan = find("Performances/- Kelvorin Sound Team/Gamelan.klp");
  EXPECT_TRUE(MeasurePerformance(gamelan, MarksOf(gamelan)).microTuneTable);
  EXPECT_FALSE(MeasurePerformance(WithChange(gamelan, [](PerformanceState& s) { s.pced.microTuneTable = 2; }), MarksOf(gamelan))
                   .microTuneTable)
      << "equal temperament";
}

// The effect measures on the factory Performances that play the effects,
// and on the same with the effect made inaudible: the delay's repeats
// silenced (a level below 7), the chord reduced to the key itself.
TEST(FactoryDesignMeasure, PerformanceMeasureHearsTheRepeatsAndTheChord) {
  const FactoryPreset* delayed = nullptr;
  const FactoryPreset* chorded = nullptr;
  for (const FactoryPreset& p : Presets()) {
    PerformanceState state;
    if (!p.performance || !ReadPerformanceJson(p.document, state)) continue;
    if (state.pced.effectSelect == 1 && !delayed) delayed = &p;
    if (state.pced.effectSelect == 3 && !chorded) chorded = &p;
  }
  ASSERT_NE(delayed, nullptr) << "no factory Performance plays the delayed repeats";
  ASSERT_NE(chorded, nullptr) << "no factory Performance plays the chord effect";

  const PerformanceMeasures echoes = MeasurePerformance(*delayed, MarksOf(*delayed));
  const PerformanceMeasures silenced = MeasurePerformance(
      WithChange(*delayed, [](PerformanceState& s) { s.effect.bytes[kDelayLevel] = 6; }), MarksOf(*delayed));
  EXPECT_GE(echoes.repeatsDb, 6.0) << delayed->path;
  EXPECT_NEAR(silenced.repeatsDb, 0.0, 1.0) << delayed->path << " with its repeats silenced";

  const PerformanceMeasures chord = MeasurePerformance(*chorded, MarksOf(*chorded));
  const PerformanceMeasures keyAlone = MeasurePerformance(WithChange(*chorded, [](PerformanceState& s) {
    for (int i = kChordBytesOffset; i < kEffectDataSize; ++i) {
      s.effect.bytes[static_cast<size_t>(i)] = (i - kChordBytesOffset) % 4 == 0 ? 24 : kNoChordNote;
    }
  }), MarksOf(*chorded));
  EXPECT_GE(chord.chordOffShare, 0.25) << chorded->path;
  EXPECT_GE(chord.chordOffShare - chord.plainOffShare, 0.15) << chorded->path;
  EXPECT_NEAR(keyAlone.chordOffShare, keyAlone.plainOffShare, 0.05) << chorded->path << " with the key alone";
}

class FactoryPerformanceSound : public testing::TestWithParam<int> {};

TEST_P(FactoryPerformanceSound, EveryPartSoundsAndAllStopTogether) {
  const FactoryPreset& p = Presets()[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(p.path);
  // The part settings are in the data array's PCED: read them back through
  // the Performance reader.
  PerformanceState state;
  ASSERT_TRUE(ReadPerformanceJson(p.document, state));
  RenderRequest all;
  all.seconds = 12.0;
  all.quietStop = 0.3;
  all.stopAfter = 1.0;
  std::set<std::pair<int, int>> played;
  for (int k = 0; k < kPartCount; ++k) {
    const PerformancePart& part = state.pced.parts[k];
    if (part.maxNotes == 0) continue;
    const int note = std::clamp(60, static_cast<int>(part.lowNote), static_cast<int>(part.highNote));
    const int channel = part.receiveChannel >= 16 ? 0 : part.receiveChannel;
    const RenderedAudio alone = RenderFactoryPreset(p, Held({note}, 100, 1.0, channel));
    EXPECT_GT(LoudestWindowDb(alone, 0.0, 1.0), -40.0) << p.path << ": part " << k + 1 << " note " << note;
    if (played.insert({channel, note}).second) {
      all.events.push_back({0.0, channel, note, 127});
      all.events.push_back({1.0, channel, note, 0});
    }
  }
  const RenderedAudio audio = RenderFactoryPreset(p, all);
  EXPECT_LT(PeakDb(audio), -1.0) << p.path << ": peak with all parts playing (dBFS)";
  const double tail = SilentAfter(audio, 1.0, -70.0);
  EXPECT_TRUE(tail >= 0.0 && tail <= 10.0) << p.path << ": silent after " << tail << " s";

  // As loud as its folder's voices, played as they are (channel 1), and its
  // chord at full velocity below -1 dBFS.
  RenderRequest a4Notes = Held({69}, 100, 2.0);
  a4Notes.events.push_back({1.5, 0, 69, 0});
  const double lufs = LoudestMomentaryLufs(RenderFactoryPreset(p, a4Notes));
  EXPECT_NEAR(lufs, MarksOf(p).loudnessLufs, 3.0) << p.path << ": loudest 400 ms of A4 at velocity 100 (LUFS)";
  const double chord = PeakDb(RenderFactoryPreset(p, Held({60, 64, 67, 72}, 127, 1.0)));
  EXPECT_LE(chord, -1.0) << p.path << ": peak of the chord C4 E4 G4 C5 at velocity 127 (dBFS)";
}

INSTANTIATE_TEST_SUITE_P(Factory, FactoryPerformanceSound, testing::ValuesIn(Indices(true)), CaseName);

}  // namespace
}  // namespace vzor::test
