/*
 * Plays factory presets through the real plug-in without a window or sound device and measures the
 * resulting sound. A preset is made from its path and JSON text, loaded into a fresh host and
 * rendered to a stereo take, which the measuring functions then read without changing it. They
 * take their times in seconds from the start of the take and use -400 dB for silence, so that
 * results stay finite. Two further functions read JSON only: one collects the expected marks per
 * preset path, the other works out how long a voice's release lasts.
 */
#include "tools/factory_audition.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <limits>

#include "dsp/fx_block.h"
#include "engine/output_stage.h"
#include "kit/headless_host.h"
#include "plugin/kelvorin.h"
#include "presets/factory_presets.h"
#include "presets/preset_library.h"
#include "sysex/performance_file.h"

namespace vzor::test {

using nlohmann::json;

namespace {

// KWeighted has filter coefficients that hold at this rate only, so another rate here would need
// new ones there.
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

// Voices go through the plug-in's own preset call, while a performance is read into a state first
// and its effects are applied in a second step. A performance that cannot be read leaves the
// plug-in as it was.
void ApplyPreset(Kelvorin& k, const FactoryPreset& preset) {
  if (!preset.performance) {
    json values = json::object();
    k.ApplyVoicePreset(preset.document, values);
    return;
  }
  PerformanceState state;
  if (!ReadPerformanceJson(preset.document, state)) return;
  k.ActivatePerformance(state, preset.path, false);
  FxBlock effects{};
  const auto member = preset.document.find("effects");
  // A document without an effects member passes a null JSON value, together with the plug-in's
  // default block.
  ReadEffectsJson(effects, member != preset.document.end() ? *member : json(), k.GetDefaultFxBlock());
  json values = json::object();
  k.ApplyPerformanceEffects(effects, VoiceDocument::PatchVolumeDb(k, preset.document), &values);
}

}  // namespace

// Splits at the first and last slash: "Voices/Bass/Deep.klv" gives the folder "Bass" and the name
// "Deep". The path needs both slashes and a dot in the file name. Text that is not valid JSON does
// not throw but leaves a discarded document.
FactoryPreset FactoryPresetOf(const std::string& path, const std::string& document) {
  FactoryPreset p;
  p.path = path;
  p.performance = path.rfind("Performances/", 0) == 0;
  const size_t first = path.find('/');
  const size_t last = path.rfind('/');
  p.folder = path.substr(first + 1, last - first - 1);
  p.name = path.substr(last + 1, path.rfind('.') - last - 1);
  p.document = json::parse(document, nullptr, false);
  return p;
}

std::vector<FactoryPreset> LoadFactoryPresets() {
  std::vector<FactoryPreset> out;
  for (const FactoryPresetRow& row : *FactoryPresets::Table()) out.push_back(FactoryPresetOf(row.relativePath, row.document));
  return out;
}

// Each call builds its own host, so no voice, tail or parameter of an earlier take can leak into
// this one.
RenderedAudio RenderFactoryPreset(const FactoryPreset& preset, const RenderRequest& request) {
  kit::HeadlessHost host(kit::EAPI::kAPIVST3);
  host.Reset(kRate, kBlock);
  Kelvorin& k = host.PlugAs<Kelvorin>();
  ApplyPreset(k, preset);
  if (request.bypassEffects) {
    for (int slot = 0; slot < 5; ++slot) {
      // The first parameter of each slot is set to its plain value 0. The host's setter expects a
      // normalised value, hence the conversion through the parameter's own range.
      const int index = kFirstFxParam + slot * kFxParamsPerSlot;
      k.SetParameterValueFromHost(index, k.GetParam(index)->ToNormalized(0.0));
    }
  }
  // The take starts once the load has settled: the output dip is over and
  // the gain has glided to the patch volume (within 0.01 dB). A note played
  // earlier would start with the dip's fade-in or the glide.
  for (int64_t waited = 0; waited < static_cast<int64_t>(2.0 * kRate); waited += kBlock) {
    // The wait is capped at 2 s, that is 1500 blocks; after that the take starts even if the gain
    // is still moving. These blocks are not recorded.
    host.Process(kBlock);
    const OutputStage& stage = k.Output();
    if (stage.DipCounts().remaining <= 0 &&
        std::fabs(stage.CurrentGain() - stage.TargetGain()) <= 0.001 * stage.TargetGain()) {
      break;
    }
  }

  RenderedAudio audio;
  audio.rate = kRate;
  const auto total = static_cast<int64_t>(request.seconds * kRate);
  std::vector<NoteEvent> events = request.events;
  // Stable, so events at the same time keep the order in which the request lists them, for
  // instance a note-off before the next note-on.
  std::stable_sort(events.begin(), events.end(),
                   [](const NoteEvent& a, const NoteEvent& b) { return a.seconds < b.seconds; });
  size_t next = 0;
  const double quietLevel = std::pow(10.0, -70.0 / 20.0);
  int64_t quietSince = -1;
  for (int64_t start = 0; start < total; start += kBlock) {
    const int n = static_cast<int>(std::min<int64_t>(kBlock, total - start));
    // Takes the events that fall before the end of this block. An event at 0.01 s is frame 480, so
    // it goes into the block starting at 448 with offset 32. The maximum below matters for
    // negative times, which are played at the very start.
    for (; next < events.size() && static_cast<int64_t>(events[next].seconds * kRate) < start + n; ++next) {
      const NoteEvent& e = events[next];
      const auto offset = static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(e.seconds * kRate) - start));
      // Velocity 0 in a request stands for the end of the note.
      host.AddMidi(e.velocity > 0 ? kit::IMidiMsg::NoteOn(e.channel, e.note, e.velocity, offset)
                                  : kit::IMidiMsg::NoteOff(e.channel, e.note, 0, offset));
    }
    host.Process(n);
    bool quiet = true;
    for (int i = 0; i < n; ++i) {
      const double l = host.Output(0)[static_cast<size_t>(i)];
      const double r = host.Output(1)[static_cast<size_t>(i)];
      audio.left.push_back(static_cast<float>(l));
      audio.right.push_back(static_cast<float>(r));
      // Written as a negation so that a NaN sample counts as loud; a broken render then never
      // passes for silence and is not cut short.
      if (!(std::fabs(l) < quietLevel && std::fabs(r) < quietLevel)) quiet = false;
    }
    // Quiet blocks count only from stopAfter on, which keeps a rest between notes from ending the
    // take, and one loud block starts the count again. With a quietStop of 0.5 s the take ends
    // after 375 quiet blocks in a row.
    if (request.quietStop > 0.0 && start >= static_cast<int64_t>(request.stopAfter * kRate)) {
      if (!quiet) quietSince = -1;
      else if (quietSince < 0) quietSince = start;
      if (quietSince >= 0 && start + n - quietSince >= static_cast<int64_t>(request.quietStop * kRate)) break;
    }
  }
  return audio;
}

