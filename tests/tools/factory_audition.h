#pragma once
// Renders factory presets through the plug-in object as a load applies them,
// and the measures the sound check and the render_factory tool read from the
// audio. Used by the factory sound test and render_factory.

#include <limits>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/script_render.h"

namespace vzor::test {

struct FactoryPreset {
  std::string path;    // the table row's relative path
  std::string folder;  // the category folder
  std::string name;    // file name without the extension
  bool performance = false;
  nlohmann::json document;
};

// The preset of a table row (its relative path and document text).
FactoryPreset FactoryPresetOf(const std::string& path, const std::string& document);
// Every row of the factory table, parsed, in table order.
std::vector<FactoryPreset> LoadFactoryPresets();

struct NoteEvent {
  double seconds = 0.0;
  int channel = 0;  // 0..15
  int note = 60;
  int velocity = 100;  // 0: note-off
};

struct RenderRequest {
  std::vector<NoteEvent> events;
  double seconds = 2.0;       // at most this long
  bool bypassEffects = false; // the five effect slots switched Off after loading
  // When above 0: rendering stops once this many seconds after `stopAfter`
  // stayed below -70 dBFS.
  double quietStop = 0.0;
  double stopAfter = 0.0;
};

// Loads the preset into a new plug-in object at 48 kHz (a voice as
// loadVoice applies it, a Performance as loadPerformance does) and plays the
// events from the moment the load has settled (its output dip and the patch
// volume's glide are over).
RenderedAudio RenderFactoryPreset(const FactoryPreset& preset, const RenderRequest& request);

double LevelDb(double linear);
// Largest absolute sample of both channels from `from` seconds on; NaN
// when a sample is not finite.
double PeakDb(const RenderedAudio& audio, double from = 0.0);
double RmsDb(const RenderedAudio& audio);
// The loudest 50 ms window's RMS (both channels) between the two times.
double LoudestWindowDb(const RenderedAudio& audio, double from, double to);
// Seconds after `from` at which the output falls below the level for good;
// negative when it never does within the audio.
double SilentAfter(const RenderedAudio& audio, double from, double levelDb);
// The shift in cents (within half an octave of `expected`) at which the
// log-frequency magnitude spectrum of b's window best matches a's.
double SpectrumShiftCents(const RenderedAudio& a, const RenderedAudio& b, double from, double to, double expected);

// The strongest partial of the left channel between the two times, in Hz,
// from a Hann-windowed spectrum with the peak interpolated.
double StrongestPartialHz(const RenderedAudio& audio, double from, double to);
// The spectral centroid of both channels' mean between the two times, in
// multiples of the fundamental: 1.0 is a sine at that pitch, and the more
// the modulators open the spectrum, the higher it lies.
double SpectralCentroidHarmonics(const RenderedAudio& audio, double from, double to, double fundamentalHz);
// Cents from the partial to the nearest whole (or half, for a carrier an
// octave down) multiple of the fundamental.
double CentsFromHarmonic(double partialHz, double fundamentalHz);

// The mean power spectrum of both channels' mean between the two times:
// Hann-windowed blocks of n frames overlapping by half (one block, padded,
// when the stretch is shorter); bin i is i x rate / n Hz.
std::vector<double> AveragePowerSpectrum(const RenderedAudio& audio, double from, double to, size_t n);

// Loudness of the loudest 400 ms (in 100 ms steps) in LUFS: the K-weighted
// mean square of both channels, as a momentary loudness meter reads it.
double LoudestMomentaryLufs(const RenderedAudio& audio);

// How far (dB) the loudest `window` (2 ms) of the sound above 5 kHz, from
// `from` seconds on, rises over the sound's own steady level there: the
// band's mean over the 50 ms before or the 50 ms after the window, whichever
// is louder, and at least the whole sound's around it 40 dB down and the
// take's loudest 100 ms 60 dB down (the last steps of a faded envelope are
// inaudible). A click, a stepped tremolo or an echo of a hard strike shows
// here; an onset, a decay, a fast release or a smooth swell does not.
struct HighBandClick {
  double db = -400.0;
  double seconds = 0.0;  // where the loudest window starts
};
HighBandClick HighBandClickDb(const RenderedAudio& audio, double from, double window = 0.002);

// How alike two takes sound: each take (both channels, zero-padded to the
// longer) scaled to unit energy, then the energy of their difference in dB.
// -inf: the same sound at another level; 0 dB: as far apart as two unrelated
// sounds; +6 dB: one the other inverted. A silent take counts as all zeros.
double TakeDifferenceDb(const RenderedAudio& a, const RenderedAudio& b);

// A compact portrait of a take for finding alike pairs among many without
// comparing every pair sample by sample: the unit-energy take's norm in each
// band of each sine-windowed 1024-frame block (overlapping by half), per
// channel. By the triangle inequality the distance of two portraits never
// exceeds the takes' difference, so a pair whose portraits lie far apart
// needs no closer look.
struct TakePortrait {
  std::vector<float> norms;
};
TakePortrait PortraitOf(const RenderedAudio& take);
// A lower bound (dB) of TakeDifferenceDb of the two takes.
double PortraitDifferenceDb(const TakePortrait& a, const TakePortrait& b);

// What a voice's source tells the sound check about it.
struct SoundMarks {
  bool pitched = true;  // false: a drum or effect without a pitch to hold
  bool percussive = false;  // a struck or plucked attack, broadband by nature
  // The family's floors of the A4's spectral centroid (multiples of the
  // fundamental) in its first 100 ms and from 0.3 to 0.8 s; 0 where none.
  double centroidEarly = 0.0;
  double centroidLate = 0.0;
  // Its folder's loudness target (LUFS), NaN when the source names none.
  double loudnessLufs = std::numeric_limits<double>::quiet_NaN();
  // The instrument family (see FamilySignatures), empty when not named.
  std::string family;
  // Its folder (its source) has been redesigned: the gate holds it to every check.
  bool redesigned = false;
};
// Keyed by the table row's path (voices and Performances), read from the library's sources
// (presets/factory/*.json in the given folder).
std::map<std::string, SoundMarks> LoadSoundMarks(const std::string& sourcesFolder);

// Seconds the voice's envelope settings give its slowest sounding carrier to
// release from full level at the chip's envelope timing (key scaling only
// shortens it).
double SlowestCarrierReleaseSeconds(const nlohmann::json& voiceDocument);

}  // namespace vzor::test
