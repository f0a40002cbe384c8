/*
 * Decides which voice parameters a part edit may touch and fills fixed-size path fields.
 */
#include "performance/part_voice.h"

#include <cstring>

#include "engine/voice_params.h"

namespace vzor {

bool IsPartVoiceParamEditable(int index) {
  if (index < 0 || index >= kVoiceParamCount) return false;
  return index != kPolyMono && index != kPortamentoFootSwitch && index != kSustain && index != kChorus;
}

bool CopyPartPath(char (&destination)[224], std::string_view path) {
  if (path.size() > sizeof destination - 1) return false;
  // The path must not point into the destination, which is wiped before the copy.
  std::memset(destination, 0, sizeof destination);
  std::memcpy(destination, path.data(), path.size());
  return true;
}

}  // namespace vzor
