// The editor's MIDI learn requests (message 218). UI thread.

#include <cstdint>
#include <limits>
#include <string>

#include "common/file_io.h"
#include "editor/midi_map.h"

namespace vzor {

namespace {

// A JSON integer within 32 bits (checked on the full value), else -1.
int32_t ReadInt(const nlohmann::json& request, const char* key) {
  const auto it = request.find(key);
  if (it == request.end() || !it->is_number_integer()) return -1;
  // The parser keeps non-negative integers as unsigned 64-bit values, so they are compared before
  // narrowing: 4294967301 would otherwise shrink to 5, and here gives -1.
  if (it->is_number_unsigned()) {
    const auto v = it->get<uint64_t>();
    return v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(v) : -1;
  }
  const auto v = it->get<int64_t>();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(v);
}

// Unsigned comparisons, so that a negative number matches no range.
bool InRange(int32_t value, uint32_t first, uint32_t last) {
  const auto v = static_cast<uint32_t>(value);
  return v >= first && v <= last;
}

}  // namespace

// The text is parsed and checked before any state changes, then op picks one branch. Branches that
// run to the end send the learn state; save, load, setDefault and an unknown op return before
// that.
void MidiMap::OnLearnRequest(const std::string& payload) {
  nlohmann::json request;
  if (payload.empty() || !ParseJsonText(payload, request) || !request.is_object()) return;
  // A member of another type than the one read here voids the whole request.
  const auto op = request.find("op");
  if (op != request.end() && !op->is_string()) return;
  const auto active = request.find("active");
  if (active != request.end() && !active->is_boolean()) return;
  const std::string name = op != request.end() ? op->get<std::string>() : std::string();

  const auto isStep = [](int32_t t) { return InRange(t, kPresetPrev, kPresetNext); };
  const auto isMixer = [](int32_t t) { return InRange(t, kMixerFirst, kMixerFirst + kMixerSlots - 1); };
  const auto isParam = [](int32_t t) { return InRange(t, 0, kParamTargets - 1); };

  if (name == "setActive") {
    const bool on = active != request.end() && active->get<bool>();
    learnActive_.store(on ? 1 : 0, std::memory_order_relaxed);
    // Leaving learn mode also drops the selected target; a missing active counts as off.
    if (!on) selected_.store(-1, std::memory_order_relaxed);
  } else if (name == "selectTarget") {
    const int32_t t = ReadInt(request, "paramIdx");
    selected_.store(IsTarget(t) ? t : -1, std::memory_order_relaxed);
  } else if (name == "assign") {
    const int32_t t = ReadInt(request, "paramIdx");
    const int32_t cc = ReadInt(request, "cc");
    // Controllers 120 to 127 are MIDI channel mode messages, so they cannot be assigned. A refused
    // cc leaves the map as it was, yet the selection is still cleared and the state sent.
    if (InRange(cc, 0, 119)) {
      // Step and mixer targets are passed on as zero-based offsets: kMixerFirst + 2 becomes 2.
      // Parameters start at 0 and go as they are.
      if (isStep(t)) SetActionCc(t - kPresetPrev, cc);
      else if (isMixer(t)) SetPerformanceCc(t - kMixerFirst, cc);
      else if (isParam(t)) SetParamCc(t, cc);
    }
    selected_.store(-1, std::memory_order_relaxed);
  } else if (name == "clearTarget") {
    const int32_t t = ReadInt(request, "paramIdx");
    // A controller of -1 takes the assignment away; assign cannot pass it, as its range check
    // starts at 0.
    if (isStep(t)) SetActionCc(t - kPresetPrev, -1);
    else if (isMixer(t)) SetPerformanceCc(t - kMixerFirst, -1);
    else if (isParam(t)) SetParamCc(t, -1);
  } else if (name == "clearAll") {
    Reset();
  } else if (name == "save") {
    SaveWithDialog();
    return;
  } else if (name == "load") {
    LoadFromDialog();
    return;
  } else if (name == "setDefault") {
    SaveDefault();
    return;
  } else {
    return;
  }
  SendLearnState();
}

}  // namespace vzor
