/*
 * Builds one fixed-width name field per part: a text is chosen by the kind of source, fitted for
 * the unit, then padded with blanks.
 */
#include "presets/part_voice_names.h"

#include <cstring>
#include <string>

#include "common/names.h"
#include "presets/preset_library.h"

namespace vzor {

void PartVoiceNames(const PerformanceState& state, char (&out)[kPartCount][kPerformanceNameLength]) {
  for (int p = 0; p < kPartCount; ++p) {
    const PartSource& src = state.sources[p];
    const std::string path(src.path, strnlen(src.path, sizeof src.path));
    std::string name;
    if (path == "builtin:init") {
      name = "Init";
    } else if (!path.empty()) {
      name = DisplayNameFromPath(path);
    } else {
      name.assign(src.hardwareName, strnlen(src.hardwareName, sizeof src.hardwareName));
    }
    // Fitted like every name sent to the unit: the rightmost blanks go first.
    if (!name.empty()) name = FitUnitName(name);
    // Tested after fitting, so a name that fitting left empty also gets the fallback: "INST 1" for
    // p = 0.
    if (name.empty()) name = "INST " + std::to_string(p + 1);
    name.resize(kPerformanceNameLength, ' ');
    std::memcpy(out[p], name.data(), kPerformanceNameLength);
  }
}

}  // namespace vzor
