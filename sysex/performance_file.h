#pragma once
// The Performance document: the JSON form of a Performance in files (.klp),
// in the built-in and factory Performances and in the plug-in state.
//
// Its core, "data", is 1281 bytes in the unit's own encodings (a PCED of the
// hardware projection, the effect bulk data, the part voices and the tuning
// tables), so a Performance keeps its hardware view; "layer" carries what the
// unit cannot hold (more than eight notes, pans, voice sources, the
// multi-timbral switch, own LFOs), "programTable" the program-change table.
//
// Documents come from outside: the reader checks every type, length and
// range and accepts only JSON integers where it wants integers (1.0 and "1"
// are refused). Stateless: any thread.

#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "performance/performance_state.h"

namespace vzor {

inline constexpr int kPerformanceFileFormat = 1;
inline constexpr size_t kMaxSourcePathBytes = 223;
inline constexpr size_t kMaxSourceHardwareNameBytes = 10;

// False for a state that fails PerformanceState::IsValid or whose projected
// PCED cannot be encoded; the output is then left as it was.
bool WritePerformanceJson(const PerformanceState& state, nlohmann::json& out);

// False for any document the rules refuse; the output is written only on
// success. Unknown members ("effects", "patch", "meta", ...) are ignored.
bool ReadPerformanceJson(const nlohmann::json& document, PerformanceState& out);

// The state that a PCED, an effect block (SysEx order) and the 832 part
// voice bytes describe; pans follow the output assigns, everything else
// keeps its default. False (output untouched) when a block is refused.
bool PerformanceFromBytes(const uint8_t* pced, size_t pcedSize, const uint8_t* effect, size_t effectSize,
                          const uint8_t (&voices)[kPartVoiceBytes], PerformanceState& out);

}  // namespace vzor
