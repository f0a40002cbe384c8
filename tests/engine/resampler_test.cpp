#include "engine/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "support/audio_analysis.h"
#include "support/spurious_free.h"

namespace vzor {
namespace {

// Drives the resampler as the audio render does: for each piece of host
// samples, append exactly what the resampler asks for, then produce the piece.
std::vector<float> Drive(Resampler& rs, const std::vector<float>& chip, int hostSamples,
                       const std::vector<int>& pieces) {
  std::vector<float> out(hostSamples);
  std::vector<float> right(hostSamples);
  std::vector<float> in;
  size_t read = 0;
  int written = 0;
  size_t p = 0;
  while (written < hostSamples) {
    const int n = std::min(pieces[p++ % pieces.size()], hostSamples - written);
    const int needed = rs.InputNeeded(n);
    in.assign(needed, 0.0f);
    for (int i = 0; i < needed && read < chip.size(); ++i) in[i] = chip[read++];
    rs.Process(in.data(), in.data(), needed, &out[written], &right[written], n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[written + i], right[written + i]);
    written += n;
  }
  return out;
}

std::vector<float> Sine(double freq, double rate, int n, double amplitude = 0.5) {
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * freq * i / rate));
  return x;
}

TEST(Resampler, LatencyPerHostRate) {
  const struct { double rate; int latency; } cases[] = {
      {44100.0, 38}, {48000.0, 41}, {96000.0, 82}, {192000.0, 165}, {Resampler::kChipRate, 48}};
  for (const auto& c : cases) {
    Resampler rs;
    rs.Prepare(c.rate, 64);
    EXPECT_EQ(static_cast<int>(rs.Latency() + 0.5), c.latency) << c.rate;
  }
}

TEST(Resampler, PrepareFallsBackForBadRateAndBlock) {
  Resampler rs;
  for (double bad : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    rs.Prepare(bad, 0);
    EXPECT_EQ(rs.Rate(), 48000.0);
    EXPECT_EQ(rs.MaxBlock(), 512);
    EXPECT_EQ(rs.HistoryLength(), static_cast<int>(std::ceil(512 * Resampler::kChipRate / 48000.0)) + 194);
  }
}

// Rates outside what hosts use are held to the supported range, and blocks
// are capped, so every size derived from the ratio is a sane count.
TEST(Resampler, PrepareHoldsRateAndBlockToTheSupportedRange) {
  const struct { double rate; int block; double rateOut; int blockOut; } cases[] = {
      {1.0, 64, Resampler::kMinRate, 64},
      {1e-300, 64, Resampler::kMinRate, 64},
      {1e13, 64, Resampler::kMaxRate, 64},
      {48000.0, 1 << 30, 48000.0, Resampler::kMaxBlockLimit},
  };
  for (const auto& c : cases) {
    Resampler rs;
    rs.Prepare(c.rate, c.block);
    EXPECT_EQ(rs.Rate(), c.rateOut) << c.rate;
    EXPECT_EQ(rs.MaxBlock(), c.blockOut);
    EXPECT_EQ(rs.HistoryLength(), static_cast<int>(std::ceil(c.blockOut * Resampler::kChipRate / c.rateOut)) + 194);
    EXPECT_GE(rs.InputNeeded(c.blockOut), 0);
  }
}

TEST(Resampler, InputNeededAfterClear) {
  Resampler rs;
  rs.Prepare(48000.0, 512);
  EXPECT_EQ(rs.InputNeeded(0), 0);
  EXPECT_EQ(rs.InputNeeded(-5), 0);
  EXPECT_EQ(rs.InputNeeded(1), 1);  // position 47, 95 held: one more sample
  EXPECT_EQ(rs.InputNeeded(64), static_cast<int>(std::floor(63 * rs.Ratio() + 47.0)) - 95 + 49);
}

TEST(Resampler, EveryPhaseRowSumsToOne) {
  for (double rate : {44100.0, 96000.0}) {
    Resampler rs;
    rs.Prepare(rate, 64);
    for (int row = 0; row <= Resampler::kPhases; ++row) {
      double sum = 0.0;
      for (int k = 0; k < Resampler::kTaps; ++k) sum += rs.Coefficient(row, k);
      EXPECT_NEAR(sum, 1.0, 1e-6) << rate << " row " << row;
    }
  }
}

