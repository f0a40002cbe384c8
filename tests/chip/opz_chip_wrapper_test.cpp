#include "chip/opz_chip.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/audio_analysis.h"

namespace vzor {
namespace {

constexpr double kChipRate = 3579545.0 / 64.0;
constexpr double kKey4AHz = 439.943;  // key code 0x4A, fraction 0

// A channel with algorithm 7 (four carriers) whose TX81Z operators 1..4 sit
// at 1, 2, 3 and 5 times the key's frequency, held at full level.
void SetUpFingerprintChannel(OpzChip& chip, int ch) {
  chip.WriteRegister(0x20 + ch, 0x87);
  const int mul[4] = {1, 2, 3, 5};
  for (int op = 1; op <= 4; ++op) {
    const uint8_t mask = static_cast<uint8_t>(1u << ch);
    chip.WriteOperatorRegister(mask, op, 0x40, mul[op - 1]);
    chip.WriteOperatorRegister(mask, op, 0x60, 0);
    chip.WriteOperatorRegister(mask, op, 0x80, 0x1F);
    chip.WriteOperatorRegister(mask, op, 0xE0, 0x0F);
  }
  chip.WriteKeyCode(ch, 0x4A);
}

std::vector<double> RenderLeft(OpzChip& chip, int skip, int n) {
  std::vector<float> l(skip + n), r(skip + n);
  chip.Render(l.data(), r.data(), skip + n);
  return std::vector<double>(l.begin() + skip, l.end());
}

TEST(OpzChip, KeyOnOffReachesEachTx81zOperatorsSlot) {
  const struct {
    bool op[4];
  } cases[] = {
      {{true, false, true, false}}, {{false, true, false, true}}, {{true, true, true, true}},
      {{false, false, false, true}}, {{true, false, false, false}}, {{false, false, false, false}},
  };
  const double harmonic[4] = {1, 2, 3, 5};
  for (const auto& c : cases) {
    auto chip = std::make_unique<OpzChip>();
    SetUpFingerprintChannel(*chip, 2);
    chip->KeyOnOff(2, c.op[0], c.op[1], c.op[2], c.op[3]);
    const std::vector<double> x = RenderLeft(*chip, 500, 8192);
    for (int op = 0; op < 4; ++op) {
      const double a = test::ToneAmplitude(x, kChipRate, kKey4AHz * harmonic[op]);
      if (c.op[op]) {
        EXPECT_GT(a, 0.05) << "operator " << op + 1;
      } else {
        EXPECT_LT(a, 0.001) << "operator " << op + 1;
      }
    }
  }
}

TEST(OpzChip, KeyOnOffWithSomeOperatorsOffReleasesThem) {
  auto chip = std::make_unique<OpzChip>();
  SetUpFingerprintChannel(*chip, 0);
  chip->KeyOnOff(0, true, true, true, true);
  RenderLeft(*chip, 0, 2000);
  chip->KeyOnOff(0, true, false, true, true);
  const std::vector<double> x = RenderLeft(*chip, 4000, 8192);
  EXPECT_GT(test::ToneAmplitude(x, kChipRate, kKey4AHz), 0.05);
  EXPECT_LT(test::ToneAmplitude(x, kChipRate, kKey4AHz * 2), 0.001);
  chip->KeyOff(0);
  const std::vector<double> silent = RenderLeft(*chip, 8000, 4096);
  EXPECT_LT(test::PeakAbs(silent), 1e-3);
}

TEST(OpzChip, FreshChipIsSilentAndMixesEveryChannelToTheLeft) {
  auto chip = std::make_unique<OpzChip>();
  std::vector<float> l(512, 1.0f), r(512, 1.0f);
  chip->Render(l.data(), r.data(), 512);
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(l[i] == 0.0f && r[i] == 0.0f);
  chip->SetChannelMix(true);
  for (int ch : {0, 7}) {
    SetUpFingerprintChannel(*chip, ch);
    chip->KeyOnOff(ch, true, false, false, false);
  }
  chip->RenderMixed(l.data(), r.data(), 512);
  double peak = 0.0;
  for (int i = 0; i < 512; ++i) {
    ASSERT_EQ(r[i], 0.0f);
    peak = std::max(peak, static_cast<double>(std::abs(l[i])));
  }
  EXPECT_GT(peak, 0.3);  // two channels of about 0.249 each
}

// silent() tells an engine that adding the last render to its mix would
// change nothing: true exactly when every sample of it was 0.
TEST(OpzChip, SilentWhileEverySampleIsZero) {
  auto chip = std::make_unique<OpzChip>();
  std::vector<float> l(700), r(700);
  auto all_zero = [&] {
    return std::all_of(l.begin(), l.end(), [](float v) { return v == 0.0f; }) &&
           std::all_of(r.begin(), r.end(), [](float v) { return v == 0.0f; });
  };
  chip->Render(l.data(), r.data(), 700);
  EXPECT_TRUE(chip->silent() && all_zero());
  SetUpFingerprintChannel(*chip, 3);
  chip->KeyOnOff(3, true, true, true, true);
  chip->Render(l.data(), r.data(), 700);
  EXPECT_FALSE(chip->silent());
  // Mixed with gain 0 on the one sounding channel: heard nowhere.
  chip->SetChannelMix(true);
  chip->SetChannelGains(3, 0.0f, 0.0f);
  chip->RenderMixed(l.data(), r.data(), 700);
  EXPECT_TRUE(chip->silent() && all_zero());
  chip->SetChannelGains(3, 0.0f, 0.5f);
  chip->RenderMixed(l.data(), r.data(), 700);
  EXPECT_FALSE(chip->silent());
  chip->SetChannelMix(false);
  // Released at the fastest rate: silent again once the tail has died.
  chip->KeyOff(3);
  for (int i = 0; i < 20; ++i) chip->Render(l.data(), r.data(), 700);
  EXPECT_TRUE(chip->silent() && all_zero());
}

// With the mix switch on and gains (1, 1), the mixed render is the chip's
// own output: same sum, same rounding, same DAC. The mix takes each
// channel's outputs as the chip's loops store them, the plain render their
// sums: both from the plain loops, and from the loops of noise and of LFO
// amplitude and pitch modulation.
TEST(OpzChip, RenderEqualsRenderMixedWithUnitGains) {
  for (bool const modulated : {false, true}) {
    SCOPED_TRACE(modulated ? "noise and LFO modulation" : "plain carriers");
    auto plain = std::make_unique<OpzChip>();
    auto mixed = std::make_unique<OpzChip>();
    mixed->SetChannelMix(true);
    for (int ch = 0; ch < 8; ++ch) mixed->SetChannelGains(ch, 1.0f, 1.0f);
    for (OpzChip* chip : {plain.get(), mixed.get()}) {
      for (int ch : {1, 4, 6, 7}) {
        SetUpFingerprintChannel(*chip, ch);
        chip->WriteKeyCode(ch, 0x30 + 3 * ch);
        chip->KeyOnOff(ch, true, true, ch != 4, true);
      }
      if (modulated) {
        chip->WriteRegister(0x0F, 0x80 | 0x08);  // channel 7's O4 on noise
        chip->WriteRegister(0x18, 0xC0);         // LFO 1 rate
        chip->WriteRegister(0x19, 0x60);         // AM depth
        chip->WriteRegister(0x19, 0x80 | 0x50);  // PM depth
        chip->WriteChannelRegister(0xD2, 0x38, 0x53);  // PM and AM sensitivity on 1, 4, 6, 7
        chip->WriteOperatorRegister(0xD2, 2, 0xA0, 0x80);  // AM on one operator
      }
    }
    constexpr int kN = 3000;
    std::vector<float> pl(kN), pr(kN), ml(kN), mr(kN);
    plain->Render(pl.data(), pr.data(), kN);
    mixed->RenderMixed(ml.data(), mr.data(), kN);
    EXPECT_EQ(pl, ml);
    EXPECT_EQ(pr, mr);
    EXPECT_GT(test::PeakAbs(std::vector<double>(pl.begin(), pl.end())), 0.5);
  }
  auto mixed = std::make_unique<OpzChip>();
  mixed->SetChannelMix(true);
  // Nothing happens for an empty request.
  std::vector<float> untouched(4, 2.0f);
  mixed->RenderMixed(untouched.data(), untouched.data(), 0);
  mixed->RenderMixed(untouched.data(), untouched.data(), -3);
  EXPECT_EQ(untouched, std::vector<float>(4, 2.0f));
}

// Fractional gains on quiet channels, whose samples stay below 512 where
// the DAC keeps every bit: each output is the gained sum rounded half away
// from zero. Two chips that play one channel each with unit gain give the
// channel values; with gains 0.5 an odd sum lands on a half.
TEST(OpzChip, RenderMixedRoundsGainedSumsHalfAwayFromZero) {
  auto quiet_channel = [](OpzChip& chip, int ch, int key) {
    SetUpFingerprintChannel(chip, ch);
    chip.WriteOperatorRegister(static_cast<uint8_t>(1u << ch), 1, 0x60, 40);  // -30 dB: peaks near 258
    chip.WriteKeyCode(ch, key);
    chip.KeyOnOff(ch, true, false, false, false);
  };
  auto first = std::make_unique<OpzChip>();
  auto second = std::make_unique<OpzChip>();
  auto both = std::make_unique<OpzChip>();
  for (OpzChip* chip : {first.get(), second.get(), both.get()}) chip->SetChannelMix(true);
  quiet_channel(*first, 2, 0x4A);
  quiet_channel(*second, 5, 0x3D);
  quiet_channel(*both, 2, 0x4A);
  quiet_channel(*both, 5, 0x3D);
  both->SetChannelGains(2, 0.5f, 0.25f);
  both->SetChannelGains(5, 0.5f, 0.75f);
  constexpr int kN = 2000;
  std::vector<float> al(kN), ar(kN), bl(kN), br(kN), l(kN), r(kN);
  first->RenderMixed(al.data(), ar.data(), kN);
  second->RenderMixed(bl.data(), br.data(), kN);
  both->RenderMixed(l.data(), r.data(), kN);
  int halves_up = 0, halves_down = 0;
  for (int i = 0; i < kN; ++i) {
    const int x = static_cast<int>(al[i] * 32768.0f);
    const int y = static_cast<int>(bl[i] * 32768.0f);
    ASSERT_LT(std::abs(x) + std::abs(y), 512);
    ASSERT_EQ(al[i] * 32768.0f, static_cast<float>(x));
    // (x + y) / 2 with a half rounded away from zero: 3 -> 2, -3 -> -2, 5 -> 3.
    const int sum = x + y;
    const int left = sum >= 0 ? (sum + 1) / 2 : -((-sum + 1) / 2);
    ASSERT_EQ(l[i] * 32768.0f, static_cast<float>(left)) << i << ": " << x << " + " << y;
    if (sum % 2 != 0) (sum > 0 ? halves_up : halves_down)++;
    // x / 4 + 3 y / 4, worked the same way in quarters.
    const int quarters = x + 3 * y;
    const int right = quarters >= 0 ? (quarters + 2) / 4 : -((-quarters + 2) / 4);
    ASSERT_EQ(r[i] * 32768.0f, static_cast<float>(right)) << i << ": " << x << ", " << y;
  }
  EXPECT_GT(halves_up, 100);
  EXPECT_GT(halves_down, 100);
}

TEST(OpzChip, ChannelGainsAreClampedAndChannelsAbove7Ignored) {
  auto chip = std::make_unique<OpzChip>();
  EXPECT_EQ(chip->left_gain(3), 1.0f);
  EXPECT_EQ(chip->right_gain(3), 0.0f);
  chip->SetChannelGains(3, 0.25f, 0.75f);
  EXPECT_EQ(chip->left_gain(3), 0.25f);
  EXPECT_EQ(chip->right_gain(3), 0.75f);
  chip->SetChannelGains(3, 1.5f, -0.2f);
  EXPECT_EQ(chip->left_gain(3), 1.0f);
  EXPECT_EQ(chip->right_gain(3), 0.0f);
  chip->SetChannelGains(8, 0.5f, 0.5f);
  chip->SetChannelGains(-1, 0.5f, 0.5f);
  for (int ch = 0; ch < 8; ++ch) {
    if (ch == 3) continue;
    EXPECT_EQ(chip->left_gain(ch), 1.0f);
    EXPECT_EQ(chip->right_gain(ch), 0.0f);
  }
}

TEST(OpzChip, ResetKeepsTheMixSwitchAndRestoresGainsAndShadow) {
  auto chip = std::make_unique<OpzChip>();
  chip->SetChannelMix(true);
  chip->SetChannelGains(0, 0.0f, 1.0f);
  chip->WriteRegister(0x30, 0);
  chip->Reset();
  EXPECT_TRUE(chip->channel_mix());
  EXPECT_EQ(chip->shadow(0x30), 1);
  EXPECT_EQ(chip->right_gain(0), 0.0f);
  // The capture is on again after the reset: a channel mixed to the right
  // only stays out of the left.
  chip->SetChannelGains(0, 0.0f, 1.0f);
  SetUpFingerprintChannel(*chip, 0);
  chip->KeyOnOff(0, true, false, false, false);
  std::vector<float> l(400), r(400);
  chip->RenderMixed(l.data(), r.data(), 400);
  EXPECT_EQ(test::PeakAbs(std::vector<double>(l.begin(), l.end())), 0.0);
  EXPECT_GT(test::PeakAbs(std::vector<double>(r.begin(), r.end())), 0.2);
}

TEST(OpzChip, RegisterWritersAndTheShadow) {
  auto chip = std::make_unique<OpzChip>();
  chip->WriteKeyFraction(2, 63);
  EXPECT_EQ(chip->shadow(0x32), 0xFD);  // output 0 enable kept
  chip->WriteRegister(0x35, 0x00);     // output 0 off for channel 5
  chip->WriteKeyFraction(5, 10);
  EXPECT_EQ(chip->shadow(0x35), 40);
  chip->WriteKeyCode(1, 0xFF);
  EXPECT_EQ(chip->shadow(0x29), 0x7F);
  chip->WriteOperatorRegister(0x05, 1, 0x60, 9);  // operator 1 = slot 3, channels 0 and 2
  EXPECT_EQ(chip->shadow(0x78), 9);
  EXPECT_EQ(chip->shadow(0x7A), 9);
  EXPECT_EQ(chip->shadow(0x79), 0);
  chip->WriteOperatorRegister(0x80, 4, 0xE0, 0x12);  // operator 4 = slot 0, channel 7
  EXPECT_EQ(chip->shadow(0xE7), 0x12);
  chip->WriteChannelRegister(0x81, 0x38, 0x25);
  EXPECT_EQ(chip->shadow(0x38), 0x25);
  EXPECT_EQ(chip->shadow(0x3F), 0x25);
  EXPECT_EQ(chip->shadow(0x39), 0);
}

// Positions handed over together land as the same positions set one by one
// after ScheduleLfoAt: those at sample 0 with nothing owed at once, the
// others at their samples after what is owed (one before a position already
// scheduled, with it), and those a full schedule cannot hold at once.
TEST(OpzChip, SetLfoPositionsLandAsOneByOne) {
  const int room = OpzChip().LfoScheduleRoom();
  struct Case {
    const char* name;
    int lfo;
    int owed;    // deferred samples
    int filled;  // positions scheduled at sample 15 before
    std::vector<OpzChip::LfoPosition> positions;
  };
  const Case cases[] = {
      {"at once, then scheduled", 1, 0, 0, {{0, 40, 200}, {0, 90, 10}, {7, 150, 60}, {30, 20, 240}}},
      {"after owed samples", 2, 25, 0, {{0, 40, 200}, {12, 150, 60}, {12, 20, 240}, {50, 90, 10}}},
      {"past a full schedule", 1, 10, room - 2, {{3, 40, 200}, {9, 150, 60}, {20, 20, 240}, {44, 90, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto together = std::make_unique<OpzChip>();
    auto one_by_one = std::make_unique<OpzChip>();
    for (OpzChip* chip : {together.get(), one_by_one.get()}) {
      SetUpFingerprintChannel(*chip, 1);
      chip->KeyOnOff(1, true, true, true, true);
      // AM and PM depths and sensitivities of LFO 1, and LFO 2's apart from
      // them: a position taken by the wrong LFO shows.
      chip->WriteRegister(0x19, 0x60);
      chip->WriteRegister(0x19, 0x80 | 0x50);
      chip->WriteRegister(0x17, 0x20);
      chip->WriteRegister(0x17, 0x80 | 0x70);
      chip->WriteChannelRegister(0x02, 0x38, 0x53);
      chip->WriteChannelRegister(0x02, 0x38, 0x80 | 0x31);
      chip->WriteOperatorRegister(0x02, 2, 0xA0, 0x80);  // AM on one operator
      chip->SetLfoPosition(1, true, 0, 0);
      chip->SetLfoPosition(2, true, 0, 0);
      chip->Defer(c.owed);
      chip->ScheduleLfoAt(15);
      for (int k = 0; k < c.filled; ++k) chip->SetLfoPosition(c.lfo, true, uint8_t(k), uint8_t(3 * k));
    }
    together->SetLfoPositions(c.lfo, c.positions.data(), static_cast<int>(c.positions.size()));
    for (const OpzChip::LfoPosition& p : c.positions) {
      one_by_one->ScheduleLfoAt(p.sample);
      one_by_one->SetLfoPosition(c.lfo, true, p.am_position, p.pm_position);
    }
    EXPECT_EQ(together->LfoScheduleRoom(), one_by_one->LfoScheduleRoom());
    const int n = c.owed + 80;
    std::vector<float> tl(n), tr(n), ol(n), or_(n);
    together->Render(tl.data(), tr.data(), n);
    one_by_one->Render(ol.data(), or_.data(), n);
    EXPECT_EQ(tl, ol);
    EXPECT_EQ(tr, or_);
    EXPECT_GT(test::PeakAbs(std::vector<double>(tl.begin(), tl.end())), 0.1);
  }
}

}  // namespace
}  // namespace vzor
