#pragma once
// One edit of a Performance, stamped with the generation it was made for.
// Placeholder of the Performance edit issue: the record has its final
// fields; the kinds and their meaning come with that issue.

#include <cstdint>

#include "engine/voice_params.h"
#include "performance/performance_state.h"

namespace vzor {

// What a command edits. Kinds up to kCmdLfoOwn address one part (0..7); the
// later ones the Performance as a whole.
enum PerformanceCommandKind : int32_t {
  kCmdVoiceParam = 0, kCmdOutput, kCmdVolume, kCmdNoteShift, kCmdDetune, kCmdMicroTune, kCmdLfoSelect,
  kCmdReceiveChannel, kCmdLowNote, kCmdHighNote, kCmdMaxNotes, kCmdVoiceNumber, kCmdPan, kCmdMute,
  kCmdPartVoice, kCmdPartSource, kCmdLfoOwn, kCmdMicroTuneTable, kCmdAssignMode, kCmdEffectSelect,
  kCmdMicroTuneKey, kCmdEffectData, kCmdName, kCmdMultiTimbral, kCmdMicroTuneOctave, kCmdMicroTuneFull,
  kCmdProgramTable,
};
inline constexpr int kPerformanceCommandKinds = 27;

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
