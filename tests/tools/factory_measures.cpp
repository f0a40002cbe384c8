/*
 * Plays factory presets through RenderFactoryPreset, boils the rendered audio down to a few
 * numbers per sound, and compares those numbers with fixed limits to give lists of problem
 * messages. For voices the path runs from MeasureVoice to NearestNeighbours, whose distances go to
 * VoiceProblems one voice at a time and to Summarise, which groups by folder for SummaryTable and
 * FolderProblems. Performances take a separate path, from MeasurePerformance to
 * PerformanceProblems. The neighbour and off-grid lists are matched to voices by index, so the
 * voice vector must keep its order between these calls.
 */
#include "tools/factory_measures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>
#include <thread>

#include "performance/performance_state.h"
#include "sysex/performance_file.h"

namespace vzor::test {

using nlohmann::json;

namespace {

// BandPower and the other spectrum readers turn bin numbers into Hz with rate / kFft, so the
// spectra passed to them must have been made with this same size.
constexpr size_t kFft = 8192;  // 5.9 Hz bins at 48 kHz

// Equal temperament from A4 = note 69 = 440 Hz. Note 60 with transpose 0 gives 261.63 Hz, with
// transpose -12 it gives 130.81 Hz.
double NoteHz(int note, int transpose) { return 440.0 * std::pow(2.0, (note - 69 + transpose) / 12.0); }

// The -400 stands in for minus infinity, so that differences of two levels stay finite: silence
// against silence gives 0 dB, where infinities would give NaN.
double PowerDb(double power) { return power > 0.0 ? 10.0 * std::log10(power) : -400.0; }

// Starts all the notes together on channel 0. A negative releaseAt sends no note-off, so the keys
// stay down to the end of the render. A release is written as an event with velocity 0.
RenderRequest Held(std::vector<int> notes, int velocity, double seconds, double releaseAt = -1.0) {
  RenderRequest r;
  for (int note : notes) {
    r.events.push_back({0.0, 0, note, velocity});
    if (releaseAt >= 0.0) r.events.push_back({releaseAt, 0, note, 0});
  }
  r.seconds = seconds;
  return r;
}

// Power of the spectrum between two frequencies.
double BandPower(const std::vector<double>& power, double rate, double lowHz, double highHz) {
  const double binHz = rate / kFft;
  // The range is half open and both edges round up, so two bands that share an edge count no bin
  // twice. At 48 kHz a bin is 5.86 Hz wide: 40 to 80 Hz gives 6.8 and 13.7, hence bins 7 to 13.
  // Starting at 1 or higher keeps the DC bin out.
  const auto a = static_cast<size_t>(std::max(1.0, std::ceil(lowHz / binHz)));
  const auto b = std::min(power.size(), static_cast<size_t>(std::ceil(highHz / binHz)));
  double sum = 0.0;
  for (size_t i = a; i < b; ++i) sum += power[i];
  return sum;
}

// Both channels' energy between two times.
double EnergyBetween(const RenderedAudio& audio, double from, double to) {
  // A start past the end of the audio leaves the loop empty and gives 0. The result is a sum, not
  // a mean, so two results compare fairly when they cover equal spans.
  const auto a = static_cast<size_t>(std::max(0.0, from) * audio.rate);
  const auto b = std::min(audio.left.size(), static_cast<size_t>(to * audio.rate));
  double sum = 0.0;
  for (size_t i = a; i < b; ++i) {
    sum += static_cast<double>(audio.left[i]) * audio.left[i] + static_cast<double>(audio.right[i]) * audio.right[i];
  }
  return sum;
}

// The share of the power from 40 Hz to 8 kHz, 0.2 to 1 s, that lies off the
// harmonics of f0: farther than 40 cents (and 20 Hz, the window's spread)
// from every whole multiple of it. One pitched note leaves its noise and
// leakage there; a second pitch (not an octave above) puts its own
// partials there.
double OffHarmonicShare(const RenderedAudio& audio, double f0) {
  const std::vector<double> power = AveragePowerSpectrum(audio, 0.2, 1.0, kFft);
  const double binHz = audio.rate / kFft;
  double all = 0.0, off = 0.0;
  for (size_t i = 0; i < power.size(); ++i) {
    const double hz = i * binHz;
    if (hz < 40.0 || hz > 8000.0) continue;
    // Bins under half of f0 would round to multiple 0; the lower bound of 1 measures them against
    // the fundamental instead.
    const double nearest = std::max(1.0, std::round(hz / f0)) * f0;
    // 40 cents is 2.34 % of a harmonic. For C4 (261.6 Hz) the 20 Hz floor rules harmonics 1 to 3,
    // while harmonic 4 at 1046.5 Hz gets 24.5 Hz. From harmonic 22 up, 40 cents is more than half
    // the spacing, so no bin there can count as off.
    const bool on = std::fabs(hz - nearest) <= std::max(20.0, nearest * (std::pow(2.0, 40.0 / 1200.0) - 1.0));
    all += power[i];
    off += on ? 0.0 : power[i];
  }
  return all > 0.0 ? off / all : 0.0;
}

// Power of harmonic k: within a quarter of the fundamental around it.
double Harmonic(const std::vector<double>& power, double rate, double f0, int k) {
  // Neighbouring harmonics' windows leave half of the spacing between them uncounted, which is
  // what the breath measure relies on. For C4, harmonic 2 takes 458 to 589 Hz.
  return BandPower(power, rate, (k - 0.25) * f0, (k + 0.25) * f0);
}

// The partial within 20 dB of the strongest (from 0.75 f0 up) that lies
// farthest from a whole multiple of f0, in cents; partials below 0.75 f0
// count as 100 cents off.
double InharmonicCents(const std::vector<double>& power, double rate, double f0) {
  const double binHz = rate / kFft;
  const auto first = static_cast<size_t>(0.75 * f0 / binHz);
  double strongest = 0.0;
  // The search starts at bin 2, leaving out DC and its neighbour, and includes bins below 0.75 f0:
  // a strong low partial thus raises the bar that the higher ones must reach.
  for (size_t i = 2; i + 1 < power.size(); ++i) strongest = std::max(strongest, power[i]);
  double worst = 0.0;
  for (size_t i = 2; i + 1 < power.size(); ++i) {
    // A factor of 0.01 in power is 20 dB. What remains are local maxima, since a bin lower than
    // either neighbour is the slope of a peak and not the peak itself.
    if (power[i] < strongest * 0.01 || power[i] < power[i - 1] || power[i] < power[i + 1]) continue;
    if (i < first) {
      // Peaks at or under 20 Hz are ignored; at 48 kHz these are bins 2 and 3 (11.7 and 17.6 Hz).
      if (static_cast<double>(i) * binHz > 20.0) worst = std::max(worst, 100.0);
      continue;
    }
    // A parabola through the log powers around the peak.
    const double a = std::log(power[i - 1] + 1e-30), b = std::log(power[i] + 1e-30), c = std::log(power[i + 1] + 1e-30);
    // The peak lies 0.5 * (a - c) / d bins from bin i. With a = -2, b = 0, c = -1, d is -3 and the
    // shift is +0.17 bin, towards the louder neighbour. A flat top gives d = 0 and keeps the bin's
    // centre. Without this step the resolution would be too coarse: near C4 one 5.86 Hz bin spans
    // about 38 cents, more than the 25 cents asked of a bell.
    const double d = a - 2.0 * b + c;
    const double hz = (static_cast<double>(i) + (d != 0.0 ? 0.5 * (a - c) / d : 0.0)) * binHz;
    const double multiple = std::max(1.0, std::round(hz / f0));
    // A partial at 2.76 times f0 is held against multiple 3: 1200 * log2(2.76 / 3) is about -144,
    // so it counts as 144 cents off.
    worst = std::max(worst, std::fabs(1200.0 * std::log2(hz / (multiple * f0))));
  }
  return worst;
}

// Takes its argument by value because it sorts it. An even count averages the middle two, so 1, 3,
// 8, 10 gives 5.5; an empty list gives 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The peaks at the window's edges are the note's own onsets in a phrase:
// each note's first 50 ms is left out of a percussive voice's click measure.
double PhraseClickDb(const RenderedAudio& phrase, bool percussive, const std::vector<double>& onsets) {
  double worst = -400.0;
  for (size_t k = 0; k < onsets.size(); ++k) {
    RenderedAudio piece;
    piece.rate = phrase.rate;
    // Each note's stretch runs to the next onset, the last one to the end of the audio. At 48 kHz
    // the second note of a percussive voice (onset 0.5 s) is measured from about sample 26400 to
    // 48000, with its piece cut from about 24000. The inner ends are not clipped to the audio, so
    // the phrase must be rendered past its last onset.
    const auto a = static_cast<size_t>((onsets[k] + (percussive ? 0.05 : 0.0)) * phrase.rate);
    const auto b = k + 1 < onsets.size() ? static_cast<size_t>(onsets[k + 1] * phrase.rate) : phrase.left.size();
    // Skips a stretch with nothing left after the 50 ms skip, and keeps a - from and the iterator
    // ranges below valid.
    if (a >= b) continue;
    // 50 ms before the stretch give the measure its steady level around.
    const size_t from = a > static_cast<size_t>(0.05 * phrase.rate) ? a - static_cast<size_t>(0.05 * phrase.rate) : 0;
    piece.left.assign(phrase.left.begin() + static_cast<std::ptrdiff_t>(from), phrase.left.begin() + static_cast<std::ptrdiff_t>(b));
    piece.right.assign(phrase.right.begin() + static_cast<std::ptrdiff_t>(from), phrase.right.begin() + static_cast<std::ptrdiff_t>(b));
    // The second argument is where the stretch begins inside the piece, so that the lead-in serves
    // as context and is not itself measured: 0.05 s, or less when the phrase begins sooner than
    // that.
    worst = std::max(worst, HighBandClickDb(piece, static_cast<double>(a - from) / phrase.rate).db);
  }
  return worst;
}

}  // namespace

// The cases cover the notes of kLoudnessNotes. A note added there needs a case here, or the table
// heading and the messages show "?".
const char* NoteName(int note) {
  switch (note) {
    case 36: return "C2";
    case 48: return "C3";
    case 60: return "C4";
    case 69: return "A4";
    case 72: return "C5";
    case 84: return "C6";
    default: return "?";
  }
}

MeasuredPreset Identify(const FactoryPreset& preset, const SoundMarks& marks) {
  return {preset.path, preset.folder, preset.name, marks};
}

VoiceMeasures MeasureVoice(const FactoryPreset& preset, const SoundMarks& marks) {
  VoiceMeasures m;
  // Fills in the MeasuredPreset base part alone; the measures keep their defaults until they are
  // set below.
  static_cast<MeasuredPreset&>(m) = Identify(preset, marks);
  // A stored 24 means no transposition, and so does a missing key. A stored 12 gives -12, so the
  // C4 key is expected at 130.8 Hz. The document is const here, so it must already hold "voice":
  // operator[] cannot insert it.
  const int transpose = preset.document["voice"].value("voice.transpose", 24) - 24;
  const double c4Hz = NoteHz(60, transpose);

  // This take serves most of the measures below. It is held for its full 1.5 s, so the late
  // windows hear the sustained tone and not a release.
  const RenderedAudio c4 = RenderFactoryPreset(preset, Held({60}, 100, 1.5));
  const double rate = c4.rate;
  // Bands of the held note's average spectrum, floored 60 dB under their
  // total: below that the chip's own noise floor, not the design, sets them
  // (and it does not follow the level).
  {
    const std::vector<double> power = AveragePowerSpectrum(c4, 0.0, 1.5, kFft);
    double total = 0.0;
    std::array<double, kBandCount> band{};
    for (int k = 0; k < kBandCount; ++k) {
      // Band 13 is centred on 1 kHz, band 0 on 49.6 Hz and band 25 on 16 kHz. Edges a sixth of an
      // octave either side make neighbouring bands meet. At 48 kHz the lowest band, 44.2 to 55.7
      // Hz, holds just bins 8 and 9.
      const double centre = 1000.0 * std::pow(2.0, (k - 13) / 3.0);
      band[static_cast<size_t>(k)] = BandPower(power, rate, centre * std::pow(2.0, -1.0 / 6.0), centre * std::pow(2.0, 1.0 / 6.0));
      total += band[static_cast<size_t>(k)];
    }
    for (int k = 0; k < kBandCount; ++k) {
      // A silent render has a total of 0; the 1e-30 avoids dividing by it, and all bands end at
      // the -60 floor.
      m.bands[static_cast<size_t>(k)] = std::max(-60.0, PowerDb(band[static_cast<size_t>(k)] / std::max(total, 1e-30)));
    }
  }
  {
    const std::vector<double> late = AveragePowerSpectrum(c4, 0.3, 1.5, kFft);
    const double total = BandPower(late, rate, 20.0, rate / 2.0);
    // A quarter of an octave is 3 semitones each way. Silence gives 0 and so does not count as
    // sine-like.
    m.sineShare = total > 0.0 ? BandPower(late, rate, c4Hz * std::pow(2.0, -0.25), c4Hz * std::pow(2.0, 0.25)) / total : 0.0;
    const std::vector<double> steady = AveragePowerSpectrum(c4, 0.3, 1.2, kFft);
    double odd = 0.0, even = 0.0, upper = 0.0;
    // Harmonic 1 is left out because it is odd and often the strongest, which would hide the
    // balance between 3, 5, 7 and 2, 4, 6.
    for (int k = 2; k <= 7; ++k) (k % 2 ? odd : even) += Harmonic(steady, rate, c4Hz, k);
    for (int k = 2; k <= 6; ++k) upper += Harmonic(steady, rate, c4Hz, k);
    // With no even harmonics at all PowerDb(even) is -400, so the difference becomes very large
    // and still passes a lower limit such as the clarinet's.
    m.oddEvenDb = PowerDb(odd) - PowerDb(even);
    m.nasalDb = PowerDb(upper) - PowerDb(Harmonic(steady, rate, c4Hz, 1));
    const std::vector<double> start = AveragePowerSpectrum(c4, 0.0, 0.5, kFft);
    double harmonic = 0.0;
    for (int k = 1; k * c4Hz < rate / 2.0; ++k) harmonic += Harmonic(start, rate, c4Hz, k);
    // The range starts at 0.75 f0, the lower edge of harmonic 1's window, so subtracting the
    // harmonics leaves the gaps between them. The lower bound of 1e-30 on the difference keeps the
    // share above zero if rounding makes the harmonics add up to the whole.
    const double whole = BandPower(start, rate, 0.75 * c4Hz, rate / 2.0);
    m.breathDb = whole > 0.0 ? PowerDb(std::max(whole - harmonic, 1e-30) / whole) : -120.0;
    m.inharmonicCents = InharmonicCents(AveragePowerSpectrum(c4, 0.02, 0.5, kFft), rate, c4Hz);
  }
  m.centroidEarly = SpectralCentroidHarmonics(c4, 0.0, 0.1, c4Hz);
  m.centroidLate = SpectralCentroidHarmonics(c4, 0.3, 0.8, c4Hz);
  // With no early centroid the ratio is 1, meaning no fall, so the families that ask for a
  // darkening tone do not pass by default.
  m.centroidFall = m.centroidEarly > 0.0 ? m.centroidLate / m.centroidEarly : 1.0;
  m.attackRise = SpectralCentroidHarmonics(c4, 0.15, 0.4, c4Hz) / std::max(1e-9, SpectralCentroidHarmonics(c4, 0.0, 0.04, c4Hz));
  {
    RenderedAudio first = c4;
    // Cuts a copy to its first 30 ms, as RmsDb takes a whole take and has no time window. At 48
    // kHz that is 1440 samples.
    first.left.resize(static_cast<size_t>(0.03 * rate));
    first.right.resize(first.left.size());
    m.onsetDb = RmsDb(first) - LoudestWindowDb(c4, 0.0, 1.2);
    m.sustainDb = LoudestWindowDb(c4, 0.9, 1.2) - LoudestWindowDb(c4, 0.1, 0.5);
  }
  const RenderedAudio hard = RenderFactoryPreset(preset, Held({60}, 127, 0.5));
  // Both takes are read over the same window, 0.05 to 0.4 s, which fits into the 0.5 s render. A
  // ratio of 1.1 means 10 % brighter when struck hard.
  m.velocityBrightness = SpectralCentroidHarmonics(hard, 0.05, 0.4, c4Hz) /
                         std::max(1e-9, SpectralCentroidHarmonics(c4, 0.05, 0.4, c4Hz));
  m.chordPeakDb = PeakDb(RenderFactoryPreset(preset, Held({60, 64, 67, 72}, 127, 1.0)));

  // Starts from C4's error; the loop raises it with A4 and C6. The other loudness notes play no
  // part in the tuning.
  double worstCents = std::fabs(CentsFromHarmonic(StrongestPartialHz(c4, 0.05, 1.05), c4Hz));
  for (const int note : kLoudnessNotes) {
    // C4 is not rendered again, so its loudness comes from the held take, while the other notes
    // are released at 1.2 s of 1.5.
    const RenderedAudio take = note == 60 ? c4 : RenderFactoryPreset(preset, Held({note}, 100, 1.5, 1.2));
    m.lufs[note] = LoudestMomentaryLufs(take);
    if (note == 69) {
      worstCents = std::max(worstCents, std::fabs(CentsFromHarmonic(StrongestPartialHz(take, 0.05, 1.05), NoteHz(69, transpose))));
      // Sets the click level from A4 alone. The phrase is compared with it after the loop, so that
      // step must stay later or its result would be overwritten.
      m.clickDb = HighBandClickDb(take, marks.percussive ? 0.05 : 0.0).db;
    }
    if (note == 84) {
      // C6 is read over a shorter and earlier window than C4 and A4, 0.02 to 0.52 s against 0.05
      // to 1.05 s.
      worstCents = std::max(worstCents, std::fabs(CentsFromHarmonic(StrongestPartialHz(take, 0.02, 0.52), NoteHz(84, transpose))));
    }
  }
  m.tuningCents = marks.pitched ? worstCents : 0.0;

  // The phrase C3 E3 G3 C4, each note 0.4 s, one every half second.
  RenderRequest phrase;
  const std::vector<double> onsets = {0.0, 0.5, 1.0, 1.5};
  const int notes[4] = {48, 52, 55, 60};
  for (size_t k = 0; k < 4; ++k) {
    // Each key is released 0.1 s before the next starts, so the events are already in time order.
    // The last release falls at 1.9 s and leaves 0.6 s of tail in the render.
    phrase.events.push_back({onsets[k], 0, notes[k], 100});
    phrase.events.push_back({onsets[k] + 0.4, 0, notes[k], 0});
  }
  phrase.seconds = 2.5;
  m.clickDb = std::max(m.clickDb, PhraseClickDb(RenderFactoryPreset(preset, phrase), marks.percussive, onsets));
  return m;
}

// Taking out the mean makes loudness irrelevant: a voice 6 dB higher in all bands lies 0 dB away,
// while one 3 dB up in half the bands and 3 dB down in the other half lies 3 dB away. Swapping a
// and b gives the same distance, which NearestNeighbours relies on.
double BandDistanceDb(const VoiceMeasures& a, const VoiceMeasures& b) {
  double mean = 0.0;
  for (int k = 0; k < kBandCount; ++k) mean += a.bands[static_cast<size_t>(k)] - b.bands[static_cast<size_t>(k)];
  mean /= kBandCount;
  double sum = 0.0;
  for (int k = 0; k < kBandCount; ++k) {
    const double d = a.bands[static_cast<size_t>(k)] - b.bands[static_cast<size_t>(k)] - mean;
    sum += d * d;
  }
  return std::sqrt(sum / kBandCount);
}

// The families and what a design of each must show. A family whose sound is
// a sine by nature does not count as sine-like.
const std::vector<FamilySignature>& FamilySignatures() {
  // Built once and kept until the program ends, so the pointers SignatureOf hands out stay valid.
  // The lambdas capture nothing, as they must to convert to the plain function pointer in holds.
  // CheckedNotes compares against some of these names too, so renaming a family means changing
  // both.
  static const std::vector<FamilySignature> table = {
      // A cylindrical bore: odd harmonics over even ones.
      {"clarinet", false, "harmonics 3, 5, 7 at least 10 dB over 2, 4, 6",
       [](const VoiceMeasures& m) { return m.oddEvenDb >= 10.0; }},
      // A conical double reed: nasal, harmonics 2 to 6 as strong as the fundamental.
      {"double reed", false, "harmonics 2 to 6 together at least as strong as the fundamental",
       [](const VoiceMeasures& m) { return m.nasalDb >= 0.0; }},
      // A sax: a bright reed whose brightness follows the breath (velocity).
      {"sax", false, "centroid from 0.3 s at least 2 harmonics and at least 10 % brighter at velocity 127",
       [](const VoiceMeasures& m) { return m.centroidLate >= 2.0 && m.velocityBrightness >= 1.1; }},
      // Harmonica, accordion, reed organ: a steady bright reed.
      {"free reed", false, "centroid from 0.3 s at least 2 harmonics, held within 3 dB",
       [](const VoiceMeasures& m) { return m.centroidLate >= 2.0 && m.sustainDb >= -3.0; }},
      // Flutes, recorders, pipes: near a sine, with breath between the harmonics.
      {"flute", true, "breath: at least -40 dB of the first 0.5 s between the harmonics",
       [](const VoiceMeasures& m) { return m.breathDb >= -40.0; }},
      // Brass: the modulation index follows the envelope and the velocity.
      {"brass", false, "brightens after its attack (x1.1) and with velocity (x1.1)",
       [](const VoiceMeasures& m) { return m.attackRise >= 1.1 && m.velocityBrightness >= 1.1; }},
      // Bells: inharmonic partials.
      {"bell", false, "a partial within 20 dB of the strongest at least 25 cents from every harmonic",
       [](const VoiceMeasures& m) { return m.inharmonicCents >= 25.0; }},
      // Mallets: a bright strike that decays to the body.
      {"mallet", false, "centroid from 0.3 s at most 0.8 of the first 100 ms",
       [](const VoiceMeasures& m) { return m.centroidFall <= 0.8; }},
      // Plucked and struck strings, electric pianos: the tine over the body.
      {"pluck", false, "centroid from 0.3 s at most 0.8 of the first 100 ms",
       [](const VoiceMeasures& m) { return m.centroidFall <= 0.8; }},
      {"e-piano", false, "centroid from 0.3 s at most 0.8 of the first 100 ms",
       [](const VoiceMeasures& m) { return m.centroidFall <= 0.8; }},
      {"piano", false, "centroid from 0.3 s at most 0.8 of the first 100 ms",
       [](const VoiceMeasures& m) { return m.centroidFall <= 0.8; }},
      // Basses: a percussive index envelope.
      {"bass", false, "centroid from 0.3 s at most 0.85 of the first 100 ms",
       [](const VoiceMeasures& m) { return m.centroidFall <= 0.85; }},
      {"sub bass", true, "none", [](const VoiceMeasures&) { return true; }},
      // Organs: drawbars held steady.
      {"organ", false, "held within 3 dB, centroid steady within 15 %",
       [](const VoiceMeasures& m) { return m.sustainDb >= -3.0 && std::fabs(m.centroidFall - 1.0) <= 0.15; }},
      {"organ stop", true, "held within 3 dB", [](const VoiceMeasures& m) { return m.sustainDb >= -3.0; }},
      // Bowed strings: the bow's swell, then a held tone.
      {"bowed", false, "first 30 ms at least 6 dB under the loudest, held within 6 dB",
       [](const VoiceMeasures& m) { return m.onsetDb <= -6.0 && m.sustainDb >= -6.0; }},
      // Pads: a slow attack.
      {"pad", false, "first 30 ms at least 10 dB under the loudest",
       [](const VoiceMeasures& m) { return m.onsetDb <= -10.0; }},
      {"lead", false, "held within 6 dB, centroid from 0.3 s at least 1.5 harmonics",
       [](const VoiceMeasures& m) { return m.sustainDb >= -6.0 && m.centroidLate >= 1.5; }},
      {"poly synth", false, "centroid from 0.3 s at least 1.5 harmonics",
       [](const VoiceMeasures& m) { return m.centroidLate >= 1.5; }},
      // Without a pitch: nothing harmonic to hold.
      {"drum", false, "none", [](const VoiceMeasures&) { return true; }},
      {"effect", false, "none", [](const VoiceMeasures&) { return true; }},
  };
  return table;
}

// The name must match exactly, case and spaces included. Callers have to test for null before
// using the result.
const FamilySignature* SignatureOf(const std::string& family) {
  for (const FamilySignature& f : FamilySignatures()) {
    if (family == f.family) return &f;
  }
  return nullptr;
}

// This looks at the sound alone. Whether the family is excused for being a sine by nature is
// decided in Summarise.
bool IsSineLike(const VoiceMeasures& m) { return m.marks.pitched && m.sineShare > 0.9; }

// std::unique removes neighbouring duplicates only, hence the sort. Voices A, B, A count as 2.
int PerformanceMeasures::DistinctVoices() const {
  std::vector<std::string> v;
  for (const PartMeasure& p : parts) v.push_back(p.voice);
  std::sort(v.begin(), v.end());
  return static_cast<int>(std::unique(v.begin(), v.end()) - v.begin());
}

// True for a Performance without parts as well.
bool PerformanceMeasures::AllCentre() const {
  return std::all_of(parts.begin(), parts.end(), [](const PartMeasure& p) { return p.pan == 0; });
}

int PerformanceMeasures::Notes() const {
  int notes = 0;
  for (const PartMeasure& p : parts) notes += p.maxNotes;
  return notes;
}

// Without parts the starting values would give -2e9, so 0 is returned instead.
double PerformanceMeasures::PartSpreadLu() const {
  double low = 1e9, high = -1e9;
  for (const PartMeasure& p : parts) low = std::min(low, p.lufs), high = std::max(high, p.lufs);
  return parts.empty() ? 0.0 : high - low;
}

PerformanceMeasures MeasurePerformance(const FactoryPreset& preset, const SoundMarks& marks) {
  PerformanceMeasures m;
  static_cast<MeasuredPreset&>(m) = Identify(preset, marks);
  PerformanceState state;
  // An unreadable document gives a result with its identity and marks but no parts, all measures
  // at their defaults. The failed writes further down also return early, with what has been
  // measured so far.
  if (!ReadPerformanceJson(preset.document, state)) return m;
  for (int k = 0; k < kPartCount; ++k) {
    const PerformancePart& part = state.pced.parts[k];
    // A part with no notes is left out, so m.parts can be shorter than kPartCount and its indices
    // need not match part numbers.
    if (part.maxNotes == 0) continue;
    PartMeasure p;
    p.voice = state.sources[k].path;
    // Values of 16 and up are no channel index from 0 to 15; the test note then goes out on
    // channel 0.
    p.channel = part.receiveChannel >= 16 ? 0 : part.receiveChannel;
    p.low = part.lowNote;
    p.high = part.highNote;
    p.pan = EffectivePartPan(state, k);
    p.maxNotes = part.maxNotes;
    p.microTune = part.microTune != 0;
    // The part alone: every other part's output off (their voices and LFOs
    // stay as they are), so a layer's parts are measured apart.
    PerformanceState solo = state;
    for (int other = 0; other < kPartCount; ++other) {
      if (other != k) solo.pced.parts[other].output = 0;
    }
    FactoryPreset alone = preset;
    json written;
    if (!WritePerformanceJson(solo, written)) return m;
    // The written sections replace those of the copy by top-level key, and the preset's other keys
    // stay as they were.
    for (const auto& [key, value] : written.items()) alone.document[key] = value;
    RenderRequest note;
    // A part from note 72 up is played at 72, one that ends at 48 at 48; without this a split part
    // could stay silent. std::clamp requires low not to exceed high.
    note.events = {{0.0, p.channel, std::clamp(60, p.low, p.high), 100}};
    note.seconds = 1.5;
    p.lufs = LoudestMomentaryLufs(RenderFactoryPreset(alone, note));
    // Selection 2 is equal temperament: the same as none.
    m.microTuneTable = m.microTuneTable || (p.microTune && state.pced.microTuneTable != 2);
    m.parts.push_back(p);
  }
  m.lufs = LoudestMomentaryLufs(RenderFactoryPreset(preset, Held({69}, 100, 2.0, 1.5)));
  m.chordPeakDb = PeakDb(RenderFactoryPreset(preset, Held({60, 64, 67, 72}, 127, 1.0)));
  m.effectSelect = state.pced.effectSelect;
  if (!m.parts.empty() && (m.effectSelect == 1 || m.effectSelect == 3)) {
    // The key as the first part takes it, with the effect and without.
    const PartMeasure& first = m.parts.front();
    PerformanceState plainState = state;
    plainState.pced.effectSelect = 0;
    FactoryPreset plain = preset;
    json written;
    if (!WritePerformanceJson(plainState, written)) return m;
    for (const auto& [key, value] : written.items()) plain.document[key] = value;
    RenderRequest key;
    if (m.effectSelect == 1) {
      const int note = std::clamp(69, first.low, first.high);
      key.events = {{0.0, first.channel, note, 100}, {0.2, first.channel, note, 0}};
      key.seconds = 3.5;
      // The key goes up at 0.2 s and counting starts at 0.3 s, so most of what counts is what
      // sounds after the release. Four times the plain energy gives 6.02 dB, just over the limit
      // in PerformanceProblems.
      m.repeatsDb = PowerDb(EnergyBetween(RenderFactoryPreset(preset, key), 0.3, 3.5)) -
                    PowerDb(EnergyBetween(RenderFactoryPreset(plain, key), 0.3, 3.5));
    } else {
      const int note = std::clamp(60, first.low, first.high);
      key.events = {{0.0, first.channel, note, 100}};
      key.seconds = 1.0;
      // The harmonics are those of the key's nominal pitch, without a transposition. Whatever the
      // voice itself puts elsewhere shows up in the plain share too, which is why both are kept.
      m.chordOffShare = OffHarmonicShare(RenderFactoryPreset(preset, key), NoteHz(note, 0));
      m.plainOffShare = OffHarmonicShare(RenderFactoryPreset(plain, key), NoteHz(note, 0));
    }
  }
  return m;
}

// Workers take the next index from a shared counter, so slow items do not hold up the rest and
// each index runs once, in no fixed order. f is called from several threads at once and must not
// write shared data without its own protection. Zero threads counts as one. The call returns after
// all workers have finished; an exception leaving f would end the program.
void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& f) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < std::max(1u, threads); ++w) {
    workers.emplace_back([&] {
      // The counter is read and advanced in one atomic step. Each worker overshoots once to learn
      // that it is done, so next ends above count.
      for (size_t i = next++; i < count; i = next++) f(i);
    });
  }
  for (std::thread& t : workers) t.join();
}

