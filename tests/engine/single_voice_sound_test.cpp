// Measurements of what the single-voice engine plays: pitch, level, tuning,
// bend, and the LFO's rate and delay, taken from the rendered audio.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resampler.h"

#include "engine/register_bytes.h"
#include "engine/single_voice_engine.h"
#include "support/audio_analysis.h"

namespace vzor {
namespace {

double Cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

std::vector<double> Play(SingleVoiceEngine& engine, int skip, int n) {
  std::vector<float> l(skip + n), r(skip + n);
  engine.Render(l.data(), r.data(), skip + n);
  return std::vector<double>(l.begin() + skip, l.end());
}

double PitchOf(SingleVoiceEngine& engine, int note) {
  engine.NoteOn(note, 100);
  const std::vector<double> x = Play(engine, 2000, 32768);
  return test::ZeroCrossingFrequency(x, Resampler::kChipRate).value_or(0.0);
}

TEST(SingleVoiceSound, DefaultVoiceAtA4Is440HzAtAQuarterOfFullScale) {
  auto engine = std::make_unique<SingleVoiceEngine>();
  engine->NoteOn(69, 100);
  const std::vector<double> x = Play(*engine, 2000, 32768);
  const double hz = test::ZeroCrossingFrequency(x, Resampler::kChipRate).value_or(0.0);
  EXPECT_NEAR(Cents(hz, 440.0), 0.0, 0.5) << hz;
  // One sine carrier: 32767 x 2^(-1/256) / 4 = 8170, through the DAC's
  // 10-bit mantissa, which truncates toward minus infinity: 8160 and -8176.
  EXPECT_EQ(*std::max_element(x.begin(), x.end()), 8160.0 / 32768.0);  // 0.2490
  EXPECT_EQ(*std::min_element(x.begin(), x.end()), -8176.0 / 32768.0);
  // Both chip outputs carry the channel.
  std::vector<float> l(1000), r(1000);
  engine->Render(l.data(), r.data(), 1000);
  EXPECT_EQ(l, r);
}

// With 32 voices the third and fourth chips play too: earlier notes, each
// released at once, walk the allocator up to voice 16 or 24, and the next
// note sounds there as it would on the first chip.
TEST(SingleVoiceSound, TheThirdAndFourthChipsSoundTheirVoices) {
  for (const int chip : {2, 3}) {
    auto engine = std::make_unique<SingleVoiceEngine>();
    engine->SetPolyphony(32);
    for (int v = 0; v < 8 * chip; ++v) {
      engine->NoteOn(40 + v, 100);
      engine->NoteOff(40 + v);
    }
    const std::vector<double> tails = Play(*engine, 3000, 1000);
    ASSERT_LT(test::PeakAbs(tails), 1e-4) << "chip " << chip;
    engine->NoteOn(69, 100);
    ASSERT_TRUE(engine->slot(8 * chip).Busy()) << "chip " << chip;
    const std::vector<double> x = Play(*engine, 2000, 32768);
    const double hz = test::ZeroCrossingFrequency(x, Resampler::kChipRate).value_or(0.0);
    EXPECT_NEAR(Cents(hz, 440.0), 0.0, 0.5) << "chip " << chip;
    EXPECT_EQ(*std::max_element(x.begin(), x.end()), 8160.0 / 32768.0) << "chip " << chip;
    EXPECT_EQ(*std::min_element(x.begin(), x.end()), -8176.0 / 32768.0) << "chip " << chip;
  }
}

TEST(SingleVoiceSound, MasterTuneAndPitchBendMoveThePitch) {
  auto engine = std::make_unique<SingleVoiceEngine>();
  const double base = PitchOf(*engine, 69);
  engine->AllNotesOff();
  engine->SetMasterTune(50.0);
  EXPECT_NEAR(Cents(PitchOf(*engine, 69), base), 50.0, 0.5);
  // The tuning follows a sounding note too.
  engine->SetMasterTune(-25.0);
  std::vector<double> x = Play(*engine, 500, 32768);
  EXPECT_NEAR(Cents(test::ZeroCrossingFrequency(x, Resampler::kChipRate).value_or(0.0), base), -25.0, 0.5);
  engine->SetMasterTune(0.0);
  // Full bend at the default range of 2: +129/64 semitones.
  engine->SetPitchBend(1.0);
  x = Play(*engine, 500, 32768);
  EXPECT_NEAR(Cents(test::ZeroCrossingFrequency(x, Resampler::kChipRate).value_or(0.0), base),
              129.0 / 64.0 * 100.0, 0.5);
  engine->SetPitchBend(-1.0);
  x = Play(*engine, 500, 32768);
  EXPECT_NEAR(Cents(test::ZeroCrossingFrequency(x, Resampler::kChipRate).value_or(0.0), base),
              -131.0 / 64.0 * 100.0, 0.5);
}

// Modulation depth of a level track in dB, per window of `period` entries.
std::vector<double> ModulationDb(const std::vector<double>& track, size_t period) {
  std::vector<double> depth;
  for (size_t i = 0; i + period <= track.size(); i += period) {
    double lo = track[i], hi = track[i];
    for (size_t k = i; k < i + period; ++k) {
      lo = std::min(lo, track[k]);
      hi = std::max(hi, track[k]);
    }
    depth.push_back(20.0 * std::log10(hi / std::max(lo, 1e-9)));
  }
  return depth;
}

// A voice whose LFO sways operator 1's level.
void AmplitudeLfo(SingleVoiceEngine& engine, int speed, int delay) {
  engine.SetVoiceParam(kLfoWave, 2);  // triangle
  engine.SetVoiceParam(kLfoSpeed, speed);
  engine.SetVoiceParam(kLfoDelay, delay);
  engine.SetVoiceParam(kLfoSync, 1);
  engine.SetVoiceParam(kLfoAmpModDepth, 99);
  engine.SetVoiceParam(kAmpModSensitivity, 1);
  engine.SetVoiceParam(OperatorParamIndex(1, kOpAmplitudeModEnable), 1);
}

TEST(SingleVoiceSound, LfoRateMatchesTheChipsRateByte) {
  for (int speed : {20, 40, 70}) {
    auto engine = std::make_unique<SingleVoiceEngine>();
    AmplitudeLfo(*engine, speed, 0);
    engine->NoteOn(81, 100);  // 880 Hz: 64 samples a period
    const std::vector<double> x = Play(*engine, 1000, 1 << 18);
    constexpr size_t kHop = 32;
    const std::vector<double> envelope = test::PeakTrack(x, 128, kHop);
    const double hz = test::ZeroCrossingFrequency(envelope, Resampler::kChipRate / kHop).value_or(0.0);
    const int r = LfoRateByte(speed);
    const double expected = (16 + (r & 15)) * std::exp2(r >> 4) / std::exp2(30) * Resampler::kChipRate;
    EXPECT_NEAR(hz / expected, 1.0, 0.005) << "speed " << speed << ": " << hz << " Hz";
  }
}

// lfo_delay 50: steps of (1 | 16) << 3 = 136 per 584-sample tick, so the
// countdown of 16384 lasts 121 ticks (1.264 s) and the ramp to 16320 another
// 120 (2.516 s in all). The depth becomes audible once the ramp has climbed
// to a depth scale of 12 (the first non-zero AMD), 6 ticks into the ramp.
TEST(SingleVoiceSound, LfoDelayHoldsThenFadesTheDepthIn) {
  auto engine = std::make_unique<SingleVoiceEngine>();
  AmplitudeLfo(*engine, 70, 50);
  engine->NoteOn(81, 100);
  const std::vector<double> x = Play(*engine, 0, static_cast<int>(3.2 * Resampler::kChipRate));
  constexpr size_t kHop = 32;
  const std::vector<double> envelope = test::PeakTrack(x, 128, kHop);
  // One window per LFO period (about 26.5 Hz at speed 70).
  const size_t period = static_cast<size_t>(Resampler::kChipRate / kHop / 26.5);
  const std::vector<double> depth = ModulationDb(envelope, period);
  const double seconds_per_window = period * kHop / Resampler::kChipRate;
  const double full = depth.back();
  EXPECT_GT(full, 20.0);  // about 23.8 dB at AMD 127 and sensitivity 1
  size_t onset = 0, reached = 0;
  for (size_t i = 2; i < depth.size(); ++i) {  // the attack fills the first windows
    if (onset == 0 && depth[i] > 0.1) onset = i;
    if (reached == 0 && depth[i] >= full - 0.5) reached = i;
  }
  const double tick = 584.0 / Resampler::kChipRate;
  EXPECT_NEAR(onset * seconds_per_window, 127 * tick, 0.04);
  EXPECT_NEAR(reached * seconds_per_window, 241 * tick, 0.04);
  for (size_t i = 2; i + 1 < onset; ++i) EXPECT_LT(depth[i], 0.03) << i;
}

}  // namespace
}  // namespace vzor
