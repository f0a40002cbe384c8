/*
 * Turns a Performance into the bytes a TX81Z takes: a bank image with the part voices written in,
 * and one record encoded both as PCED and as PMEM. Options and state are checked first, then one
 * pass over the parts plans a slot, LFO, pan and channel for each. A last pass copies the planned
 * LFO and channel into the record before it is encoded. The parts go in order because a later part
 * can reuse the slot of an earlier one.
 */
#include "sysex/hardware_encoding.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "sysex/unit_names.h"

namespace vzor {
namespace {

// Sorts a pan into output class 1, 2 or 3: -50 and below is 1, 50 and above is 2, so -49 to 49 is
// 3.
int PanClass(int pan) { return pan <= -50 ? 1 : pan >= 50 ? 2 : 3; }

// Used when the caller has no bank: slots the plan does not touch still hold a whole record.
void FillDefaultBank(uint8_t (&image)[kVmemBankBytes]) {
  VoiceParams init;
  InitVoiceParams(init);
  for (size_t slot = 0; slot < 32; ++slot) EncodeVmemRecord(init, "INIT VOICE", image + kVmemRecordBytes * slot);
}

}  // namespace

bool EncodePerformanceForHardware(const PerformanceState& state, const std::array<std::string, kPartCount>& unitNames,
                                  const HardwareEncodingOptions& options, const uint8_t* iBank,
                                  HardwareEncoding& out, std::string& error) {
  // A negative start slot would plan voices before the bank image.
  if (options.startSlot < 0 || options.startSlot > 31) {
    error = "Invalid I bank start slot";
    return false;
  }
  if (options.storeToPmem && (options.pmemSlot < 0 || options.pmemSlot > 23)) {
    error = "Invalid performance memory slot";
    return false;
  }
  if (!PerformanceState::IsValid(state)) {
    error = "The Performance is not in a valid state";
    return false;
  }
  // About 5 KB: built aside so that a failure leaves the output untouched.
  auto result = std::make_unique<HardwareEncoding>();
  HardwareEncoding& e = *result;
  e.startSlot = options.startSlot;
  e.storeToPmem = options.storeToPmem;
  e.pmemSlot = options.pmemSlot;
  e.bankKnown = iBank != nullptr;
  if (iBank) std::memcpy(e.vmemImage, iBank, kVmemBankBytes);
  else FillDefaultBank(e.vmemImage);
  e.pced = ProjectPerformanceForHardware(state.pced);

  uint8_t voiceBytes[kPartVoiceBytes];
  PartVoicesToBytes(state, voiceBytes);
  int nextSlot = options.startSlot;
  int partsWithVoices = 0;
  for (int p = 0; p < kPartCount; ++p) {
    const PerformancePart& part = state.pced.parts[p];
    HardwarePartPlan& plan = e.parts[p];
    const std::string name = unitNames[static_cast<size_t>(p)];
    for (size_t i = 0; i < plan.unitName.size(); ++i) plan.unitName[i] = i < name.size() ? name[i] : ' ';
    plan.ownLfo = state.lfoOwn[p];
    plan.lfoSelect = part.lfoSelect;
    plan.output = part.output;
    plan.pan = std::clamp<int>(state.pan[p], -100, 100);
    // Where pan and output disagree, the output wins: output 1 with pan 20 is class 3, so the pan
    // becomes OutputToPan(1). Output 0 keeps its pan.
    if (plan.output != 0 && plan.output != PanClass(plan.pan)) plan.pan = OutputToPan(plan.output);
    plan.receiveChannel = part.receiveChannel;
    plan.maxNotes = part.maxNotes;
    plan.maxNotesOnUnit = e.pced.parts[p].maxNotes;
    plan.maxNotesChanged = plan.maxNotes != plan.maxNotesOnUnit;
    // A part without notes keeps slot -1 and does not count when the LFOs are handed out.
    if (part.maxNotes == 0) continue;

    plan.usesVoice = true;
    const uint8_t* mine = voiceBytes + kVoiceParamCount * p;
    // Only the voice bytes are compared, not the names, so a shared slot carries the first part's
    // name. From start slot 30, voices A, B, A get slots 30, 31, 30.
    for (int q = 0; q < p && plan.slot < 0; ++q) {
      if (e.parts[q].usesVoice && std::memcmp(voiceBytes + kVoiceParamCount * q, mine, kVoiceParamCount) == 0) {
        plan.slot = e.parts[q].slot;
        plan.sharesSlot = true;
      }
    }
    if (plan.slot < 0) {
      if (nextSlot > 31) {
        error = "Not enough I bank slots from " + MemorySlotLabel(options.startSlot) + " for the distinct part voices";
        return false;
      }
      plan.slot = nextSlot++;
      EncodeVmemRecord(state.partVoices[static_cast<size_t>(p)], std::string_view(plan.unitName.data(), plan.unitName.size()),
                       e.vmemImage + kVmemRecordBytes * static_cast<size_t>(plan.slot));
    }
    e.pced.parts[p].voiceNumber = static_cast<uint8_t>(plan.slot);
    if (plan.ownLfo) {
      // The unit has two LFOs: the first two parts with voices get one each.
      plan.lfoSelect = static_cast<uint8_t>(std::min(partsWithVoices + 1, 3));
      // The count is of earlier parts with voices, own LFO or not. The third one gets min(2 + 1,
      // 3) = 3, which is no LFO of its own.
      plan.lfoApproximated = partsWithVoices >= 2;
    }
    plan.panApproximated = plan.output != 0 && plan.pan != OutputToPan(plan.output);
    // Without the multi-timbral switch each part with voices listens on 16 (omni); the flag marks
    // those whose channel this changed.
    if (!state.multiTimbral) {
      plan.receiveChannelForcedOmni = plan.receiveChannel != 16;
      plan.receiveChannel = 16;
    }
    ++partsWithVoices;
  }
  e.slotsUsed = nextSlot - options.startSlot;
  if (e.slotsUsed == 0) {
    error = "No part has voices assigned (Max Notes are all 0)";
    return false;
  }
  // What the reply reports is what the unit receives.
  for (int p = 0; p < kPartCount; ++p) {
    if (!e.parts[p].usesVoice) continue;
    e.pced.parts[p].lfoSelect = e.parts[p].lfoSelect;
    e.pced.parts[p].receiveChannel = static_cast<uint8_t>(e.parts[p].receiveChannel);
  }
  if (!EncodePced(e.pced, e.pcedBytes) || !EncodePmemRecord(e.pced, e.pmemBytes)) {
    error = "The Performance could not be encoded for the hardware";
    return false;
  }
  out = e;
  return true;
}

}  // namespace vzor