// NaN fails the comparison and would come out as -400 too, which is why PeakDb looks for
// non-finite samples itself.
double LevelDb(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : -400.0; }

double PeakDb(const RenderedAudio& audio, double from) {
  double peak = 0.0;
  for (size_t i = static_cast<size_t>(from * audio.rate); i < audio.left.size(); ++i) {
    if (!std::isfinite(audio.left[i]) || !std::isfinite(audio.right[i])) return std::numeric_limits<double>::quiet_NaN();
    peak = std::max({peak, std::fabs(static_cast<double>(audio.left[i])), std::fabs(static_cast<double>(audio.right[i]))});
  }
  return LevelDb(peak);
}

double RmsDb(const RenderedAudio& audio) {
  double sum = 0.0;
  for (size_t i = 0; i < audio.left.size(); ++i) sum += audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i];
  // The factor 2 averages over both channels; the check for an empty take avoids a division by
  // zero.
  return audio.left.empty() ? -400.0 : LevelDb(std::sqrt(sum / (2.0 * audio.left.size())));
}

// Slides a 50 ms window in steps of a quarter window, 2400 and 600 frames at 48 kHz. Windows that
// do not fit wholly before the end are left out, so a span shorter than 50 ms gives -400.
double LoudestWindowDb(const RenderedAudio& audio, double from, double to) {
  const auto window = static_cast<size_t>(0.05 * audio.rate);
  const auto end = std::min(audio.left.size(), static_cast<size_t>(to * audio.rate));
  double best = 0.0;
  for (size_t start = static_cast<size_t>(from * audio.rate); start + window <= end; start += window / 4) {
    double sum = 0.0;
    for (size_t i = start; i < start + window; ++i) sum += audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i];
    best = std::max(best, sum / (2.0 * window));
  }
  return LevelDb(std::sqrt(best));
}