int OffGridValues(const json& document) {
  const auto offGrid = [](double value, double step) {
    const double steps = value / step;
    // The tolerance absorbs the rounding of the division, as 0.001 has no exact binary form. A
    // volume of -2.25 dB is -4.5 steps of 0.5, half a step off, and is counted.
    return std::fabs(steps - std::round(steps)) >= 1e-6;
  };
  int count = 0;
  const json patch = document.value("patch", json::object());
  if (patch.contains("volumeDb") && patch["volumeDb"].is_number() && offGrid(patch["volumeDb"].get<double>(), 0.5)) ++count;
  const json effects = document.value("effects", json::object());
  for (const auto& [key, value] : effects.items()) {
    // Keys containing ".type" are passed over even when numeric, as are values that are not
    // numbers. The remaining values must be multiples of 0.001.
    if (value.is_number() && key.find(".type") == std::string::npos && offGrid(value.get<double>(), 0.001)) ++count;
  }
  return count;
}

Neighbours NearestNeighbours(const std::vector<VoiceMeasures>& voices) {
  const size_t n = voices.size();
  Neighbours out;
  // An index of -1 marks a voice without a neighbour, as when it is alone in its folder. Test it
  // before indexing with it.
  out.inFolder.assign(n, {-1, 1e9});
  out.inLibrary.assign(n, {-1, 1e9});
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = a + 1; b < n; ++b) {
      const double d = BandDistanceDb(voices[a], voices[b]);
      // Each pair is measured once and credited in both directions, so 10 voices need 45
      // distances. The strict comparison lets the first of two equally near neighbours stand,
      // which is the one with the lower index.
      for (const auto& [i, j] : {std::pair{a, b}, std::pair{b, a}}) {
        if (d < out.inLibrary[i].second) out.inLibrary[i] = {static_cast<int>(j), d};
        if (voices[i].folder == voices[j].folder && d < out.inFolder[i].second) out.inFolder[i] = {static_cast<int>(j), d};
      }
    }
  }
  return out;
}

