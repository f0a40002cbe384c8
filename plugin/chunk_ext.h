#pragma once
// The JSON extension at the end of the plug-in's saved state: everything the
// block of parameter values does not carry (Analog Out, Polyphony and their
// controllers, the preset-step and mixer controllers, the emulated unit's
// setup, program-change table and banks, the Performance and the parked
// effect set).
//
// Threads: Build and Apply run on the host's thread that saves or restores
// the project (the VST3 wrapper holds the UI lock around them). They take
// the plug-in's state mutex themselves; the controller slots and parameters
// are atomics the audio thread may read meanwhile. The other functions are
// stateless.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "performance/performance_state.h"

class Kelvorin;

namespace vzor {

class ChunkExt {
public:
  static constexpr int kVersion = 2;

  // The compact text, keys in byte order.
  static std::string Build(Kelvorin& plug);
  // Applies a text, or defaults for every key when there is none (a chunk
  // of an earlier layout). A text that is not a JSON object counts as one
  // with no keys. Never throws but for memory exhaustion.
  static void Apply(Kelvorin& plug, std::optional<std::string_view> text);
  // The same with the text already parsed (null when there was none).
  static void ApplyParsed(Kelvorin& plug, const nlohmann::json* ext);

  // Writes the Performance under "performance" (active) or
  // "dormantPerformance" and removes the other key; nothing when it cannot
  // be written.
  static void WritePerformance(const PerformanceState& state, bool active, nlohmann::json& object);
  // 0 neither key; 2 "performance" read; 3 "dormantPerformance" read; 1 the
  // value present failed to read (no fall-back to the other key).
  static int ReadPerformance(const nlohmann::json& object, PerformanceState& out);

  // {"format": 1, "data": [raw bytes]}, or null when nothing was received.
  static nlohmann::json PmemBankJson(const PerformanceBank& bank);
  static nlohmann::json VmemBankJson(const InternalVoiceBank& bank);
  // Null resets the bank to its constructed state; a valid object decodes
  // into it (and marks it received); anything else leaves it. True when the
  // bank was set.
  static bool ReadPmemBank(PerformanceBank& bank, const nlohmann::json& value);
  static bool ReadVmemBank(InternalVoiceBank& bank, const nlohmann::json& value);
};

}  // namespace vzor