// Returns how long after the given time the sound last reached the level: from 1 s, with the last
// loud frame at 71999, that is 0.5 s. It is 0 when nothing was loud, and -1 when the take is still
// loud in its last frame or ends before the given time.
double SilentAfter(const RenderedAudio& audio, double from, double levelDb) {
  const double level = std::pow(10.0, levelDb / 20.0);
  const auto start = static_cast<size_t>(from * audio.rate);
  size_t lastLoud = start;
  bool any = false;
  for (size_t i = start; i < audio.left.size(); ++i) {
    if (!(std::fabs(audio.left[i]) < level && std::fabs(audio.right[i]) < level)) {
      lastLoud = i + 1;
      any = true;
    }
  }
  if (lastLoud >= audio.left.size()) return -1.0;
  return any ? static_cast<double>(lastLoud - start) / audio.rate : 0.0;
}

namespace {

// In-place forward transform without scaling. The size must be a power of two, as both the
// reordering and the doubling of len rely on it.
void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  // Keeps j as the bit-reversed i by adding one from the top bit down: for n = 8, i = 1, 2, 3 give
  // j = 4, 2, 6. Swapping only when i < j stops a pair from being swapped back.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * M_PI / static_cast<double>(len);
    const std::complex<double> w(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk(1.0);
      for (size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wk *= w;
      }
    }
  }
}

constexpr double kCentsPerBin = 5.0;
constexpr double kLowHz = 40.0;
constexpr int kLogBins = static_cast<int>(1200.0 * 8.5 / kCentsPerBin);  // 40 Hz to about 14 kHz

// Log-magnitude (dB above a floor 60 dB below the peak) on a log-frequency
// axis, from a Hann-windowed stretch of the left channel.
std::vector<double> LogSpectrum(const RenderedAudio& audio, double from, double to) {
  constexpr size_t n = 16384;
  std::vector<std::complex<double>> x(n);
  const auto start = static_cast<size_t>(from * audio.rate);
  // A stretch longer than 16384 frames, about 0.34 s at 48 kHz, is cut off; a shorter one is
  // padded with zeros.
  const auto length = std::min(n, static_cast<size_t>((to - from) * audio.rate));
  for (size_t i = 0; i < length && start + i < audio.left.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(length));
    x[i] = audio.left[start + i] * w;
  }
  Fft(x);
  std::vector<double> bins(kLogBins, 0.0);
  for (int b = 0; b < kLogBins; ++b) {
    const double hz = kLowHz * std::pow(2.0, b * kCentsPerBin / 1200.0);
    // At the low end, 5 cents are far less than one transform bin (about 2.9 Hz at 48 kHz), so the
    // magnitude is interpolated between the two neighbouring bins.
    const double pos = hz * static_cast<double>(n) / audio.rate;
    const auto i = static_cast<size_t>(pos);
    if (i + 1 >= n / 2) break;
    const double f = pos - static_cast<double>(i);
    bins[static_cast<size_t>(b)] = (1.0 - f) * std::abs(x[i]) + f * std::abs(x[i + 1]);
  }
  const double peak = *std::max_element(bins.begin(), bins.end());
  // The peak becomes 60 and anything 60 dB or more below it 0, so faint noise adds nothing to the
  // comparison. The small floor on the peak avoids dividing by zero, and a silent take gives all
  // zeros.
  for (double& v : bins) v = std::max(0.0, LevelDb(v / std::max(peak, 1e-30)) + 60.0);
  return bins;
}

}  // namespace

