/*
 * Feeds the stage signals whose correct output can be worked out by hand, then compares the audio,
 * the current gain and the dip counters with those figures. ProcessSample and ProcessBlock
 * overwrite their arguments, so the cases refill or copy the input before each call. The filter
 * memory, the gliding gain and the samples left in a dip carry over from call to call, which is
 * why the order of requests and samples matters throughout. The later cases hold the block form to
 * the sample form and check that silent input still moves that state along.
 */
#include "engine/output_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "support/audio_analysis.h"

namespace vzor {
namespace {

// Gains go in before Prepare, because preparing puts the current gain straight onto its target. In
// the other order the gain would still be gliding up from its initial zero, and the levels
// expected below would be wrong.
void Prepare(OutputStage& stage, double rate, double gain = 1.0) {
  stage.SetMasterGain(gain);
  stage.SetPatchGain(1.0);
  stage.Prepare(rate);
}

// Envelope of the dip as seen through the stage: a full-scale signal at the
// Nyquist frequency, whose level the DC blocker leaves (almost) alone.
std::vector<double> DipEnvelope(OutputStage& stage, int samples) {
  // A first-order DC blocker with coefficient R has gain 2 / (1 + R) at the Nyquist frequency.
  // Dividing by it leaves the dip's own level. The very first sample passes at gain 1 instead, so
  // it reads about 0.0003 low at 48 kHz, well inside the 2e-3 tolerance used by the callers.
  const double nyquistGain = 2.0 / (1.0 + stage.DcCoefficient());
  std::vector<double> envelope(samples);
  for (int i = 0; i < samples; ++i) {
    double l = (i % 2) ? -1.0 : 1.0, r = l;
    stage.ProcessSample(l, r);
    envelope[i] = std::fabs(l) / nyquistGain;
  }
  return envelope;
}

TEST(OutputStage, FortyMillisecondDipAt48k) {
  OutputStage stage;
  Prepare(stage, 48000.0);
  stage.RequestDip(static_cast<int>(0.040 * 48000.0));
  EXPECT_EQ(stage.DipCounts().total, 1920);
  const auto e = DipEnvelope(stage, 2000);
  for (int i = 0; i < 2000; ++i) {
    // The fades are a quarter of the dip each: 1920 / 4 = 480 samples. Sample 240 is expected at
    // 0.5, sample 480 at 0, sample 1440 still at 0, and sample 1919 at 1 - 1/480, so full level
    // returns exactly at 1920.
    double expected = 1.0;
    if (i < 480) expected = 1.0 - i / 480.0;               // fade out
    else if (i < 1440) expected = 0.0;                     // silence
    else if (i < 1920) expected = 1.0 - (1920 - i) / 480.0;  // fade in
    ASSERT_NEAR(e[i], expected, 2e-3) << i;
  }
  EXPECT_EQ(stage.DipCounts().remaining, 0);
}

TEST(OutputStage, ShortDipsUseAFadeOfOneSample) {
  // The fade is a quarter of the length, rounded down but never under one sample: 4 and 7 both
  // give 1, while 8 gives 2 and so shows a 0.5 on each side. The first sample of a dip is always
  // at full level, so a dip of 1 can't be heard at all. Each list runs one sample past the dip to
  // catch a late return.
  const struct { int samples; std::vector<double> envelope; } cases[] = {
      {1, {1.0, 1.0}},
      {4, {1.0, 0.0, 0.0, 0.0, 1.0}},
      {7, {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0}},
      {8, {1.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 1.0}},
  };
  for (const auto& c : cases) {
    OutputStage stage;
  Prepare(stage, 48000.0);
    stage.RequestDip(c.samples);
    const auto e = DipEnvelope(stage, static_cast<int>(c.envelope.size()));
    for (size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(e[i], c.envelope[i], 2e-3) << c.samples << " at " << i;
  }
}

TEST(OutputStage, ADipIsOnlyEverLengthened) {
  OutputStage stage;
  Prepare(stage, 48000.0);
  stage.RequestDip(0);
  stage.RequestDip(-3);
  EXPECT_EQ(stage.DipCounts().remaining, 0);
  stage.RequestDip(100);
  stage.RequestDip(50);
  EXPECT_EQ(stage.DipCounts().total, 100);
  EXPECT_EQ(stage.DipCounts().remaining, 100);
  DipEnvelope(stage, 10);
  EXPECT_EQ(stage.DipCounts().remaining, 90);
  // A request is measured against what remains, not against the total. With 90 left, 90 changes
  // nothing, but 95 is accepted although it is below the old total of 100, and it then replaces
  // both counts.
  stage.RequestDip(90);  // not longer than what remains
  EXPECT_EQ(stage.DipCounts().total, 100);
  stage.RequestDip(95);
  EXPECT_EQ(stage.DipCounts().total, 95);
  EXPECT_EQ(stage.DipCounts().remaining, 95);
}

TEST(OutputStage, GainGlidesWithATenMillisecondTimeConstant) {
  OutputStage stage;
  Prepare(stage, 48000.0);
  EXPECT_EQ(stage.CurrentGain(), 1.0);  // a reset jumps to the target
  stage.SetMasterGain(0.0);
  double l = 0.0, r = 0.0;
  for (int i = 0; i < 480; ++i) stage.ProcessSample(l, r);
  // Ten milliseconds are 480 samples at 48 kHz, so after that many steps 1/e of the distance to
  // the target is left.
  EXPECT_NEAR(stage.CurrentGain(), std::exp(-1.0), 1e-9);
  int settledAt = -1;
  // A pure exponential would still be above zero after 20000 samples, so an exact 0.0 shows the
  // moment the gain snaps to its target. That is expected near 480 * 20.72, about sample 9947. The
  // index starts at 480 because the loop above has already run that many.
  for (int i = 480; i < 20000 && settledAt < 0; ++i) {
    stage.ProcessSample(l, r);
    if (stage.CurrentGain() == 0.0) settledAt = i;
  }
  // 1e-9 of the step is reached after ln(1e9) time constants.
  EXPECT_NEAR(settledAt, 480.0 * std::log(1e9), 2.0);
}

TEST(OutputStage, DcBlockerRemovesOffsetAndPassesTones) {
  OutputStage stage;
  Prepare(stage, 48000.0);
  EXPECT_DOUBLE_EQ(stage.DcCoefficient(), 1.0 - 10.0 * std::numbers::pi / 48000.0);
  double l = 0.0, r = 0.0;
  for (int i = 0; i < 48000; ++i) {
    // The input is set again on each pass since the call has replaced it with output. After one
    // second the offset has decayed by about exp(-31), far below the tolerance.
    l = 0.5;
    r = -0.5;
    stage.ProcessSample(l, r);
  }
  EXPECT_NEAR(l, 0.0, 1e-6);
  EXPECT_NEAR(r, 0.0, 1e-6);

  OutputStage tone;
  Prepare(tone, 48000.0, 2.0);
  std::vector<double> out(24000);
  for (int i = 0; i < 24000; ++i) {
    double a = 0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0), b = a;
    tone.ProcessSample(a, b);
    out[i] = a;
  }
  // The first 100 ms are dropped to let the start-up transient fade. The 19200 samples kept hold
  // exactly 400 periods of the 1 kHz tone.
  const std::vector<double> settled(out.begin() + 4800, out.end());
  const double gain = test::ToneAmplitude(settled, 48000.0, 1000.0) / 0.25;
  EXPECT_NEAR(gain, 2.0, 2e-3);
}

TEST(OutputStage, EffectsRunBeforeGain) {
  struct Doubler {
    int calls = 0;
    void process(double& l, double& r) {
      ++calls;
      l *= 2.0;
      r = 0.0;
    }
  } fx;
  OutputStage stage;
  Prepare(stage, 48000.0, 3.0);
  double l = 0.25, r = 1.0;
  // The left channel goes 0.25 * 2 * 3 = 1.5. The right one starts at 1.0, so its zero can only
  // come from the effect.
  stage.ProcessSample(fx, l, r);
  EXPECT_EQ(fx.calls, 1);
  EXPECT_DOUBLE_EQ(l, 1.5);  // first sample: the DC blocker passes it whole
  EXPECT_EQ(r, 0.0);
}

// The block form against the sample form, bit for bit, across a gain glide
// and a dip that each start inside a block, in blocks of uneven sizes.
TEST(OutputStage, BlockIsSampleBySampleBitForBit) {
  OutputStage bySample;
  OutputStage byBlock;
  Prepare(bySample, 44100.0, 0.5);
  Prepare(byBlock, 44100.0, 0.5);
  const int sizes[] = {1, 7, 64, 33, 128, 5, 200};
  int t = 0;
  for (int round = 0; round < 6; ++round) {
    for (const int n : sizes) {
      std::vector<double> l(n), r(n), bl(n), br(n);
      for (int i = 0; i < n; ++i, ++t) {
        l[i] = bl[i] = 0.3 + 0.6 * std::sin(0.01 * t);
        r[i] = br[i] = -0.2 + 0.5 * std::cos(0.013 * t);
      }
      // Changes are made between the two halves, so they fall inside a block. A size of 1 gives a
      // split of 0, which also exercises an empty ProcessBlock call.
      const int split = n / 2;
      for (int i = 0; i < split; ++i) bySample.ProcessSample(l[i], r[i]);
      byBlock.ProcessBlock(bl.data(), br.data(), split);
      if (n == 33) {
        // One round is 438 samples, just under the 441 of a time constant at 44.1 kHz, so each new
        // target arrives while the previous glide is still under way.
        for (OutputStage* s : {&bySample, &byBlock}) s->SetMasterGain(round % 2 == 0 ? 1.5 : 0.25);
      }
      if (n == 128 && round % 3 == 1) {
        // Happens in rounds 1 and 4. The dip covers the last 64 samples of this block, the whole
        // block of 5 and the first 81 samples of the block of 200, so it also ends inside a block.
        for (OutputStage* s : {&bySample, &byBlock}) s->RequestDip(150);
      }
      for (int i = split; i < n; ++i) bySample.ProcessSample(l[i], r[i]);
      byBlock.ProcessBlock(bl.data() + split, br.data() + split, n - split);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(bl[i], l[i]) << round << " block " << n << " at " << i;
        ASSERT_EQ(br[i], r[i]) << round << " block " << n << " at " << i;
      }
      ASSERT_EQ(byBlock.CurrentGain(), bySample.CurrentGain());
      ASSERT_EQ(byBlock.DipCounts().remaining, bySample.DipCounts().remaining);
    }
  }
}

TEST(OutputStage, SilentBeforeGainsAreApplied) {
  OutputStage stage;  // master gain 0 until the plug-in applies its parameters
  double l = 1.0, r = 1.0;
  stage.ProcessSample(l, r);
  EXPECT_EQ(l, 0.0);
}

}  // namespace
}  // namespace vzor