std::vector<FolderSummary> Summarise(const std::vector<VoiceMeasures>& voices, const Neighbours& neighbours,
                                     const std::vector<int>& offGrid) {
  // Keeps indices rather than copies, because neighbours and offGrid are looked up by the voice's
  // place in the whole list. The map also puts the folders in name order.
  std::map<std::string, std::vector<size_t>> members;
  for (size_t i = 0; i < voices.size(); ++i) members[voices[i].folder].push_back(i);
  std::vector<FolderSummary> out;
  for (const auto& [folder, list] : members) {
    FolderSummary s;
    s.folder = folder;
    s.presets = static_cast<int>(list.size());
    s.closestDb = 1e9;
    std::vector<double> nearest, nearestLibrary, early, late;
    for (const size_t i : list) {
      const VoiceMeasures& m = voices[i];
      const auto [j, d] = neighbours.inFolder[i];
      if (j >= 0) nearest.push_back(d);
      // Both voices of the closest pair carry the same distance; the strict comparison keeps the
      // pair as first met and does not turn it round. A folder of one voice keeps 1e9 and an empty
      // pair.
      if (j >= 0 && d < s.closestDb) {
        s.closestDb = d;
        s.closestPair = m.name + " ~ " + voices[static_cast<size_t>(j)].name;
      }
      nearestLibrary.push_back(neighbours.inLibrary[i].second);
      if (IsSineLike(m)) {
        // A sine-like voice of an unknown family counts against the folder, as no table entry
        // excuses it.
        const FamilySignature* f = SignatureOf(m.marks.family);
        (f && f->sineByNature ? s.sineLikeExempt : s.sineLike)++;
      }
      if (m.marks.pitched) {
        early.push_back(m.centroidEarly);
        late.push_back(m.centroidLate);
      }
      for (const auto& [note, lufs] : m.lufs) {
        // The first level seen for a note becomes both lowest and highest; later ones widen the
        // range.
        auto [it, fresh] = s.lufsRange.try_emplace(note, lufs, lufs);
        it->second = {std::min(it->second.first, lufs), std::max(it->second.second, lufs)};
      }
      // An empty list means the count was not made. Otherwise it needs one entry per voice, in the
      // same order.
      s.offGrid += offGrid.empty() ? 0 : offGrid[i];
    }
    // With a single voice in the folder, nearest is empty and the median is 0, which
    // FolderProblems reads as under its 6 dB.
    s.medianNearestDb = Median(nearest);
    s.medianNearestLibraryDb = Median(nearestLibrary);
    s.medianCentroidEarly = Median(early);
    s.medianCentroidLate = Median(late);
    out.push_back(s);
  }
  return out;
}