// On a logarithmic axis a change of pitch moves the whole spectrum by a constant distance, so the
// shift with the best normalised correlation is the interval from a to b, positive when b is
// higher. The search covers 600 cents to either side of the expected value in steps of 5: for 1200
// it tries 600 to 1800. When either take is silent all scores are 0, and the lowest shift tried is
// returned.
double SpectrumShiftCents(const RenderedAudio& a, const RenderedAudio& b, double from, double to, double expected) {
  const auto sa = LogSpectrum(a, from, to);
  const auto sb = LogSpectrum(b, from, to);
  double bestScore = -1.0, bestShift = 0.0;
  const int center = static_cast<int>(std::lround(expected / kCentsPerBin));
  const int range = static_cast<int>(600.0 / kCentsPerBin);
  for (int shift = center - range; shift <= center + range; ++shift) {
    double dot = 0.0, na = 0.0, nb = 0.0;
    for (int i = 0; i < kLogBins; ++i) {
      const int j = i + shift;
      // Both norms are summed over the overlapping bins only, so a large shift is not marked down
      // for its shorter overlap.
      if (j < 0 || j >= kLogBins) continue;
      dot += sa[static_cast<size_t>(i)] * sb[static_cast<size_t>(j)];
      na += sa[static_cast<size_t>(i)] * sa[static_cast<size_t>(i)];
      nb += sb[static_cast<size_t>(j)] * sb[static_cast<size_t>(j)];
    }
    const double score = na > 0.0 && nb > 0.0 ? dot / std::sqrt(na * nb) : 0.0;
    if (score > bestScore) {
      bestScore = score;
      bestShift = shift * kCentsPerBin;
    }
  }
  return bestShift;
}

namespace {

// Magnitudes of a Hann-windowed stretch of x, zero-padded to n.
std::vector<double> Magnitudes(const std::vector<float>& x, size_t start, size_t length, size_t n) {
  std::vector<std::complex<double>> buffer(n);
  // A start beyond the end gives length 0 and thus all-zero magnitudes, instead of an unsigned
  // wrap-around.
  length = std::min({length, n, x.size() > start ? x.size() - start : 0});
  for (size_t i = 0; i < length; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(length));
    buffer[i] = x[start + i] * w;
  }
  Fft(buffer);
  std::vector<double> out(n / 2);
  for (size_t i = 0; i < n / 2; ++i) out[i] = std::abs(buffer[i]);
  return out;
}

}  // namespace

