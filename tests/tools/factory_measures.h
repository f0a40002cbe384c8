#pragma once
// The sound designers' measures of factory presets, shared by the measuring
// tool (factory_measure) and the sound gate (factory_sound_test): each voice
// played through the plug-in as a load applies it (held C4, C4 at full
// velocity, the phrase C3 E3 G3 C4, the chord C4 E4 G4 C5 at full velocity,
// and held C2, C3, A4, C5 and C6), its spectrum, loudness over the keyboard
// and the signatures of its instrument family; each Performance's parts.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/factory_audition.h"

namespace vzor::test {

// The notes whose loudness is measured (MIDI numbers: C2 C3 C4 A4 C5 C6).
inline constexpr std::array<int, 6> kLoudnessNotes = {36, 48, 60, 69, 72, 84};
const char* NoteName(int note);

// 1/3-octave bands from 50 Hz to 16 kHz.
inline constexpr int kBandCount = 26;

// Which preset a measure is of, and what its source marks.
struct MeasuredPreset {
  std::string path, folder, name;
  SoundMarks marks;
};
MeasuredPreset Identify(const FactoryPreset& preset, const SoundMarks& marks);

struct VoiceMeasures : MeasuredPreset {
  // The held C4's average spectrum in 1/3-octave bands (dB against the
  // bands' total, floored 60 dB down).
  std::array<double, kBandCount> bands{};
  // Share of the held C4's power within 3 semitones of its fundamental from
  // 300 ms on; above 0.9 the voice is sine-like.
  double sineShare = 0.0;
  // C4's spectral centroid in multiples of f0: first 100 ms, 0.3 to 0.8 s.
  double centroidEarly = 0.0, centroidLate = 0.0;
  // Loudest 400 ms (LUFS) of each note of kLoudnessNotes at velocity 100.
  std::map<int, double> lufs;
  double chordPeakDb = 0.0;  // the chord at velocity 127
  double tuningCents = 0.0;  // the worst of C4, A4 and C6 (strongest partial against the harmonics)
  double clickDb = 0.0;      // the worst rise above 5 kHz over the phrase and the A4 (see HighBandClickDb)
  // Family signatures, all from C4 at velocity 100 unless named:
  double oddEvenDb = 0.0;     // harmonics 3, 5, 7 against 2, 4, 6 (dB), 0.3 to 1.2 s
  double nasalDb = 0.0;       // harmonics 2 to 6 against the fundamental (dB), 0.3 to 1.2 s
  double breathDb = -120.0;   // power between the harmonics against the whole (dB), first 0.5 s
  double inharmonicCents = 0.0;  // the strong partial (within 20 dB of the strongest) farthest from a harmonic, 0.02 to 0.5 s
  double centroidFall = 1.0;  // centroidLate / centroidEarly
  double velocityBrightness = 1.0;  // C4's centroid from 0.05 to 0.4 s at velocity 127 over that at 100
  double attackRise = 1.0;    // C4's centroid from 0.15 to 0.4 s over its first 40 ms
  double onsetDb = 0.0;       // the first 30 ms against the loudest 50 ms of the first 1.2 s (dB)
  double sustainDb = 0.0;     // 0.9 to 1.2 s against 0.1 to 0.5 s, loudest 50 ms of each (dB)
};

// Renders every take of the voice and measures it.
VoiceMeasures MeasureVoice(const FactoryPreset& preset, const SoundMarks& marks);

// How far apart two voices' held C4 spectra lie: the RMS difference of
// their band levels after matching their levels (the mean difference taken
// out), in dB.
double BandDistanceDb(const VoiceMeasures& a, const VoiceMeasures& b);

// An instrument family that the sources name per voice: whether its sound
// is a sine by nature (flute-like, sub bass, pure organ stops: not counted
// as sine-like) and the signature a design of it must show.
struct FamilySignature {
  const char* family;
  bool sineByNature;
  const char* signature;  // what the check holds, for messages
  bool (*holds)(const VoiceMeasures&);
};
const std::vector<FamilySignature>& FamilySignatures();
// Null for a family the table does not know.
const FamilySignature* SignatureOf(const std::string& family);
bool IsSineLike(const VoiceMeasures& m);

struct PartMeasure {
  std::string voice;  // the part's voice path
  int channel = 0, low = 0, high = 127;
  int pan = 0;        // as heard: where its output overrules the stored pan, the output's
  int maxNotes = 0;
  bool microTune = false;
  // C4 (clamped to its range) on its channel at velocity 100, the other
  // parts muted: a layer's parts are heard apart.
  double lufs = 0.0;
};

struct PerformanceMeasures : MeasuredPreset {
  std::vector<PartMeasure> parts;
  bool microTuneTable = false;  // a tuning other than equal temperament in force for at least one part
  double lufs = 0.0;            // A4 held 1.5 s on channel 1, velocity 100, as its level is checked
  double chordPeakDb = 0.0;     // the chord on channel 1 at velocity 127
  // The Performance effect it plays (0 none, 1 delay, 2 pan, 3 chord) and
  // what it does to one key (A4 for the delay, C4 for the chord, each
  // clamped to the first part's range, on its channel, velocity 100), the
  // same key with the effect off beside it:
  int effectSelect = 0;
  // The delay: the energy from 0.1 s after the key's release (held 0.2 s)
  // to 3.5 s, against the same without the effect (dB): the repeats heard
  // after the note has gone.
  double repeatsDb = 0.0;
  // The chord: the share of the held key's power (0.2 to 1 s) that lies
  // off the key's harmonics, with the effect and without it: the chord's
  // other pitches.
  double chordOffShare = 0.0, plainOffShare = 0.0;
  int DistinctVoices() const;
  bool AllCentre() const;
  double PartSpreadLu() const;  // loudest part against the quietest
  int Notes() const;            // the parts' note budgets together
};

PerformanceMeasures MeasurePerformance(const FactoryPreset& preset, const SoundMarks& marks);

// Runs f(i) for i in 0..count-1 on the given number of threads.
void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& f);

