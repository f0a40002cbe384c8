#pragma once
// The UI side's Performance model inside the plug-in object: the Performance
// in force and the one set aside, the unit's banks as received and the
// plug-in's program-change table. Owned by the UI side and guarded by the
// plug-in's stateMutex (the host's state save takes the same mutex); the
// audio thread never reads it.

#include <atomic>
#include <cstdint>
#include <string>

#include "performance/performance_handover.h"
#include "performance/performance_state.h"
#include "performance/program_change_table.h"
#include "sysex/program_receive_setup.h"

namespace vzor {

struct PerformanceCommand;

struct PerformanceModel {
  PerformanceState activePerformance;
  bool performanceActive = false;  // false: Single mode
  PerformanceState dormantPerformance;
  bool performanceDormant = false;
  std::string performancePath;  // library path, empty when none
  bool performanceDirty = false;
  uint64_t performanceGeneration = 0;
  PerformanceBank pmemBank;
  InternalVoiceBank internalVmemBank;
  ProgramChangeTable programChangeTable;
  // The emulated unit's system setup that received SysEx obeys.
  ProgramReceiveSetup programReceive;
  // The unit's voice number (0..159) that the Single voice stands for, -1
  // when none; a VMEM bulk reloads the Single voice from it.
  int32_t selectedSingleVoiceNumber = -1;
  // Hand-over bookkeeping: every publication takes the next generation; the
  // log holds the edits of that generation not yet confirmed by the audio
  // thread.
  std::atomic<uint64_t> generationCounter{0};
  uint64_t lastPublishedGeneration = 0;
  PerformanceCommandLog commandLog;
};

// A program-table edit (kind 26, entry 0..127, value 0..183) also sets that
// entry of the plug-in's own table, with its set flag; anything else does
// nothing. The caller holds stateMutex.
void ApplyProgramTableCommand(PerformanceModel& model, const PerformanceCommand& command);

}  // namespace vzor
