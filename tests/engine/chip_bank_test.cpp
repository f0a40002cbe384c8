#include "engine/chip_bank.h"

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "chip/register_trace.h"

namespace vzor {
namespace {

using Writes = std::vector<std::pair<int, int>>;  // register, value

Writes RegisterWrites(OpzChip& chip) {
  Writes writes;
  const RegisterTrace& trace = chip.trace();
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].reg < 0x200) writes.emplace_back(trace[i].reg, trace[i].value);
  }
  return writes;
}

// The default voice with a different attack rate and waveform per operator,
// so that an operator written to the wrong slot shows.
VoiceParams MarkedVoice() {
  VoiceParams v{};
  DefaultVoiceParams(v);
  for (int op = 1; op <= 4; ++op) {
    v[OperatorParamIndex(op, kOpAttackRate)] = 10 + op;
    v[OperatorParamIndex(op, kOpWaveform)] = op;
  }
  v[kReverbRate] = 5;
  v[kAlgorithm] = 6;
  v[kFeedback] = 2;
  v[kAmpModSensitivity] = 1;
  return v;
}

// Registers of channel ch: operators 1, 2, 3, 4 in slots 3, 1, 2, 0, each
// 0x40 .. 0xE0, then waveform/fine and EG shift/reverb; then 0x20 and 0x38.
Writes ExpectedVoiceWrites(int ch) {
  Writes w;
  const int slot_base[4] = {24, 8, 16, 0};
  for (int op = 1; op <= 4; ++op) {
    const int o = slot_base[op - 1] + ch;
    w.insert(w.end(), {{0x40 + o, 0x01}, {0x80 + o, 10 + op}, {0xA0 + o, 0x00}, {0xC0 + o, 0x00},
                       {0xE0 + o, 0xFF}, {0x100 + o, op << 4}, {0x120 + o, 0x05}});
  }
  w.insert(w.end(), {{0x20 + ch, 0x96}, {0x38 + ch, 0x01}});
  return w;
}

TEST(WriteVoiceRegisters, OneVoiceOnChip0) {
  auto bank = std::make_unique<ChipBank>();
  WriteVoiceRegisters(MarkedVoice(), *bank, 1u << 3);
  EXPECT_EQ(RegisterWrites(bank->chips[0]), ExpectedVoiceWrites(3));
}

TEST(WriteVoiceRegisters, OneVoiceOnChip1TouchesNoOtherChip) {
  auto bank = std::make_unique<ChipBank>();
  bank->active = 2;
  WriteVoiceRegisters(MarkedVoice(), *bank, 1u << 13);
  EXPECT_TRUE(RegisterWrites(bank->chips[0]).empty());
  EXPECT_EQ(RegisterWrites(bank->chips[1]), ExpectedVoiceWrites(5));
}

TEST(FanOut, MasksAreLimitedToActiveChips) {
  auto bank = std::make_unique<ChipBank>();
  bank->active = 2;
  WriteChannelRegisterMasked(*bank, 0xFFFFFFFFu, 0x38, 0x11);
  WriteOperatorRegisterMasked(*bank, 0x00010002u, 2, 0x60, 0x33);  // voices 1 and 16
  WriteRegisterAllChips(*bank, 0x18, 0x77);
  Writes chip0 = {{0x38, 0x11}, {0x39, 0x11}, {0x3A, 0x11}, {0x3B, 0x11},
                  {0x3C, 0x11}, {0x3D, 0x11}, {0x3E, 0x11}, {0x3F, 0x11}};
  Writes chip1 = chip0;
  chip0.emplace_back(0x69, 0x33);  // operator 2 is slot 1
  chip0.emplace_back(0x18, 0x77);
  chip1.emplace_back(0x18, 0x77);
  EXPECT_EQ(RegisterWrites(bank->chips[0]), chip0);
  EXPECT_EQ(RegisterWrites(bank->chips[1]), chip1);
  EXPECT_TRUE(RegisterWrites(bank->chips[2]).empty());
}

// Chip LFO 1 has its depths at 0x19, chip LFO 2 at 0x17: the AM depth, then
// the PM depth with bit 7, on every active chip.
TEST(FanOut, LfoDepthGoesToTheChipLfosRegister) {
  auto bank = std::make_unique<ChipBank>();
  bank->active = 2;
  WriteLfoDepth(*bank, 0, {.amd = 0x21, .pmd = 0x42});
  WriteLfoDepth(*bank, 1, {.amd = 0x13, .pmd = 0x7F});
  const Writes expected = {{0x19, 0x21}, {0x19, 0xC2}, {0x17, 0x13}, {0x17, 0xFF}};
  EXPECT_EQ(RegisterWrites(bank->chips[0]), expected);
  EXPECT_EQ(RegisterWrites(bank->chips[1]), expected);
  EXPECT_TRUE(RegisterWrites(bank->chips[2]).empty());
  EXPECT_EQ(bank->chips[1].chip_register(0x189), 0xC2);  // the PM depth's own place
  EXPECT_EQ(bank->chips[1].chip_register(0x188), 0xFF);
}

