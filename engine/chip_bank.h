#pragma once
// The four chips of an engine with the count in use, and the writes that fan
// a register out over them: one register on every active chip, operator and
// channel registers restricted to a 32-bit voice mask, the registers that a
// changed operator value rewrites, the register image of a whole voice, the
// LFO depths, and the mixing of the chips after the first. Both engines use
// them, on the audio thread that owns the chips.

#include <array>
#include <cstdint>

#include "chip/opz_chip.h"
#include "engine/voice_formulas.h"
#include "engine/voice_params.h"
#include "engine/voice_slot.h"

namespace vzor {

struct ChipBank {
  static constexpr int kScratchSamples = 256;

  // A chip that must render its deferred samples at once renders the whole
  // bank's (see DeferSamples).
  ChipBank();
  ChipBank(const ChipBank&) = delete;
  ChipBank& operator=(const ChipBank&) = delete;

  std::array<OpzChip, kMaxChips> chips;
  int active = 1;  // 1..4; voices = 8 x active
  // Where the chips after the first render before they are added.
  float scratch_left[kScratchSamples] = {};
  float scratch_right[kScratchSamples] = {};
  // Deferred samples: the chips owe `deferred` samples from deferred_left
  // and deferred_right on.
  float* deferred_left = nullptr;
  float* deferred_right = nullptr;
  int deferred = 0;

  // Bits of the voices on active chips.
  uint32_t ActiveVoiceMask() const {
    return active >= kMaxChips ? 0xFFFFFFFFu : (1u << (8 * active)) - 1u;
  }
};

void WriteRegisterAllChips(ChipBank& bank, int reg, int value);
void WriteOperatorRegisterMasked(ChipBank& bank, uint32_t voice_mask, int op, int base,
                                 int value);
void WriteChannelRegisterMasked(ChipBank& bank, uint32_t voice_mask, int base, int value);

// One operator register group (base 0x40, 0x80, 0xA0, 0xC0 or 0xE0) of the
// voice on the voices of the mask.
void WriteOperatorGroup(const VoiceParams& voice, ChipBank& bank, uint32_t voice_mask, int op,
                        int base);

// What a changed operator value asks of the engine beyond its registers.
enum class OperatorChange {
  kRegistersOnly,
  kLevels,  // the total levels of the voices
  kKeyOn,   // the held voices keyed again with the new operator mask
};

// The registers that hold row `row` (0..18) of operator `op`, rewritten from
// the voice on the voices of the mask: the one mapping from voice values to
// registers that both engines use for an edit.
OperatorChange WriteOperatorRowRegisters(const VoiceParams& voice, ChipBank& bank,
                                         uint32_t voice_mask, int op, int row);

// EG shift and the voice's reverb rate of all four operators (registers
// 0x120+), per voice of the mask.
void WriteReverbRate(const VoiceParams& voice, ChipBank& bank, uint32_t voice_mask);

// Every operator and channel register of the voice on the voices of the mask.
void WriteVoiceRegisters(const VoiceParams& voice, ChipBank& bank, uint32_t voice_mask);

// The depth registers of chip LFO 0 (register 0x19) or 1 (0x17) on every
// active chip: the AM depth, then the PM depth with bit 7 set.
void WriteLfoDepth(ChipBank& bank, int chip_lfo, const LfoDepthBytes& depth);

// Where the LFO positions written next land in every active chip: at
// sample `sample` of the next render, 0 for at once (see OpzChip).
void ScheduleLfoAt(ChipBank& bank, int sample);
// SetLfoPositions of chip LFO `lfo` (1 or 2) on every active chip.
void SetLfoPositions(ChipBank& bank, int lfo, const OpzChip::LfoPosition* positions, int count);
// Positions each active chip can still take before its next render.
int LfoScheduleRoom(const ChipBank& bank);

// Deferred rendering, for an engine whose events land between short
// renders: the chips take the events' writes at their samples inside one
// longer render instead of being cut at each. DeferFrom renders what is owed
// unless left and right continue it; it comes before the LFO positions of
// the samples that DeferSamples then owes: n samples of the first chip plus
// the others at left and right. The writes, key entries and LFO positions
// that follow land after them. RenderDeferred writes everything owed.
void DeferFrom(ChipBank& bank, float* left, float* right);
void DeferSamples(ChipBank& bank, float* left, float* right, int n);
void RenderDeferred(ChipBank& bank);

// Adds chips 1 .. active - 1 to left and right, rendering through the
// scratch buffers in pieces of at most 256 samples. mixed: per-channel gains.
void MixSecondaryChips(ChipBank& bank, float* left, float* right, int n, bool mixed);

}  // namespace vzor
