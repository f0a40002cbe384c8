/*
 * Stores an accepted edit as a pair, value and set flag; the range checks come first because param
 * indexes both arrays and value is narrowed to eight bits.
 */
#include "plugin/performance_model.h"

#include "performance/performance_command.h"

namespace vzor {

void ApplyProgramTableCommand(PerformanceModel& model, const PerformanceCommand& command) {
  if (command.kind != kCmdProgramTable) return;
  if (command.param < 0 || command.param > 127 || command.value < 0 || command.value > kMaxProgramTarget) return;
  model.programChangeTable.entries[command.param] = static_cast<uint8_t>(command.value);
  model.programChangeTable.set[command.param] = 1;
}

}  // namespace vzor
