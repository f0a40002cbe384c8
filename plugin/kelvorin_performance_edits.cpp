// The editor's field edits of the Performance in force and the
// initialisation of its tables. UI thread; the Performance model is read and
// changed under the state mutex, replies, log lines and hardware sends go
// out after it is released.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "common/json_access.h"
#include "common/log.h"
#include "editor/action_reply.h"
#include "engine/micro_tuning.h"
#include "performance/performance_command.h"
#include "plugin/kelvorin.h"

namespace {

using nlohmann::json;

// One editable field: its name in the request, the command kind it turns into, and the largest
// index and value the request may carry. PerformanceFieldEditAction looks rules up by name in one
// of two tables, for a part or for the whole Performance; voice parameter edits need no rule.
struct FieldRule {
  const char* field;
  int32_t kind;
  int32_t indexMax;  // -1: the field has no index
  int32_t valueMax;
};

// Shape checks of the request; the Performance's own rules are the command's.
constexpr FieldRule kPartFields[] = {
    {"output", vzor::kCmdOutput, -1, 127},
    {"volume", vzor::kCmdVolume, -1, 127},
    {"noteShift", vzor::kCmdNoteShift, -1, 127},
    {"detune", vzor::kCmdDetune, -1, 127},
    {"microTune", vzor::kCmdMicroTune, -1, 127},
    {"lfoSelect", vzor::kCmdLfoSelect, -1, 127},
    {"receiveChannel", vzor::kCmdReceiveChannel, -1, 127},
    {"lowNote", vzor::kCmdLowNote, -1, 127},
    {"highNote", vzor::kCmdHighNote, -1, 127},
    {"maxNotes", vzor::kCmdMaxNotes, -1, 127},
    {"voiceNumber", vzor::kCmdVoiceNumber, -1, 159},
    {"pan", vzor::kCmdPan, -1, 200},
    {"mute", vzor::kCmdMute, -1, 127},
    {"lfoOwn", vzor::kCmdLfoOwn, -1, 127},
};

// Limits are inclusive: indexMax 54 admits 55 entries, 0 to 54, and indexMax 9 admits ten
// characters of a name.
constexpr FieldRule kCommonFields[] = {
    {"microTuneTable", vzor::kCmdMicroTuneTable, -1, 127},
    {"assignMode", vzor::kCmdAssignMode, -1, 127},
    {"effectSelect", vzor::kCmdEffectSelect, -1, 127},
    {"microTuneKey", vzor::kCmdMicroTuneKey, -1, 127},
    {"effectData", vzor::kCmdEffectData, 54, 127},
    {"name", vzor::kCmdName, 9, 127},
    {"multiTimbral", vzor::kCmdMultiTimbral, -1, 127},
    {"microTuneOctave", vzor::kCmdMicroTuneOctave, 11, 6975},
    {"microTuneFull", vzor::kCmdMicroTuneFull, 127, 6975},
    {"programTable", vzor::kCmdProgramTable, 127, 183},
};

// The array size is deduced, so one function serves both tables. The result points into a constant
// table and stays valid; an unknown name gives null, which the caller has to test.
template <size_t N>
const FieldRule* FindField(const FieldRule (&rules)[N], const std::string& field) {
  for (const FieldRule& rule : rules) {
    if (field == rule.field) return &rule;
  }
  return nullptr;
}

// An optional integer: absent or not an integer gives the default; an
// integer out of range fails.
bool OptionalInt(const json& request, const char* name, int64_t min, int64_t max, int32_t fallback, int32_t& out) {
  const auto member = request.find(name);
  // A fractional number or a string counts as not an integer, so with limits -1 to 12 a value of
  // 2.0 gives the default while 13 fails.
  if (member == request.end() || !member->is_number_integer()) {
    out = fallback;
    return true;
  }
  return vzor::JsonIntInRange(request, name, min, max, out);
}

}  // namespace