TEST(Resampler, ConstantInputComesOutAtUnityGain) {
  Resampler rs;
  rs.Prepare(48000.0, 64);
  const std::vector<float> ones(20000, 1.0f);
  const auto out = Drive(rs, ones, 4000, {64});
  EXPECT_NEAR(out[0], 0.0f, 1e-6);
  // The step sits half-way between two chip samples after 47.5 chip samples
  // of delay: host sample 40.8 at 48 kHz.
  EXPECT_LT(out[40], 0.5f);
  EXPECT_GT(out[41], 0.5f);
  for (int i = 200; i < 4000; ++i) ASSERT_NEAR(out[i], 1.0f, 1e-5) << i;
}

TEST(Resampler, ImpulseLandsWhereTheLatencySays) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    for (int at : {0, 1, 7, 30, 113}) {
      Resampler rs;
      rs.Prepare(rate, 64);
      std::vector<float> chip(400, 0.0f);
      chip[at] = 1.0f;
      const auto out = Drive(rs, chip, 400, {64});
      const auto peak = static_cast<int>(std::max_element(out.begin(), out.end()) - out.begin());
      // Sub-sample position of the peak from a parabola through its neighbours.
      const double a = out[peak - 1], b = out[peak], c = out[peak + 1];
      const double found = peak + 0.5 * (a - c) / (a - 2.0 * b + c);
      const double expected = (48.0 + at) / rs.Ratio();
      EXPECT_NEAR(found, expected, 0.25) << rate << " impulse at " << at;
    }
  }
}

TEST(Resampler, OutputDoesNotDependOnHowTheBlockIsSplit) {
  Resampler whole;
  Resampler split;
  whole.Prepare(44100.0, 512);
  split.Prepare(44100.0, 512);
  const auto chip = Sine(3000.0, Resampler::kChipRate, 12000);
  std::mt19937 rng(7);
  std::vector<int> pieces(200);
  for (auto& p : pieces) p = std::uniform_int_distribution<int>(1, 512)(rng);
  const auto a = Drive(whole, chip, 9000, {512});
  const auto b = Drive(split, chip, 9000, pieces);
  for (int i = 0; i < 9000; ++i) ASSERT_NEAR(a[i], b[i], 2e-6) << i;
}

// Every output against the filter written out plainly, one sum per output
// and channel over the whole input, the cursor moved as Process moves it:
// two outputs share a register's lanes, and the left and right history sit
// side by side, which must not move a bit of either channel.
TEST(Resampler, EveryOutputIsThePlainFilterBitForBit) {
  for (const double rate : {48000.0, 44100.0, 96000.0, 22050.0}) {
    Resampler rs;
    rs.Prepare(rate, 512);
    std::mt19937 rng(static_cast<unsigned>(rate));
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // What the history holds after a clear, then all the input appended.
    std::vector<float> left(Resampler::kTaps - 1, 0.0f);
    std::vector<float> right(Resampler::kTaps - 1, 0.0f);
    size_t base = 0;  // history index 0 in the whole input
    double position = Resampler::kHalf;
    std::vector<float> outLeft(512), outRight(512);
    for (int piece = 0; piece < 120; ++piece) {
      const int n = std::uniform_int_distribution<int>(1, 512)(rng);
      const int needed = rs.InputNeeded(n);
      std::vector<float> inLeft(needed), inRight(needed);
      for (int i = 0; i < needed; ++i) {
        inLeft[i] = noise(rng);
        inRight[i] = noise(rng);
      }
      left.insert(left.end(), inLeft.begin(), inLeft.end());
      right.insert(right.end(), inRight.begin(), inRight.end());
      rs.Process(inLeft.data(), inRight.data(), needed, outLeft.data(), outRight.data(), n);
      for (int i = 0; i < n; ++i) {
        const int c = static_cast<int>(position);
        const double f = (position - c) * Resampler::kPhases;
        const int row = static_cast<int>(f);
        const auto t = static_cast<float>(f - row);
        const size_t first = base + static_cast<size_t>(c - Resampler::kHalf);
        float l = 0.0f;
        float r = 0.0f;
        for (int k = 0; k < Resampler::kTaps; ++k) {
          const float a = rs.Coefficient(row, k);
          const float coeff = a + (rs.Coefficient(row + 1, k) - a) * t;
          l += coeff * left[first + k];
          r += coeff * right[first + k];
        }
        ASSERT_EQ(outLeft[i], l) << rate << " piece " << piece << " output " << i;
        ASSERT_EQ(outRight[i], r) << rate << " piece " << piece << " output " << i;
        position += rs.Ratio();
      }
      const int discard = static_cast<int>(position) - Resampler::kHalf;
      if (discard >= 1) {
        base += static_cast<size_t>(discard);
        position -= discard;
      }
      ASSERT_EQ(position, rs.Position());
    }
  }
}

