// The single voice as the host plays it: automation that re-sends values
// each block, and notes that go on sounding after their note-off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/voice_params.h"
#include "plugin_fixture.h"
#include "support/audio_analysis.h"
#include "tools/script_render.h"

namespace vzor {
namespace {

std::string Param(double seconds, int index, int value) {
  return std::to_string(seconds) + "s param " + std::to_string(index) + " " + std::to_string(value) + "\n";
}

// The pitch in semitones (A4 = 69) over windows of `window` samples.
std::vector<double> PitchTrack(const test::RenderedAudio& audio, double from, double to, size_t window,
                               size_t hop) {
  std::vector<double> track;
  const auto first = static_cast<size_t>(from * audio.rate);
  const auto last = static_cast<size_t>(to * audio.rate);
  for (size_t at = first; at + window <= last; at += hop) {
    const std::vector<double> x(audio.left.begin() + static_cast<std::ptrdiff_t>(at),
                                audio.left.begin() + static_cast<std::ptrdiff_t>(at + window));
    const double hz = test::ZeroCrossingFrequency(x, audio.rate).value_or(1.0);
    track.push_back(69.0 + 12.0 * std::log2(hz / 440.0));
  }
  return track;
}

double SemitonesAt(const test::RenderedAudio& audio, double from, double to) {
  const auto a = static_cast<std::ptrdiff_t>(from * audio.rate);
  const auto b = static_cast<std::ptrdiff_t>(to * audio.rate);
  const std::vector<double> x(audio.left.begin() + a, audio.left.begin() + b);
  const double hz = test::ZeroCrossingFrequency(x, audio.rate).value_or(1.0);
  return 69.0 + 12.0 * std::log2(hz / 440.0);
}

// A host that writes its automation again every block, or a page drag that
// snaps to the same integer, must not hold the LFO back: an unchanged LFO
// Speed is no change at all.
TEST(VoicePlaying, LfoKeepsItsRateWhenTheHostResendsLfoSpeedEveryBlock) {
  const std::string voice = "rate 48000\nblock 64\nlength 2.5s\n" + Param(0, kLfoSpeed, 20) +
                            Param(0, kLfoPitchModDepth, 99) + Param(0, kPitchModSensitivity, 7) +
                            "0 note_on 1 69 100\n";
  std::string resent = voice;
  for (int frame = 64; frame < 120000; frame += 64) resent += std::to_string(frame) + " param " +
                                                              std::to_string(kLfoSpeed) + " 20\n";
  const test::RenderedAudio once = test::RenderText(voice);
  const test::RenderedAudio every_block = test::RenderText(resent);

  const std::vector<double> track = PitchTrack(every_block, 0.1, 2.5, 960, 240);
  const auto [low, high] = std::minmax_element(track.begin(), track.end());
  EXPECT_GT(*high - *low, 12.0);  // about 15.6 semitones from peak to peak
  // Speed 20 is rate byte 181: (16 + 5) x 2^11 / 2^30 of the chip rate.
  const double lfo_hz = 21.0 * std::exp2(11) / std::exp2(30) * (3579545.0 / 64.0);
  const double measured = test::ZeroCrossingFrequency(track, every_block.rate / 240).value_or(0.0);
  EXPECT_NEAR(measured / lfo_hz, 1.0, 0.03) << measured << " Hz";
  EXPECT_TRUE(once.left == every_block.left);
}

// A released note keeps following the controllers and finishes its glide
// while its release sounds.
TEST(VoicePlaying, ReleaseTailsFinishTheirGlideAndFollowTheBend) {
  const std::string text = "length 1.6s\n" + Param(0, OperatorParamIndex(1, kOpReleaseRate), 1) +
                           Param(0, kPortamentoTime, 50) +
                           "0 note_on 1 60 100\n"
                           "0.2s note_off 1 60\n"
                           "0.2s note_on 1 72 100\n"  // glides up from 60
                           "0.25s note_off 1 72\n"
                           "1.1s bend 1 8191\n";
  const test::RenderedAudio audio = test::RenderText(text);
  // An octave at time 50 takes 47 ticks of 584 chip samples (0.49 s).
  EXPECT_NEAR(SemitonesAt(audio, 0.8, 1.05), 72.0, 0.05);
  // The full bend at range 2 is 129/64 semitones.
  EXPECT_NEAR(SemitonesAt(audio, 1.15, 1.6), 72.0 + 129.0 / 64.0, 0.05);
  // Still sounding: the release of rate 1 is slow.
  std::vector<double> tail(audio.left.end() - 4800, audio.left.end());
  EXPECT_GT(test::PeakAbs(tail), 0.01);
}

}  // namespace
}  // namespace vzor