std::string SummaryTable(const std::vector<FolderSummary>& folders) {
  std::ostringstream out;
  out << std::fixed;
  out << "| Folder | Presets | Closest pair (dB) | Median NN folder / library (dB) | Sine-like (+ by nature) | "
         "Centroid median 0-100 ms / 0.3-0.8 s |";
  for (const int note : kLoudnessNotes) out << " " << NoteName(note) << " LUFS |";
  out << " Off grid |\n|---|---|---|---|---|---|";
  // One rule cell per loudness note, matching the headings above. Heading, rule and rows must keep
  // the same number of columns, here 6 + 6 + 1 = 13.
  for (size_t k = 0; k < kLoudnessNotes.size(); ++k) out << "---|";
  out << "---|\n";
  for (const FolderSummary& s : folders) {
    // The precision stays in force on the stream, so each row sets 2 decimals again after the
    // previous row's loudness cells switched to 1.
    out << "| " << s.folder << " | " << s.presets << " | " << s.closestPair << " " << std::setprecision(2)
        << s.closestDb << " | " << s.medianNearestDb << " / " << s.medianNearestLibraryDb << " | " << s.sineLike
        << " (+" << s.sineLikeExempt << ") | " << s.medianCentroidEarly << " / " << s.medianCentroidLate << " |";
    out << std::setprecision(1);
    for (const int note : kLoudnessNotes) {
      const auto it = s.lufsRange.find(note);
      if (it == s.lufsRange.end()) out << " - |";
      else out << " " << it->second.first << " to " << it->second.second << " |";
    }
    out << " " << s.offGrid << " |\n";
  }
  return out.str();
}

