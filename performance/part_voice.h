#pragma once
// Small rules about a part's voice that the Performance edits, the SysEx
// codecs and the preset code share.

#include <string_view>

#include "performance/performance_state.h"

namespace vzor {

// Voice parameters 0..103 a Performance edit may change: all but poly/mono
// (94), portamento foot switch (97), sustain (98) and chorus (102), which
// the part does not play.
bool IsPartVoiceParamEditable(int index);

// Copies a source path into its 224-byte field: false (field untouched) for
// more than 223 bytes, else the field is cleared and ends with a zero.
bool CopyPartPath(char (&destination)[224], std::string_view path);

}  // namespace vzor
