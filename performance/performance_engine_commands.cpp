// Edit commands applied to the running Performance engine.
#include "performance/performance_engine.h"

namespace vzor {

int PerformanceEngine::ApplyCommand(const PerformanceCommand& command, PublishedPerformance& copy) {
  if (command.generation == 0) return 3;
  if (command.generation < copy.generation) return 1;
  if (command.generation > copy.generation) return 2;
  if (!copy.enabled || !PerformanceCommand::IsValid(command)) return 3;
  PerformanceCommand::ApplyTo(command, copy.state);
  return 0;
}

}  // namespace vzor