namespace {

// The coefficients are expected to be divided by a0 already. The last two inputs and outputs
// persist between calls, so each channel and filter stage needs an object of its own, fed sample
// by sample in order.
struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  double Run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// A Butterworth high pass of the fourth order (two biquads).
std::vector<double> HighPassed(const std::vector<float>& x, double hz, double rate) {
  std::vector<double> y(x.begin(), x.end());
  // The two Q values are those of a fourth-order Butterworth filter, 1 / (2 cos(pi/8)) and 1 / (2
  // cos(3 pi/8)); the second section runs on the output of the first.
  for (const double q : {0.54119610, 1.30656296}) {
    const double w = 2.0 * M_PI * hz / rate, alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    const double a0 = 1.0 + alpha;
    Biquad f{(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
    for (double& v : y) v = f.Run(v);
  }
  return y;
}

}  // namespace

namespace {

// The K-weighting of loudness meters at 48 kHz: a high shelf of about +4 dB
// above 1.5 kHz and a high pass near 38 Hz.
std::vector<double> KWeighted(const std::vector<float>& x) {
  Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
  Biquad highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
  std::vector<double> y(x.size());
  // Both filters start from zero state for every channel.
  for (size_t i = 0; i < x.size(); ++i) y[i] = highPass.Run(shelf.Run(x[i]));
  return y;
}

}  // namespace

// Loudest 400 ms window in steps of 100 ms, without gating. The channels' powers are added, not
// averaged, and the offset cancels the weighting's gain near 1 kHz, so a full-scale sine there in
// one channel reads about -3 LUFS. A take shorter than one window gives -400.
double LoudestMomentaryLufs(const RenderedAudio& audio) {
  const std::vector<double> l = KWeighted(audio.left), r = KWeighted(audio.right);
  const auto window = static_cast<size_t>(0.4 * audio.rate), step = static_cast<size_t>(0.1 * audio.rate);
  double best = 0.0;
  for (size_t start = 0; start + window <= l.size(); start += step) {
    double sum = 0.0;
    for (size_t i = start; i < start + window; ++i) sum += l[i] * l[i] + r[i] * r[i];
    best = std::max(best, sum / static_cast<double>(window));
  }
  return best > 0.0 ? -0.691 + 10.0 * std::log10(best) : -400.0;
}

// Compares the power above 5 kHz in each short window with the level around it, and returns the
// largest excess in dB with the time where that window starts.
HighBandClick HighBandClickDb(const RenderedAudio& audio, double from, double window) {
  const std::vector<double> l = HighPassed(audio.left, 5000.0, audio.rate);
  const std::vector<double> r = HighPassed(audio.right, 5000.0, audio.rate);
  // Running sums of the band's and the whole sound's power.
  std::vector<double> band(l.size() + 1, 0.0), whole(l.size() + 1, 0.0);
  for (size_t i = 0; i < l.size(); ++i) {
    // Entry i holds the sum over the first i frames, so the mean over any range takes one
    // subtraction, however many windows are tried.
    band[i + 1] = band[i] + 0.5 * (l[i] * l[i] + r[i] * r[i]);
    whole[i + 1] = whole[i] + 0.5 * (audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i]);
  }
  const auto mean = [](const std::vector<double>& sums, size_t a, size_t b) {
    return b > a ? (sums[b] - sums[a]) / static_cast<double>(b - a) : 0.0;
  };
  const auto ms = static_cast<size_t>(audio.rate / 1000.0);
  const auto frames = std::max<size_t>(1, static_cast<size_t>(window * audio.rate));
  // A quarter window apart: a tick as short as the window falls nearly whole
  // into one of them.
  const size_t step = std::max<size_t>(1, frames / 4);
  const size_t n = l.size();
  // The loudest 100 ms of the whole take: a tick 60 dB below it is inaudible,
  // as are the last steps of an envelope that has all but faded out.
  double loudest = 0.0;
  for (size_t a = 0; a + 100 * ms <= n; a += 10 * ms) loudest = std::max(loudest, mean(whole, a, a + 100 * ms));
  HighBandClick worst;
  for (size_t start = static_cast<size_t>(from * audio.rate); start + frames <= n; start += step) {
    const size_t end = start + frames;
    // The surroundings are cut at both ends of the take. An empty side has mean 0 and leaves the
    // steady level to the other terms.
    const size_t a = start > 50 * ms ? start - 50 * ms : 0, b = std::min(n, end + 50 * ms);
    // The steady level: the band's mean over the 50 ms before the window or
    // over the 50 ms after it, whichever is louder, so that an onset (loud
    // after) or a fast release (loud before) is no click; and no less than
    // 40 dB below the whole sound around (a quieter tick is masked).
    const double steady = std::max({mean(band, a, start), mean(band, end, b), 1e-4 * mean(whole, a, b), 1e-6 * loudest});
    // With silence everywhere there is no level to compare with, and the ratio would divide by
    // zero.
    if (steady <= 0.0) continue;
    const double db = 10.0 * std::log10(std::max(mean(band, start, end), 1e-30) / steady);
    if (db > worst.db) worst = {db, static_cast<double>(start) / audio.rate};
  }
  return worst;
}

double StrongestPartialHz(const RenderedAudio& audio, double from, double to) {
  constexpr size_t n = 1 << 17;
  const auto start = static_cast<size_t>(from * audio.rate);
  const std::vector<double> m = Magnitudes(audio.left, start, static_cast<size_t>((to - from) * audio.rate), n);
  // The search starts at 20 Hz, bin 54 at 48 kHz, which keeps an offset from winning; its limits
  // also leave a neighbour on either side of the peak for the parabola.
  const auto lowest = static_cast<size_t>(20.0 * n / audio.rate);
  size_t best = lowest;
  for (size_t i = lowest; i + 1 < m.size(); ++i) {
    if (m[i] > m[best]) best = i;
  }
  // A parabola through the log magnitudes around the peak.
  const double a = std::log(m[best - 1] + 1e-30), b = std::log(m[best] + 1e-30), c = std::log(m[best + 1] + 1e-30);
  const double denominator = a - 2.0 * b + c;
  // Position of the parabola's top, in bins from the peak: logs of 1, 2 and 1.5 give 0.5 x -0.5 /
  // -1.5 = +0.17, towards the stronger neighbour. A flat top has denominator 0 and stays on the
  // bin.
  const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
  return (static_cast<double>(best) + offset) * audio.rate / static_cast<double>(n);
}

double SpectralCentroidHarmonics(const RenderedAudio& audio, double from, double to, double fundamentalHz) {
  constexpr size_t n = 1 << 15;
  const auto start = static_cast<size_t>(from * audio.rate);
  std::vector<float> mono(audio.left.size());
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (audio.left[i] + audio.right[i]);
  const std::vector<double> m = Magnitudes(mono, start, static_cast<size_t>((to - from) * audio.rate), n);
  // Power-weighted, so that a faint noise floor spread over many bins does
  // not pass for brightness; from 20 Hz, below which an offset would pull it
  // down.
  double weighted = 0.0, total = 0.0;
  for (size_t i = static_cast<size_t>(20.0 * n / audio.rate); i < m.size(); ++i) {
    weighted += m[i] * m[i] * static_cast<double>(i) * audio.rate / static_cast<double>(n);
    total += m[i] * m[i];
  }
  // Given as a multiple of the fundamental, so that notes of different pitch compare: a centroid
  // of 1320 Hz over 440 Hz is 3.
  return total > 0.0 ? weighted / total / fundamentalHz : 0.0;
}

std::vector<double> AveragePowerSpectrum(const RenderedAudio& audio, double from, double to, size_t n) {
  std::vector<float> mono(audio.left.size());
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (audio.left[i] + audio.right[i]);
  const auto start = static_cast<size_t>(std::max(0.0, from) * audio.rate);
  const auto end = std::min(mono.size(), static_cast<size_t>(to * audio.rate));
  std::vector<double> power(n / 2, 0.0);
  int blocks = 0;
  // The first block is taken even when the span is shorter than n, padded with zeros, so the
  // division by the block count is defined. Later blocks overlap by half and must fit wholly. The
  // size n must be a power of two for Fft.
  for (size_t at = start; blocks == 0 || at + n <= end; at += n / 2) {
    const std::vector<double> m = Magnitudes(mono, at, std::min(n, end > at ? end - at : 0), n);
    for (size_t i = 0; i < power.size(); ++i) power[i] += m[i] * m[i];
    ++blocks;
  }
  for (double& p : power) p /= blocks;
  return power;
}

// Measures against the nearest half multiple, so partials an octave below or between harmonics
// count as in tune: 662 Hz over 440 Hz is nearest to 1.5 x 440 = 660 Hz, about 5 cents sharp. The
// minimum of 0.5 keeps a very low partial from rounding to a multiple of 0.
double CentsFromHarmonic(double partialHz, double fundamentalHz) {
  const double multiple = std::max(0.5, std::round(2.0 * partialHz / fundamentalHz) / 2.0);
  return 1200.0 * std::log2(partialHz / (multiple * fundamentalHz));
}

namespace {

// Both channels of the take, scaled to unit energy (all zeros when silent).
double UnitScale(const RenderedAudio& take) {
  double energy = 0.0;
  for (size_t i = 0; i < take.left.size(); ++i) {
    energy += static_cast<double>(take.left[i]) * take.left[i] + static_cast<double>(take.right[i]) * take.right[i];
  }
  return energy > 0.0 ? 1.0 / std::sqrt(energy) : 0.0;
}

constexpr size_t kPortraitBlock = 1024;

// Quarter-octave bands of the block's bins (the lowest bins one by one).
const std::vector<size_t>& PortraitBandEdges() {
  static const std::vector<size_t> edges = [] {
    std::vector<size_t> e{0};
    for (int k = 0; k <= 36; ++k) {
      // Rounding repeats small bins, and only a larger one opens a new band: the edges run 0, 1, 2
      // and so on to 8, then 10, 11, 13, 16.
      const auto bin = static_cast<size_t>(std::lround(std::pow(2.0, k / 4.0)));
      if (bin > e.back()) e.push_back(bin);
    }
    // Upper edges are exclusive, so the last one moves from 512 to 513 to take in the middle bin.
    e.back() = kPortraitBlock / 2 + 1;
    return e;
  }();
  return edges;
}

}  // namespace

// Energy of the sample-by-sample difference after both takes are scaled to energy 1, so loudness
// does not count but timing and phase do. The same take twice gives -400, unrelated takes about +3
// dB, and a silent take against a sounding one 0 dB. The shorter take is continued with zeros.
double TakeDifferenceDb(const RenderedAudio& a, const RenderedAudio& b) {
  const double sa = UnitScale(a), sb = UnitScale(b);
  const size_t n = std::max(a.left.size(), b.left.size());
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double al = i < a.left.size() ? sa * a.left[i] : 0.0, ar = i < a.left.size() ? sa * a.right[i] : 0.0;
    const double bl = i < b.left.size() ? sb * b.left[i] : 0.0, br = i < b.left.size() ? sb * b.right[i] : 0.0;
    sum += (al - bl) * (al - bl) + (ar - br) * (ar - br);
  }
  return sum > 0.0 ? 10.0 * std::log10(sum) : -400.0;
}