// Spans taken in one call against the same spans call by call, over random
// cuts of the blocks into short pieces as a block full of events makes them:
// every output, the cursor, and what the next call makes of the history left
// behind, bit for bit, through stretches of silence that are skipped. Some
// spans get less input than they need, so that outputs fall silent, and some
// more.
TEST(Resampler, SpansInOneCallMatchTheCallsBitForBit) {
  for (const double rate : {48000.0, 44100.0, 96000.0}) {
    Resampler calls;
    Resampler joined;
    calls.Prepare(rate, 64);
    joined.Prepare(rate, 64);
    std::mt19937 rng(static_cast<unsigned>(rate) + 1);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> inLeft, inRight;
    std::vector<float> leftA(64), rightA(64), leftB(64), rightB(64);
    for (int block = 0; block < 400; ++block) {

      std::vector<Resampler::Span> spans;
      inLeft.clear();
      inRight.clear();
      const Resampler::Cursor start = calls.GetCursor();
      for (int frame = 0; frame < 64;) {
        const int n = std::min(64 - frame, std::uniform_int_distribution<int>(1, block % 3 == 0 ? 64 : 6)(rng));
        // Two blocks starve, the second for its first half only, so that the
        // history runs dry inside a call and then fills again in the same call.
        const bool starve = block % 50 == 7 || (block % 50 == 8 && frame < 32);
        // Others get more than they need, so that the history grows over
        // what sound left past it.
        const int extra = block % 7 == 3 ? std::uniform_int_distribution<int>(0, 40)(rng) : 0;
        const int needed = starve ? std::uniform_int_distribution<int>(0, 1)(rng) : calls.InputNeeded(n) + extra;
        calls.Advance(needed, n);
        spans.push_back({needed, n});
        // Stretches of silence, long enough for the history to empty, with
        // one lone sample in a single channel inside one of them.
        const bool silent = block % 100 >= 60;
        for (int i = 0; i < needed; ++i) {
          inLeft.push_back(silent ? 0.0f : noise(rng));
          inRight.push_back(silent ? (block % 100 == 75 && i == 0 ? 1e-3f : 0.0f) : noise(rng));
        }
        frame += n;
      }
      const Resampler::Cursor planned = calls.GetCursor();
      calls.SetCursor(start);
      int in = 0;
      int out = 0;
      for (const Resampler::Span& span : spans) {
        calls.Process(inLeft.data() + in, inRight.data() + in, span.inCount, leftA.data() + out, rightA.data() + out,
                      span.outCount);
        in += span.inCount;
        out += span.outCount;
      }
      // Every other block says where the planning left the cursor, as the
      // plug-in does for its last stretch.
      joined.ProcessSpans(inLeft.data(), inRight.data(), spans.data(), static_cast<int>(spans.size()), leftB.data(),
                          rightB.data(), block % 2 == 0 ? &planned : nullptr);
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(leftA[i], leftB[i]) << rate << " block " << block << " output " << i;
        ASSERT_EQ(rightA[i], rightB[i]) << rate << " block " << block << " output " << i;
      }
      ASSERT_EQ(calls.Filled(), joined.Filled()) << rate << " block " << block;
      ASSERT_EQ(calls.Position(), joined.Position()) << rate << " block " << block;
    }
  }
}