namespace vzor {
namespace {

// Silence passes the stage untouched only at rest: a DC blocker with a tail,
// a gain on its way to a new target and a dip counting down all go on
// through silence as they would through sound.
TEST(OutputStage, SilenceOnlySkipsTheStageAtRest) {
  struct Case {
    const char* name;
    void (*before)(OutputStage&);
    bool (*holds)(const OutputStage&, const std::vector<double>& silenceOut);
  };
  const Case cases[] = {
      {"DC offset's tail",
       [](OutputStage& s) {
         // After a steady 0.5 the blocker's output has sagged to about 0.42. When the input drops
         // to zero the output jumps to about -0.08 and creeps back up from below, still negative
         // 4800 samples later.
         for (int i = 0; i < 256; ++i) {
           double l = 0.5, r = 0.5;
           s.ProcessSample(l, r);
         }
       },
       [](const OutputStage&, const std::vector<double>& out) { return out[0] < -0.01 && out.back() < 0.0; }},
      {"volume ramp", [](OutputStage& s) { s.SetMasterGain(0.25); },
       [](const OutputStage& s, const std::vector<double>&) { return s.CurrentGain() < 0.2501; }},
      {"dip", [](OutputStage& s) { s.RequestDip(100); },
       [](const OutputStage& s, const std::vector<double>&) { return s.DipCounts().remaining == 0; }},
      {"at rest", [](OutputStage&) {},
       [](const OutputStage&, const std::vector<double>& out) {
         // The sign bit is tested because -0.0 == 0.0 holds: untouched silence must stay positive
         // zero.
         return std::all_of(out.begin(), out.end(), [](double x) { return x == 0.0 && !std::signbit(x); });
       }},
  };
  for (const Case& c : cases) {
    OutputStage stage;
    Prepare(stage, 48000.0);
    c.before(stage);
    // 4800 samples are ten gain time constants, which bring the ramp from 1 to about 0.25003,
    // under its limit of 0.2501, and they far outlast the dip of 100.
    std::vector<double> left(4800, 0.0), right(4800, 0.0);
    stage.ProcessBlock(left.data(), right.data(), 4800);
    EXPECT_TRUE(c.holds(stage, left)) << c.name;
  }
}

}  // namespace
}  // namespace vzor
