#include "engine/chip_bank.h"

#include <algorithm>

#include "engine/register_bytes.h"

namespace vzor {

namespace {

uint8_t ChipByte(uint32_t mask, int chip) { return static_cast<uint8_t>(mask >> (8 * chip)); }

}  // namespace

void WriteRegisterAllChips(ChipBank& bank, int reg, int value) {
  for (int c = 0; c < bank.active; ++c) bank.chips[c].WriteRegister(reg, value);
}

void WriteOperatorRegisterMasked(ChipBank& bank, uint32_t voice_mask, int op, int base,
                                 int value) {
  voice_mask &= bank.ActiveVoiceMask();
  for (int c = 0; c < bank.active; ++c) {
    const uint8_t channels = ChipByte(voice_mask, c);
    if (channels != 0) bank.chips[c].WriteOperatorRegister(channels, op, base, value);
  }
}

void WriteChannelRegisterMasked(ChipBank& bank, uint32_t voice_mask, int base, int value) {
  voice_mask &= bank.ActiveVoiceMask();
  for (int c = 0; c < bank.active; ++c) {
    const uint8_t channels = ChipByte(voice_mask, c);
    if (channels != 0) bank.chips[c].WriteChannelRegister(channels, base, value);
  }
}

void WriteVoiceRegisters(const VoiceParams& voice, ChipBank& bank, uint32_t voice_mask) {
  voice_mask &= bank.ActiveVoiceMask();
  for (int op = 1; op <= 4; ++op) {
    const uint8_t bytes[5] = {OperatorReg40Byte(voice, op), OperatorReg80Byte(voice, op),
                              OperatorRegA0Byte(voice, op), OperatorRegC0Byte(voice, op),
                              OperatorRegE0Byte(voice, op)};
    constexpr int kBases[5] = {0x40, 0x80, 0xA0, 0xC0, 0xE0};
    for (int i = 0; i < 5; ++i) WriteOperatorRegisterMasked(bank, voice_mask, op, kBases[i], bytes[i]);
    const int waveform = voice[OperatorParamIndex(op, kOpWaveform)];
    const int fine = voice[OperatorParamIndex(op, kOpFrequencyFine)];
    const int eg_shift = voice[OperatorParamIndex(op, kOpEgShift)];
    for (int v = 0; v < kMaxVoices; ++v) {
      if ((voice_mask >> v & 1u) == 0) continue;
      OpzChip& chip = bank.chips[v / kVoicesPerChip];
      chip.WriteWaveFine(v % kVoicesPerChip, op, waveform, fine);
      chip.WriteEgShiftReverb(v % kVoicesPerChip, op, eg_shift, voice[kReverbRate]);
    }
  }
  WriteChannelRegisterMasked(bank, voice_mask, 0x20, ChannelReg20Byte(voice));
  WriteChannelRegisterMasked(bank, voice_mask, 0x38, ChannelReg38Byte(voice));
}

void MixSecondaryChips(ChipBank& bank, float* left, float* right, int n, bool mixed) {
  for (int c = 1; c < bank.active; ++c) {
    OpzChip& chip = bank.chips[c];
    for (int done = 0; done < n;) {
      const int piece = std::min(n - done, ChipBank::kScratchSamples);
      if (mixed) {
        chip.RenderMixed(bank.scratch_left, bank.scratch_right, piece);
      } else {
        chip.Render(bank.scratch_left, bank.scratch_right, piece);
      }
      for (int i = 0; i < piece; ++i) {
        left[done + i] += bank.scratch_left[i];
        right[done + i] += bank.scratch_right[i];
      }
      done += piece;
    }
  }
}

}  // namespace vzor
