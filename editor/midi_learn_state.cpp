/*
 * Flattens a snapshot's three controller arrays into one JSON object keyed by target number, next
 * to the learn flag and the selected target.
 */
#include "editor/midi_learn_state.h"

#include <string>

namespace vzor {

nlohmann::json MidiLearnStateJson(const MidiLearnSnapshot& state) {
  nlohmann::json assignments = nlohmann::json::object();
  const auto add = [&assignments](int target, int32_t cc) {
    if (cc >= 0 && cc <= 127) assignments[std::to_string(target)] = cc;
  };
  for (size_t i = 0; i < state.paramCc.size(); ++i) add(static_cast<int>(i), state.paramCc[i]);
  for (size_t i = 0; i < state.presetStepCc.size(); ++i) add(10000 + static_cast<int>(i), state.presetStepCc[i]);
  // Adding the base turns an array index into a target number: index 5 with controller 7 becomes
  // "20005": 7.
  for (size_t i = 0; i < state.mixerCc.size(); ++i) add(20000 + static_cast<int>(i), state.mixerCc[i]);
  nlohmann::json out = nlohmann::json::object();
  out["active"] = state.active;
  out["assignments"] = std::move(assignments);
  out["selectedParamIdx"] = state.selectedTarget >= 0 ? nlohmann::json(state.selectedTarget) : nlohmann::json();
  return out;
}

}  // namespace vzor
