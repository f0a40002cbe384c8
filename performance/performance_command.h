#pragma once
// One edit of a Performance, stamped with the generation it was made for.
// Placeholder of the Performance edit issue: the record has its final
// fields; the kinds and their meaning come with that issue.

#include <cstdint>

#include "engine/voice_params.h"

namespace vzor {

struct PartSource {
  char path[224] = {};
  char hardwareName[11] = {};
  bool edited = false;
};

struct PerformanceCommand {
  uint64_t generation = 0;  // 0 is never valid
  int32_t part = -1;
  int32_t param = -1;
  int32_t value = 0;
  int32_t kind = 0;
  VoiceParams voice = DefaultVoice();
  bool hasVoice = false;
  PartSource source;

private:
  static VoiceParams DefaultVoice() {
    VoiceParams v{};
    DefaultVoiceParams(v);
    return v;
  }
};

}  // namespace vzor