// Turns one field edit into a command: shape first, then the generation, then the submission. Part
// and voice parameter edits need "part"; common edits leave it at -1. Stale and refused edits
// share the last branch, which makes the editor refresh its display.
void Kelvorin::PerformanceFieldEditAction(const std::string& operation, const json& request) {
  const bool common = operation == "editPerformanceCommon";
  const bool parameter = operation == "editPerformanceParameter";
  const std::string field = parameter ? std::string() : vzor::JsonStringOr(request, "field", "");
  const FieldRule* rule = nullptr;
  if (common) {
    rule = FindField(kCommonFields, field);
    if (!rule) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid Performance edit"));
      return;
    }
  }
  vzor::PerformanceCommand command;
  int32_t part = -1, index = -1, flatIndex = -1, value = 0;
  bool shapeOk = true;
  int32_t valueMax = 127;
  if (common) {
    // A rule without an index leaves index at -1, and the command's param with it.
    if (rule->indexMax >= 0) shapeOk = vzor::JsonIntInRange(request, "index", 0, rule->indexMax, index);
    command.kind = rule->kind;
    command.param = index;
    valueMax = rule->valueMax;
  } else {
    shapeOk = vzor::JsonIntInRange(request, "part", 0, 7, part);
    if (shapeOk && parameter) {
      shapeOk = vzor::JsonIntInRange(request, "flatIndex", 0, vzor::kVoiceParamCount - 1, flatIndex);
      command.kind = vzor::kCmdVoiceParam;
      command.param = flatIndex;
    } else if (shapeOk) {
      rule = FindField(kPartFields, field);
      shapeOk = rule != nullptr;
      // The comma joins both assignments under the one if, so an unknown field leaves kind and
      // valueMax as they were and fails through shapeOk.
      if (rule) command.kind = rule->kind, valueMax = rule->valueMax;
    }
    command.part = part;
  }
  // Checked last because the limit depends on the field: 150 passes for "pan", whose limit is 200,
  // and fails for "volume", whose limit is 127.
  if (shapeOk) shapeOk = vzor::JsonIntInRange(request, "value", 0, valueMax, value);
  if (!shapeOk) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid Performance edit"));
    return;
  }
  command.value = value;

  // The generation is the decimal text the editor was given, byte for byte:
  // a number, a missing member or "07" for 7 is stale.
  const auto member = request.find("generation");
  const std::string generation = member != request.end() && member->is_string() ? member->get<std::string>() : "";
  // Starts as a refusal, so an edit without generation text ends in the last branch. It must not
  // be submitted, because SubmitUiPerformanceCommand treats empty text as a request to skip the
  // comparison.
  int r = 1;
  if (!generation.empty()) {
    {
      std::lock_guard<std::mutex> lock(library_.stateMutex);
      const vzor::PerformanceModel& m = library_.model;
      // Numbers 0 to 31 name a voice of the internal bank, which travels inside the command.
      // Numbers 32 to 159 go out without a voice. The lock ends before the submission, which takes
      // the same mutex.
      if (command.kind == vzor::kCmdVoiceNumber && value < 32) {
        if (const vzor::VoiceParams* voice = m.internalVmemBank.Voice(value)) {
          command.voice = *voice;
          command.hasVoice = true;
        }
      }
    }
    r = SubmitUiPerformanceCommand(command, generation, PolyphonyVoices());
  }
  if (r == 0) {
    vzor::Logger::Instance().Printf(
        "Performance: edit accepted %s field='%s' part=%d flatIndex=%d index=%d value=%d", operation.c_str(),
        field.c_str(), part, flatIndex, index, value);
    SendPresetActionResult(vzor::MakeActionReply(operation, "ok"));
  } else if (r == 2) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Performance edit queue is full"));
  } else {
    // The index logged is the one the operation uses: flatIndex for a voice parameter edit, index
    // otherwise.
    vzor::Logger::Instance().Printf("Performance: edit rejected %s field='%s' part=%d index=%d value=%d",
                                    operation.c_str(), field.c_str(), part, parameter ? flatIndex : index, value);
    // The editor takes up the current values again.
    editor_.uiRefreshPending.store(true, std::memory_order_release);
    SendPresetActionResult(vzor::MakeActionReply(operation, "rejected", "Stale or unsupported Performance edit"));
  }
}

// Rebuilds one table in a copy of the active Performance and publishes the result as a new
// generation. It does not go through the command queue, since a whole table changes at once.
void Kelvorin::InitPerformanceTableAction(const std::string& operation, const json& request) {
  const std::string table = vzor::JsonStringOr(request, "table", "");
  int32_t preset = -1, key = 0;
  // Preset is either -1, which is also the default, or 2 to 12; 0 and 1 are refused although they
  // lie inside the range passed to OptionalInt.
  const bool shapeOk = (table == "octave" || table == "full" || table == "program") &&
                       OptionalInt(request, "preset", -1, 12, -1, preset) && preset != 0 && preset != 1 &&
                       OptionalInt(request, "key", 0, 11, 0, key);
  if (!shapeOk) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid table request"));
    return;
  }
  bool active = false;
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    // Brings in the audio thread's snapshot and the edits still in flight before copying. The
    // publication below resets the command log, so the copy has to hold them by then.
    AdoptAudioSelectedPerformance();
    vzor::PerformanceModel& m = library_.model;
    active = m.performanceActive;
    if (active) {
      auto copy = std::make_unique<vzor::PerformanceState>(m.activePerformance);
      if (table == "program") {
        // Every program maps to its own number.
        for (int i = 0; i < 128; ++i) copy->programTable[i] = static_cast<uint8_t>(i);
      } else {
        const int kind = table == "octave" ? vzor::kOctaveTable : vzor::kFullTable;
        // With preset -1 this reset is the whole initialisation; presets from 2 on overwrite the
        // entries afterwards.
        copy->tuning.Reset(kind);
        if (preset >= 2) {
          const int entries = kind == vzor::kOctaveTable ? vzor::kOctaveTableSize : vzor::kFullTableSize;
          for (int i = 0; i < entries; ++i) {
            // Octave entry i is computed for note 60 + i, full-table entry i for note i itself.
            const double pitch = kind == vzor::kOctaveTable ? i + 60 : i;
            // std::round rounds halves away from zero.
            const double code = std::round(vzor::MicroTunePresetPitch(preset, pitch, key) * 64.0);
            // Codes count 64 steps per unit of pitch: 60.0 becomes 3840. The clamp keeps 832 to
            // 6975, that is 13.0 to about 108.98, so a pitch of 5.0 would give 320 and is raised
            // to 832.
            copy->tuning.SetEntry(kind, i, static_cast<int>(std::clamp(code, 832.0, 6975.0)));
          }
        }
      }
      m.activePerformance = *copy;
      // The new generation makes edits that still carry the previous generation text stale, hence
      // the editor refresh requested below.
      m.performanceGeneration = PublishPerformance(*copy, true);
      m.performanceDirty = true;
    }
  }
  if (!active) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "No Performance is active"));
    return;
  }
  editor_.uiRefreshPending.store(true, std::memory_order_release);
  vzor::Logger::Instance().Printf("Performance: %s table initialised (preset %d, key %d)", table.c_str(), preset, key);
  Link().SendTable(table, "table initialised");
  SendPresetActionResult(vzor::MakeActionReply(operation, "ok"));
}