// VoiceProblems looks these notes up with at(), which throws on a missing one, so a note returned
// here must also be in kLoudnessNotes. A bass gives 36, 48, 60, 69, 72.
std::vector<int> CheckedNotes(const VoiceMeasures& m) {
  std::vector<int> notes = {48, 60, 69, 72};
  const std::string& f = m.marks.family;
  if (f == "bass" || f == "sub bass") notes.insert(notes.begin(), 36);
  if (f == "lead" || f == "bell" || f == "mallet") notes.push_back(84);
  return notes;
}

namespace {

// What a check finds wrong, written one line at a time.
struct Problems {
  std::vector<std::string> out;
  std::ostringstream line;
  explicit Problems(int precision = 1) { line << std::fixed << std::setprecision(precision); }
  void Add() {
    out.push_back(line.str());
    // Empties the text but keeps the stream's format, so the precision given at construction holds
    // for later lines.
    line.str("");
  }
};

}  // namespace

std::vector<std::string> VoiceProblems(const VoiceMeasures& m, double nearestLibraryDb) {
  Problems problems;
  const FamilySignature* family = SignatureOf(m.marks.family);
  if (!family) {
    problems.line << "names no known family (\"" << m.marks.family << "\")";
    // An unknown family has no signature to test, so just one of the two messages can appear.
    problems.Add();
  } else if (!family->holds(m)) {
    problems.line << "lacks its family's signature (" << m.marks.family << ": " << family->signature << ")";
    problems.Add();
  }
  for (const int note : CheckedNotes(m)) {
    const double off = m.lufs.at(note) - m.marks.loudnessLufs;
    // Exactly 3 LU passes. With a target of -17, a note at -20.5 LUFS is 3.5 LU under it and is
    // reported.
    if (std::fabs(off) > 3.0) {
      problems.line << NoteName(note) << " " << m.lufs.at(note) << " LUFS, " << off << " LU from the folder's target";
      problems.Add();
    }
  }
  // Written as a negated test so that a NaN peak is reported too; a plain "greater than -1" would
  // let it through.
  if (!(m.chordPeakDb <= -1.0)) {
    problems.line << "the chord at velocity 127 peaks at " << m.chordPeakDb << " dBFS";
    problems.Add();
  }
  if (nearestLibraryDb < 2.0) {
    // The two decimals remain set on the stream afterwards. This is the last check, so no other
    // message is affected; one added below would have to set its own precision.
    problems.line << "another voice lies " << std::setprecision(2) << nearestLibraryDb << " dB away";
    problems.Add();
  }
  return problems.out;
}