TakePortrait PortraitOf(const RenderedAudio& take) {
  const double scale = UnitScale(take);
  const std::vector<size_t>& edges = PortraitBandEdges();
  // Sine-windowed blocks overlapping by half: the squared windows of each
  // sample's two blocks add up to one, so the blocks' energies add up to the
  // take's (and a tone leaks little into the bands away from it).
  constexpr size_t hop = kPortraitBlock / 2;
  static const std::vector<double> window = [] {
    std::vector<double> w(kPortraitBlock);
    for (size_t i = 0; i < kPortraitBlock; ++i) w[i] = std::sin(M_PI * (static_cast<double>(i) + 0.5) / kPortraitBlock);
    return w;
  }();
  TakePortrait out;
  std::vector<std::complex<double>> x(kPortraitBlock);
  const auto length = static_cast<std::ptrdiff_t>(take.left.size());
  // Starts half a block before the take, so that its first 512 frames also lie in two blocks;
  // without that their energy would be counted only in part. The index is signed because it begins
  // below zero.
  for (std::ptrdiff_t start = -static_cast<std::ptrdiff_t>(hop); start < length; start += hop) {
    for (const std::vector<float>* channel : {&take.left, &take.right}) {
      for (size_t i = 0; i < kPortraitBlock; ++i) {
        const std::ptrdiff_t at = start + static_cast<std::ptrdiff_t>(i);
        x[i] = at >= 0 && at < length ? scale * window[i] * (*channel)[static_cast<size_t>(at)] : 0.0;
      }
      Fft(x);
      // Parseval: a block's energy is the sum over all bins over the block
      // length; the bins above the middle mirror those below it.
      for (size_t band = 0; band + 1 < edges.size(); ++band) {
        double energy = 0.0;
        for (size_t k = edges[band]; k < edges[band + 1]; ++k) {
          energy += (k == 0 || k == kPortraitBlock / 2 ? 1.0 : 2.0) * std::norm(x[k]);
        }
        // Values are stored by block, then channel, then band. PortraitDifferenceDb pairs them by
        // position, so this order and the band edges must be the same for both portraits.
        out.norms.push_back(static_cast<float>(std::sqrt(energy / kPortraitBlock)));
      }
    }
  }
  return out;
}

