#pragma once
// Message 219 (MidiLearnState): learn mode, the selected target and every
// learned controller, keyed by target number.

#include <array>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace vzor {

struct MidiLearnSnapshot {
  bool active = false;
  int32_t selectedTarget = -1;  // -1: none
  std::array<int32_t, 160> paramCc{};       // targets 0..159
  std::array<int32_t, 2> presetStepCc{};    // targets 10000, 10001
  std::array<int32_t, 32> mixerCc{};        // targets 20000..20031
};

// {"active", "assignments": {"<target>": controller, ...}, "selectedParamIdx":
// target or null}; only controllers 0..127 are listed.
nlohmann::json MidiLearnStateJson(const MidiLearnSnapshot& state);

}  // namespace vzor
