// The active Performance's tables as TX81Z bulks.

#include "performance/table_file.h"
#include "plugin/kelvorin.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"

// Encodes one table of the active Performance, chosen by name, into a bulk message for the given
// channel. An empty result means that there is nothing to send: no Performance is active, the name
// is unknown, or a tuning table is missing or cannot be encoded.
std::vector<uint8_t> Kelvorin::BuildTableSysEx(const std::string& kind, int channel) const {
  if (!library_.model.performanceActive) return {};
  const vzor::PerformanceState& state = library_.model.activePerformance;
  switch (vzor::TableKindFromName(kind)) {
    case vzor::kTableOctave: {
      uint8_t bytes[vzor::kOctaveTableBytes];
      if (!state.tuning.EncodeOctave(bytes, sizeof bytes)) return {};
      return vzor::BuildLmBulk(channel, vzor::kHeaderOctaveTuning, bytes, sizeof bytes);
    }
    case vzor::kTableFull: {
      uint8_t bytes[vzor::kFullTableBytes];
      // Presence is tested first, so the full tuning is not encoded when the table is absent.
      if (!state.tuning.IsPresent(vzor::kFullTable) || !vzor::EncodeFullMicroTune(state.tuning.full, bytes, sizeof bytes)) {
        return {};
      }
      return vzor::BuildLmBulk(channel, vzor::kHeaderFullTuning, bytes, sizeof bytes);
    }
    case vzor::kTableChord: {
      // A chord request encodes the effect data; unlike the tunings, it has no presence test.
      uint8_t bytes[vzor::kEffectDataSize];
      vzor::EffectDataToSysEx(state.effect, bytes);
      return vzor::BuildLmBulk(channel, vzor::kHeaderEffect, bytes, sizeof bytes);
    }
    case vzor::kTableProgram: {
      uint8_t bytes[vzor::kProgramTableBytes];
      vzor::EncodeProgramTable(state.programTable, bytes);
      return vzor::BuildLmBulk(channel, vzor::kHeaderProgramTable, bytes, sizeof bytes);
    }
    default: return {};
  }
}
