/*
 * Builds the text key of a mixer target; target 5, for example, gives "part2.volume".
 */
#include "performance/mixer_target_name.h"

namespace vzor {

std::string PerformanceMixerTargetName(int target) {
  if (target < 0 || target >= kMixerTargetCount) return {};
  static constexpr const char* kFunctions[4] = {"pan", "volume", "mute", "solo"};
  return "part" + std::to_string(target / 4 + 1) + "." + kFunctions[target % 4];
}

}  // namespace vzor