// Patch Volume and effect values of the document that lie off their grids.
int OffGridValues(const nlohmann::json& document);

// What a folder's summary shows, from the measures of the whole library.
struct FolderSummary {
  std::string folder;
  int presets = 0;
  std::string closestPair;      // within the folder
  double closestDb = 0.0;
  double medianNearestDb = 0.0;        // within the folder
  double medianNearestLibraryDb = 0.0; // across the library
  int sineLike = 0, sineLikeExempt = 0;
  double medianCentroidEarly = 0.0, medianCentroidLate = 0.0;
  std::map<int, std::pair<double, double>> lufsRange;  // note -> lowest, highest
  int offGrid = 0;
};

// Each voice's nearest neighbour (index and distance) within its folder and
// across the library.
struct Neighbours {
  std::vector<std::pair<int, double>> inFolder, inLibrary;
};
Neighbours NearestNeighbours(const std::vector<VoiceMeasures>& voices);

std::vector<FolderSummary> Summarise(const std::vector<VoiceMeasures>& voices, const Neighbours& neighbours,
                                     const std::vector<int>& offGrid);
// The summary as a Markdown table.
std::string SummaryTable(const std::vector<FolderSummary>& folders);

// The notes whose loudness must lie within 3 LU of the folder's target: C3,
// C4, A4 and C5, plus C2 for basses and C6 for leads, bells and mallets.
std::vector<int> CheckedNotes(const VoiceMeasures& m);
// What the gate finds wrong with a voice of a redesigned folder (empty when
// nothing): its family unknown or its signature missing, its loudness off
// its folder's target, its chord's peak over -1 dBFS, another voice of the
// library within 2 dB.
std::vector<std::string> VoiceProblems(const VoiceMeasures& m, double nearestLibraryDb);
// What the gate finds wrong with a redesigned folder: a median nearest
// neighbour under 6 dB, more than a quarter of a pitched folder sine-like
// (families that are sines by nature not counted).
std::vector<std::string> FolderProblems(const FolderSummary& s, const std::vector<VoiceMeasures>& members);
// What the gate finds wrong with the redesigned Performances (empty when
// nothing): one whose parts lie more than 4 LU apart or whose note budget
// exceeds the unit's eight voices, one whose delay adds less than 6 dB after
// the key's release, one whose chord puts less than a quarter of its power
// (and 15 % more than the key alone) off the key's harmonics; and of them
// all, fewer than 8 with four or more parts of different voices, fewer than
// half of those panned, none micro-tuned, none with the delay, none with the
// chord.
std::vector<std::string> PerformanceProblems(const std::vector<PerformanceMeasures>& performances);

}  // namespace vzor::test