// Works like TakeDifferenceDb, but on band energies per block, so a change of phase alone matters
// little. Blocks that one portrait lacks count as silence.
double PortraitDifferenceDb(const TakePortrait& a, const TakePortrait& b) {
  const size_t n = std::max(a.norms.size(), b.norms.size());
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double d = (i < a.norms.size() ? a.norms[i] : 0.0) - (i < b.norms.size() ? b.norms[i] : 0.0);
    sum += d * d;
  }
  return sum > 0.0 ? 10.0 * std::log10(sum) : -400.0;
}

// Reads the JSON files directly in the folder and skips those that do not parse. The keys have the
// same form as the paths given to FactoryPresetOf, so a preset's path finds its marks.
std::map<std::string, SoundMarks> LoadSoundMarks(const std::string& sourcesFolder) {
  std::map<std::string, SoundMarks> out;
  for (const auto& item : std::filesystem::directory_iterator(sourcesFolder)) {
    if (item.path().extension() != ".json") continue;
    std::ifstream in(item.path());
    const json source = json::parse(in, nullptr, false);
    if (source.is_discarded()) continue;
    const std::string folder = source.value("folder", "");
    const json folderMarks = source.value("sound", json::object());
    // NaN marks a folder without a loudness target; it has to be tested with isnan, since it
    // equals nothing.
    const double target = folderMarks.value("loudnessLufs", std::numeric_limits<double>::quiet_NaN());
    const bool redesigned = folderMarks.value("redesigned", false);
    if (source.value("kind", "") == "performances") {
      // Performances take only the two folder-wide marks; the others keep the defaults of
      // SoundMarks.
      for (const json& entry : source.value("performances", json::array())) {
        SoundMarks marks;
        marks.loudnessLufs = target;
        marks.redesigned = redesigned;
        out["Performances/" + folder + "/" + entry.value("name", "") + ".klp"] = marks;
      }
      continue;
    }
    for (const json& entry : source.value("voices", json::array())) {
      const json sound = entry.value("sound", json::object());
      SoundMarks marks;
      marks.loudnessLufs = target;
      marks.pitched = sound.value("pitched", true);
      marks.percussive = sound.value("percussive", false);
      marks.centroidEarly = sound.value("centroidEarly", 0.0);
      marks.centroidLate = sound.value("centroidLate", 0.0);
      marks.family = sound.value("family", "");
      marks.redesigned = redesigned;
      out["Voices/" + folder + "/" + entry.value("name", "") + ".klv"] = marks;
    }
  }
  return out;
}

