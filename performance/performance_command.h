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

  // The kind's part, parameter and value limits (the generation is checked
  // by whoever stamps and receives it).
  static bool IsValid(const PerformanceCommand& command);
  // The command's effect on a Performance; an invalid command changes
  // nothing.
  static void ApplyTo(const PerformanceCommand& command, PerformanceState& state);

private:
  static VoiceParams DefaultVoice() {
    VoiceParams v{};
    DefaultVoiceParams(v);
    return v;
  }
};

// A PCED parameter change from the unit as a command (generation 0, stamped
// by whoever submits it). The two voice-number parameters are flagged: the
// receiver combines them with the part's current voice number.
struct PcedParamCommand {
  bool parsed = false;
  bool isVoiceNumber = false;
  bool voiceNumberHigh = false;
  int32_t part = -1;
  PerformanceCommand command;
};
PcedParamCommand PcedParamToCommand(uint32_t parameter, uint32_t value);

}  // namespace vzor
