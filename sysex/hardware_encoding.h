#pragma once
// A Performance encoded for a real TX81Z: the note budget projected onto its
// eight voices, the distinct part voices planned into I-bank slots, and the
// PCED and PMEM record to send. Stateless; runs on the UI thread.

#include <array>
#include <cstdint>
#include <string>

#include "performance/performance_state.h"
#include "sysex/tx81z_records.h"

namespace vzor {

struct HardwarePartPlan {
  bool usesVoice = false;
  int32_t slot = -1;  // I-bank slot, -1 none
  bool sharesSlot = false;
  std::array<char, kVoiceNameLength> unitName{};
  bool ownLfo = false;
  uint8_t lfoSelect = 3;  // on the unit
  bool lfoApproximated = false;
  int32_t pan = 0;
  int32_t output = 0;
  bool panApproximated = false;
  int32_t receiveChannel = 16;  // on the unit
  bool receiveChannelForcedOmni = false;
  int32_t maxNotes = 0;
  int32_t maxNotesOnUnit = 0;
  bool maxNotesChanged = false;
};

struct HardwareEncodingOptions {
  int32_t startSlot = 0;
  bool storeToPmem = true;
  int32_t pmemSlot = 0;
};

struct HardwareEncoding {
  int32_t startSlot = 0;
  bool storeToPmem = true;
  int32_t pmemSlot = 0;
  HardwarePartPlan parts[kPartCount];
  int32_t slotsUsed = 0;
  bool bankKnown = false;
  PcedRecord pced;
  uint8_t vmemImage[kVmemBankBytes] = {};
  uint8_t pcedBytes[kPcedBytes] = {};
  uint8_t pmemBytes[kPmemRecordBytes] = {};
};

// unitNames: the ten-character name of each part's voice on the unit.
// iBank: the unit's I bank (4096 bytes) or null. On failure the error holds
// the message to show and the output is untouched.
bool EncodePerformanceForHardware(const PerformanceState& state, const std::array<std::string, kPartCount>& unitNames,
                                  const HardwareEncodingOptions& options, const uint8_t* iBank,
                                  HardwareEncoding& out, std::string& error);

}  // namespace vzor