// A note has died away only when its last audible carrier has, hence the maximum. Carriers that
// are switched off or have output level 0 are left out, and if none remains the result is 0. The
// algorithm must be 0 to 7, as it indexes the table directly.
double SlowestCarrierReleaseSeconds(const json& document) {
  const json& v = document.at("voice");
  // Carriers of the eight algorithms (operators 1 to 4 as bits 0 to 3).
  static constexpr int kCarriers[8] = {0x1, 0x1, 0x1, 0x1, 0x5, 0x7, 0x7, 0xF};
  const int algorithm = v.value("voice.algorithm", 0);
  double slowest = 0.0;
  for (int op = 1; op <= 4; ++op) {
    if (!(kCarriers[algorithm] & (1 << (op - 1)))) continue;
    const std::string prefix = "op" + std::to_string(op) + ".";
    if (v.value(prefix + "operator_enable", 1) == 0 || v.value(prefix + "output_level", 0) == 0) continue;
    // The release rate r (1..15) is the envelope rate 4r + 2; at a rate R the
    // attenuation (1024 steps to silence) grows by (4 + R mod 4) / 8 x
    // 2^(R/4 - 11) steps per envelope tick, at most 8, and the envelope ticks
    // on every third chip sample.
    const int rate = 4 * v.value(prefix + "release_rate", 15) + 2;
    // The integer division is intended. Release rate 8 gives rate 34: 6/8 x 2^(8 - 11) = 0.094
    // steps per tick, about 0.59 s to silence. Rate 15 gives 62, which would be 12 steps and is
    // held at 8, about 7 ms.
    const double perTick = std::min(8.0, (4 + rate % 4) / 8.0 * std::pow(2.0, rate / 4 - 11));
    const double chipRate = 3579545.0 / 64.0;
    slowest = std::max(slowest, 1024.0 / perTick * 3.0 / chipRate);
  }
  return slowest;
}

}  // namespace vzor::test