std::vector<std::string> FolderProblems(const FolderSummary& s, const std::vector<VoiceMeasures>& members) {
  Problems problems(2);
  if (s.medianNearestDb < 6.0) {
    problems.line << "median nearest neighbour " << s.medianNearestDb << " dB (at least 6)";
    problems.Add();
  }
  const auto pitched = std::count_if(members.begin(), members.end(), [](const VoiceMeasures& m) { return m.marks.pitched; });
  // Applies when more than half the members are pitched. Multiplying instead of dividing keeps the
  // quarter exact in integers: of 12 voices 3 sine-like ones pass and 4 are reported. Voices
  // excused by their family are not in s.sineLike.
  if (2 * pitched > static_cast<long>(members.size()) && 4 * s.sineLike > s.presets) {
    problems.line << s.sineLike << " of " << s.presets << " voices sine-like (at most a quarter)";
    problems.Add();
  }
  return problems.out;
}

std::vector<std::string> PerformanceProblems(const std::vector<PerformanceMeasures>& performances) {
  Problems problems;
  int redesigned = 0, wide = 0, panned = 0, tuned = 0, delayed = 0, chorded = 0;
  for (const PerformanceMeasures& m : performances) {
    if (!m.marks.redesigned) continue;
    ++redesigned;
    if (m.PartSpreadLu() > 4.0) {
      problems.line << m.path << ": its parts lie " << m.PartSpreadLu() << " LU apart (at most 4)";
      problems.Add();
    }
    if (m.Notes() > 8) {
      problems.line << m.path << ": its parts take " << m.Notes() << " notes, more than the unit's 8 voices";
      problems.Add();
    }
    if (m.DistinctVoices() >= 4) {
      ++wide;
      // One part away from the centre is enough for the Performance to count as panned.
      panned += m.AllCentre() ? 0 : 1;
    }
    tuned += m.microTuneTable ? 1 : 0;
    if (m.effectSelect == 1) {
      ++delayed;
      if (m.repeatsDb < 6.0) {
        problems.line << m.path << ": its delay adds " << m.repeatsDb << " dB after the key's release (at least 6)";
        problems.Add();
      }
    }
    if (m.effectSelect == 3) {
      ++chorded;
      // Both conditions must hold, the second in percentage points: 30 % with the chord against 20
      // % without is over a quarter but only 10 points more, so it is reported, while 40 % against
      // 20 % passes.
      if (m.chordOffShare < 0.25 || m.chordOffShare - m.plainOffShare < 0.15) {
        problems.line << m.path << ": its chord puts " << 100.0 * m.chordOffShare
                      << " % of a key's power off the key's harmonics, the key alone " << 100.0 * m.plainOffShare
                      << " % (at least 25 %, and 15 % more)";
        problems.Add();
      }
    }
  }
  // The minimum counts below apply to the redesigned Performances as a group, so with none of them
  // there is nothing to demand.
  if (redesigned == 0) return problems.out;
  if (wide < 8) {
    problems.line << wide << " Performances with four or more parts of different voices (at least 8)";
    problems.Add();
  }
  // Doubling avoids rounding down half of an odd count: of 9 wide ones 4 panned are too few and 5
  // are enough. With no wide ones this adds no message, as the check above already reports them.
  if (2 * panned < wide) {
    problems.line << "of those, " << panned << " panned (at least half)";
    problems.Add();
  }
  if (tuned < 1) {
    problems.line << "none micro-tuned (at least one)";
    problems.Add();
  }
  if (delayed < 1) {
    problems.line << "none plays the delayed repeats (at least one)";
    problems.Add();
  }
  if (chorded < 1) {
    problems.line << "none plays the chord effect (at least one)";
    problems.Add();
  }
  return problems.out;
}

}  // namespace vzor::test