// Sound leaves samples past what the history holds once its outputs are
// taken; skipped silence that is given more input than it takes grows the
// history over them. What comes out when sound returns is what the filter
// makes of zeros there, as when the silence was filtered.
TEST(Resampler, SkippedSilenceGrowsOverZerosOnly) {
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "spans joined" : "one span");
    Resampler filtered;
    Resampler skipping;
    filtered.Prepare(48000.0, 64);
    skipping.Prepare(48000.0, 64);
    const std::vector<float> sound(200, 0.5f);
    const std::vector<float> zeros(400, 0.0f);
    std::vector<float> leftA(64), rightA(64), leftB(64), rightB(64);
    // Whole, or as two halves: in one call, or call by call where they cannot
    // join.
    auto both = [&](const std::vector<float>& in, int inCount, int outCount) {
      const Resampler::Span spans[2] = {{split ? inCount / 2 : inCount, split ? outCount / 2 : outCount},
                                        {split ? inCount - inCount / 2 : 0, split ? outCount - outCount / 2 : 0}};
      int at = 0, out = 0;
      for (const Resampler::Span& span : spans) {
        filtered.Process(in.data() + at, in.data() + at, span.inCount, leftA.data() + out, rightA.data() + out,
                         span.outCount);
        at += span.inCount;
        out += span.outCount;
      }
      skipping.ProcessSpans(in.data(), in.data(), spans, split ? 2 : 1, leftB.data(), rightB.data());
      for (int i = 0; i < outCount; ++i) ASSERT_EQ(leftA[i], leftB[i]) << "output " << i;
    };
    both(sound, 150, 4);  // more than it takes: the history holds sound far ahead
    for (int block = 0; block < 8; ++block) both(zeros, 0, 64);  // starved: drained
    ASSERT_TRUE(skipping.Silent());
    both(zeros, 300, 2);  // skipped, and the history grows by most of it
    both(sound, 4, 64);
    both(sound, 80, 64);
  }
}

TEST(Resampler, KiloHertzToneAt48kIsCleanBeyond80Db) {
  Resampler rs;
  rs.Prepare(48000.0, 64);
  // 1 kHz moved onto the nearest analysis bin so that the window's own
  // leakage stays far below what is measured.
  const double tone = 1365.0 * 48000.0 / 65536.0;
  const auto chip = Sine(tone, Resampler::kChipRate, 80000);
  auto out = Drive(rs, chip, 65536 + 200, {64});
  out.erase(out.begin(), out.begin() + 200);
  const std::vector<double> measured(out.begin(), out.end());
  const auto sf = test::MeasureSpuriousFree(measured, tone, 48000.0);
  EXPECT_NEAR(sf.fundamentalHz, tone, 0.5);
  // Required 80 dB; measured 119.2 dB (largest spur near 8.9 kHz, from the
  // float32 taps and the interpolation between phase rows). Pinned so that
  // a loss of precision shows.
  EXPECT_GE(sf.rangeDb, 80.0) << "spur at " << sf.spurHz << " Hz";
  EXPECT_GE(sf.rangeDb, 116.0) << "spur at " << sf.spurHz << " Hz";
}

TEST(Resampler, ToneAboveHostNyquistIsRemoved) {
  const struct { double rate; double tone; } cases[] = {{48000.0, 26500.0}, {44100.0, 25000.0}};
  for (const auto& c : cases) {
    Resampler rs;
    rs.Prepare(c.rate, 64);
    const auto chip = Sine(c.tone, Resampler::kChipRate, 60000, 1.0);
    auto out = Drive(rs, chip, 40000, {64});
    double peak = 0.0;
    for (int i = 200; i < 40000; ++i) peak = std::max(peak, std::fabs(static_cast<double>(out[i])));
    EXPECT_LE(test::ToDb(peak), -60.0) << c.rate;
  }
}

TEST(Resampler, OversizedInputIsTruncatedAndMissingInputGivesSilence) {
  Resampler rs;
  rs.Prepare(48000.0, 16);
  std::vector<float> in(10000, 1.0f);
  std::vector<float> l(4), r(4);
  rs.Process(in.data(), in.data(), static_cast<int>(in.size()), l.data(), r.data(), 4);
  EXPECT_LE(rs.Filled(), rs.HistoryLength());

  Resampler starved;
  starved.Prepare(48000.0, 16);
  std::vector<float> out(16, 5.0f), outR(16, 5.0f);
  starved.Process(in.data(), in.data(), 0, out.data(), outR.data(), 16);  // nothing appended
  for (float v : out) EXPECT_EQ(v, 0.0f);

  const double before = starved.Position();
  starved.Process(in.data(), in.data(), 8, out.data(), outR.data(), 0);  // no output: nothing appended
  EXPECT_EQ(starved.Position(), before);
}

}  // namespace
}  // namespace vzor
