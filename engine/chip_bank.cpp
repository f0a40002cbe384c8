/*
 * Spreads register writes over the active chips and sums what the chips render. Voice values
 * become register bytes, and a voice mask, one byte per chip, picks the channels that receive
 * them. Rendering can be put off: DeferSamples adds up the owed samples and tells the chips, and
 * RenderDeferred later renders them in one go. The bank remembers one start position for all owed
 * samples, so DeferFrom must come first wherever the output may have moved.
 */
#include "engine/chip_bank.h"

#include <algorithm>

#include "engine/register_bytes.h"

namespace vzor {

namespace {

// The eight voices of one chip as channel bits: mask 0x00050000 gives 0x05 for chip 2, its
// channels 0 and 2.
uint8_t ChipByte(uint32_t mask, int chip) { return static_cast<uint8_t>(mask >> (8 * chip)); }

}  // namespace

ChipBank::ChipBank() {
  for (OpzChip& chip : chips) {
    // Each chip keeps a bare pointer to this bank, so the bank must stay at its address; the
    // deleted copy operations see to that.
    chip.SetDeferredRender([](void* bank) { RenderDeferred(*static_cast<ChipBank*>(bank)); }, this);
  }
}

void DeferFrom(ChipBank& bank, float* left, float* right) {
  // With 64 samples owed, just left + 64 and right + 64 of the remembered start continue the run;
  // any other position renders the owed samples first. With nothing owed the old pointers don't
  // matter.
  if (bank.deferred > 0 && (left != bank.deferred_left + bank.deferred || right != bank.deferred_right + bank.deferred)) {
    RenderDeferred(bank);
  }
}

void DeferSamples(ChipBank& bank, float* left, float* right, int n) {
  if (n <= 0) return;
  // The first piece fixes the start. Later pieces merely lengthen the run and their pointers are
  // not looked at, which is why DeferFrom checks them beforehand.
  if (bank.deferred == 0) {
    bank.deferred_left = left;
    bank.deferred_right = right;
  }
  bank.deferred += n;
  for (int c = 0; c < bank.active; ++c) bank.chips[c].Defer(n);
}

void RenderDeferred(ChipBank& bank) {
  const int n = bank.deferred;
  if (n == 0) return;
  // Taken first: a chip's render must not come back here.
  bank.deferred = 0;
  // RenderMixed is Render for a chip whose channel mix is off.
  bank.chips[0].RenderMixed(bank.deferred_left, bank.deferred_right, n);
  // Comes after chip 0 because the other chips are added to what the buffers already hold.
  MixSecondaryChips(bank, bank.deferred_left, bank.deferred_right, n, true);
}

void WriteRegisterAllChips(ChipBank& bank, int reg, int value) {
  for (int c = 0; c < bank.active; ++c) bank.chips[c].WriteRegister(reg, value);
}

void WriteOperatorRegisterMasked(ChipBank& bank, uint32_t voice_mask, int op, int base,
                                 int value) {
  voice_mask &= bank.ActiveVoiceMask();
  for (int c = 0; c < bank.active; ++c) {
    const uint8_t channels = ChipByte(voice_mask, c);
    // One call covers all chosen channels of the chip; a chip with none is left alone.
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

void WriteOperatorGroup(const VoiceParams& voice, ChipBank& bank, uint32_t voice_mask, int op,
                        int base) {
  uint8_t value = 0;
  switch (base) {
    case 0x40: value = OperatorReg40Byte(voice, op); break;
    case 0x80: value = OperatorReg80Byte(voice, op); break;
    case 0xA0: value = OperatorRegA0Byte(voice, op); break;
    case 0xC0: value = OperatorRegC0Byte(voice, op); break;
    // Takes every base not listed above, and the byte is still written at the base given, so
    // callers must pass one of the five group bases.
    default: value = OperatorRegE0Byte(voice, op); break;
  }
  WriteOperatorRegisterMasked(bank, voice_mask, op, base, value);
}

namespace {

// Registers from 0x100 are written per voice, straight into each chip.
template <typename Write>
void ForEachVoice(ChipBank& bank, uint32_t voice_mask, Write write) {
  voice_mask &= bank.ActiveVoiceMask();
  for (int v = 0; v < kMaxVoices; ++v) {
    // Voice 13, for example, is channel 5 of chip 1.
    if ((voice_mask >> v & 1u) != 0) write(bank.chips[v / kVoicesPerChip], v % kVoicesPerChip);
  }
}

}  // namespace

OperatorChange WriteOperatorRowRegisters(const VoiceParams& voice, ChipBank& bank,
                                         uint32_t voice_mask, int op, int row) {
  const auto at = [&](int r) { return voice[OperatorParamIndex(op, r)]; };
  switch (row) {
    case kOpEnable:
      // Nothing is written here: the caller has to act on the returned value, as it does for
      // kLevels below.
      return OperatorChange::kKeyOn;
    case kOpWaveform:
    case kOpFrequencyFine:
      ForEachVoice(bank, voice_mask, [&](OpzChip& chip, int ch) {
        // Waveform and fine frequency go out in one write, so a change of either sends both.
        chip.WriteWaveFine(ch, op, at(kOpWaveform), at(kOpFrequencyFine));
      });
      break;
    case kOpFixedFrequency:
      WriteOperatorGroup(voice, bank, voice_mask, op, 0x40);
      WriteOperatorGroup(voice, bank, voice_mask, op, 0x80);
      break;
    case kOpFixedFrequencyRange:
    case kOpDetune:
      WriteOperatorGroup(voice, bank, voice_mask, op, 0x40);
      break;
    case kOpFrequency:
      // The coarse value sets MUL in 0x40 and DT2 in 0xC0.
      WriteOperatorGroup(voice, bank, voice_mask, op, 0x40);
      WriteOperatorGroup(voice, bank, voice_mask, op, 0xC0);
      break;
    case kOpOutputLevel:
    case kOpKeyVelocitySensitivity:
    case kOpLevelScaling:
    case kOpEgBiasSensitivity:
      return OperatorChange::kLevels;
    case kOpAttackRate:
    case kOpRateScaling:
      WriteOperatorGroup(voice, bank, voice_mask, op, 0x80);
      break;
    case kOpDecay1Rate:
    case kOpAmplitudeModEnable:
      WriteOperatorGroup(voice, bank, voice_mask, op, 0xA0);
      break;
    case kOpDecay1Level:
    case kOpReleaseRate:
      WriteOperatorGroup(voice, bank, voice_mask, op, 0xE0);
      break;
    case kOpDecay2Rate:
      WriteOperatorGroup(voice, bank, voice_mask, op, 0xC0);
      break;
    case kOpEgShift:
      ForEachVoice(bank, voice_mask, [&](OpzChip& chip, int ch) {
        // The reverb rate belongs to the whole voice but travels with each operator's EG shift, so
        // it is sent along unchanged.
        chip.WriteEgShiftReverb(ch, op, at(kOpEgShift), voice[kReverbRate]);
      });
      break;
    default:
      break;
  }
  return OperatorChange::kRegistersOnly;
}

void WriteReverbRate(const VoiceParams& voice, ChipBank& bank, uint32_t voice_mask) {
  ForEachVoice(bank, voice_mask, [&](OpzChip& chip, int ch) {
    // Operators count from 1 here, as OperatorParamIndex and the register writes expect.
    for (int op = 1; op <= kOperatorCount; ++op) {
      chip.WriteEgShiftReverb(ch, op, voice[OperatorParamIndex(op, kOpEgShift)], voice[kReverbRate]);
    }
  });
}

void WriteVoiceRegisters(const VoiceParams& voice, ChipBank& bank, uint32_t voice_mask) {
  voice_mask &= bank.ActiveVoiceMask();
  for (int op = 1; op <= kOperatorCount; ++op) {
    for (const int base : {0x40, 0x80, 0xA0, 0xC0, 0xE0}) {
      WriteOperatorGroup(voice, bank, voice_mask, op, base);
    }
    const int waveform = voice[OperatorParamIndex(op, kOpWaveform)];
    const int fine = voice[OperatorParamIndex(op, kOpFrequencyFine)];
    const int eg_shift = voice[OperatorParamIndex(op, kOpEgShift)];
    ForEachVoice(bank, voice_mask, [&](OpzChip& chip, int ch) {
      chip.WriteWaveFine(ch, op, waveform, fine);
      chip.WriteEgShiftReverb(ch, op, eg_shift, voice[kReverbRate]);
    });
  }
  WriteChannelRegisterMasked(bank, voice_mask, 0x20, ChannelReg20Byte(voice));
  WriteChannelRegisterMasked(bank, voice_mask, 0x38, ChannelReg38Byte(voice));
}

void WriteLfoDepth(ChipBank& bank, int chip_lfo, const LfoDepthBytes& depth) {
  // Both depths go through the same register, AM first; bit 7 marks the PM depth. Any chip_lfo
  // other than 1 selects 0x19.
  const int reg = chip_lfo == 1 ? 0x17 : 0x19;
  for (int c = 0; c < bank.active; ++c) {
    bank.chips[c].WriteRegister(reg, depth.amd);
    bank.chips[c].WriteRegister(reg, depth.pmd | 0x80);
  }
}

void ScheduleLfoAt(ChipBank& bank, int sample) {
  for (int c = 0; c < bank.active; ++c) bank.chips[c].ScheduleLfoAt(sample);
}

// lfo is 1 or 2 here, whereas WriteLfoDepth counts its chip_lfo from 0.
void SetLfoPositions(ChipBank& bank, int lfo, const OpzChip::LfoPosition* positions, int count) {
  for (int c = 0; c < bank.active; ++c) bank.chips[c].SetLfoPositions(lfo, positions, count);
}

int LfoScheduleRoom(const ChipBank& bank) {
  int room = ChipBank::kScratchSamples;
  // Positions go to every active chip, so the fullest chip sets the limit, which is at most 256.
  for (int c = 0; c < bank.active; ++c) room = std::min(room, bank.chips[c].LfoScheduleRoom());
  return room;
}

void MixSecondaryChips(ChipBank& bank, float* left, float* right, int n, bool mixed) {
  for (int c = 1; c < bank.active; ++c) {
    OpzChip& chip = bank.chips[c];
    for (int done = 0; done < n;) {
      // The scratch buffers hold 256 samples, so 600 samples go as 256, 256 and 88. The chip is
      // rendered even if it turns out silent, and its silence is asked for afterwards, piece by
      // piece.
      const int piece = std::min(n - done, ChipBank::kScratchSamples);
      if (mixed) {
        chip.RenderMixed(bank.scratch_left, bank.scratch_right, piece);
      } else {
        chip.Render(bank.scratch_left, bank.scratch_right, piece);
      }
      // A silent chip adds nothing (the mix holds no -0, which adding +0
      // would turn into +0).
      if (!chip.silent()) {
        for (int i = 0; i < piece; ++i) {
          left[done + i] += bank.scratch_left[i];
          right[done + i] += bank.scratch_right[i];
        }
      }
      done += piece;
    }
  }
}

}  // namespace vzor