// The registers from 0x100 bypass the port: each writer keeps its fields to
// their bits, whatever a damaged voice holds.
TEST(DirectWriters, KeepEachFieldToItsBits) {
  const struct {
    bool wave_fine;
    int op, ch, a, b;  // waveform and fine, or EG shift and reverb rate
    int reg, value;
  } cases[] = {
      {true, 1, 0, 7, 15, 0x118, 0x7F},
      {true, 4, 7, 8, 0x1F, 0x107, 0x0F},   // waveform 8 has no bit 3 to set
      {true, 2, 3, 3, 5, 0x10B, 0x35},
      {false, 1, 2, 3, 7, 0x13A, 0xC7},
      {false, 3, 5, 5, 9, 0x135, 0x41},     // EG shift kept to 2 bits, reverb to 3
      {false, 4, 0, 0, 0, 0x120, 0x00},
  };
  for (const auto& c : cases) {
    auto chip = std::make_unique<OpzChip>();
    chip->trace().Clear();
    const uint8_t port_register = chip->shadow(c.reg & 0xFF);
    if (c.wave_fine) {
      chip->WriteWaveFine(c.ch, c.op, c.a, c.b);
    } else {
      chip->WriteEgShiftReverb(c.ch, c.op, c.a, c.b);
    }
    ASSERT_EQ(chip->trace().size(), 1u);
    EXPECT_EQ(chip->trace()[0].reg, c.reg);
    EXPECT_EQ(chip->trace()[0].value, c.value);
    // Not shadowed: the shadow covers the port's registers only.
    EXPECT_EQ(chip->shadow(c.reg & 0xFF), port_register);
  }
}

// A sounding carrier on the given channel of a chip.
void PlayChannel(OpzChip& chip, int ch, int key_code) {
  chip.WriteRegister(0x20 + ch, 0x87);  // algorithm 7: every operator a carrier
  for (int op = 1; op <= 4; ++op) {
    chip.WriteOperatorRegister(1u << ch, op, 0x40, op);  // ratios 1..4
    chip.WriteOperatorRegister(1u << ch, op, 0x80, 0x1F);
    chip.WriteOperatorRegister(1u << ch, op, 0x60, 8);
  }
  chip.WriteKeyCode(ch, key_code);
  chip.KeyOnOff(ch, true, true, true, true);
}

TEST(MixSecondaryChips, AddsEveryChipAfterTheFirstAcrossPieces) {
  auto mixed = std::make_unique<ChipBank>();
  auto reference = std::make_unique<ChipBank>();
  for (ChipBank* bank : {mixed.get(), reference.get()}) {
    bank->active = 3;
    PlayChannel(bank->chips[0], 0, 0x40);  // chip 0 is the caller's: never mixed in
    PlayChannel(bank->chips[1], 2, 0x3A);
    PlayChannel(bank->chips[2], 7, 0x4E);
    bank->chips[2].SetChannelMix(true);
    bank->chips[2].SetChannelGains(7, 0.5f, 0.25f);
  }
  constexpr int kN = 700;  // 256 + 256 + 188
  std::vector<float> left(kN, 0.125f), right(kN, -0.125f);
  MixSecondaryChips(*mixed, left.data(), right.data(), kN, true);

  std::vector<float> l1(kN), r1(kN), l2(kN), r2(kN);
  reference->chips[1].RenderMixed(l1.data(), r1.data(), kN);  // mix off: plain outputs
  reference->chips[2].RenderMixed(l2.data(), r2.data(), kN);
  bool any = false;
  for (int i = 0; i < kN; ++i) {
    ASSERT_EQ(left[i], 0.125f + l1[i] + l2[i]) << i;
    ASSERT_EQ(right[i], -0.125f + r1[i] + r2[i]) << i;
    any = any || l2[i] != 0.0f;
  }
  EXPECT_TRUE(any);
  // Plain mode ignores the mix switch and its gains.
  std::vector<float> pl(kN, 0.0f), pr(kN, 0.0f);
  MixSecondaryChips(*mixed, pl.data(), pr.data(), kN, false);
  std::vector<float> ql(kN), qr(kN), sl(kN), sr(kN);
  reference->chips[1].Render(ql.data(), qr.data(), kN);
  reference->chips[2].Render(sl.data(), sr.data(), kN);
  for (int i = 0; i < kN; ++i) ASSERT_EQ(pl[i], 0.0f + ql[i] + sl[i]) << i;
}

}  // namespace
}  // namespace vzor
