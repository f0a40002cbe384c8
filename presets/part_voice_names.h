#pragma once
// The names of a Performance's eight part voices as the unit shows them,
// for sending the Performance to a linked TX81Z. Any thread.

#include "performance/performance_state.h"

namespace vzor {

// Ten characters each, blank padded, no terminator: "Init" for the built-in
// voice, the file's name for a library voice, else the unit's own name,
// else "INST " and the part number.
void PartVoiceNames(const PerformanceState& state, char (&out)[kPartCount][kPerformanceNameLength]);

}  // namespace vzor
