// The Performance, mode and hardware-link state as the editor shows it: the
// members of the PresetLibrary message (tag 204). UI thread.

#include <cstring>
#include <mutex>
#include <string>

#include "plugin/kelvorin.h"
#include "presets/preset_library.h"

namespace {

using nlohmann::json;

// Fills a JSON object with what the editor needs to show the mode, the Performance and the
// hardware link. BuildPerformanceStateJson reads the library model under library_.stateMutex,
// calls PartJson for each part and CommonJson for the settings the parts share, then adds the
// link's fields once the lock is released. The helpers take no lock themselves and rely on the
// caller holding it. The object passed in may already hold fields, so keys that do not fit the
// present state are erased instead of being left stale.
template <typename T, size_t N>
json ArrayOf(const T (&values)[N]) {
  json a = json::array();
  for (const T& v : values) a.push_back(v);
  return a;
}

// strnlen stops at the capacity, so a field filled to its last byte with no terminating zero is
// still read within its bounds.
std::string CText(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

// The voice parameters a part edit may change: all but the four that only
// the Single voice has (94, 97, 98, 102).
json EditableParameters() {
  json list = json::array();
  for (int i = 0; i < vzor::kVoiceParamCount; ++i) {
    if (i != 94 && i != 97 && i != 98 && i != 102) list.push_back(i);
  }
  return list;
}

// The index p goes unchecked into parts, sources, partVoices and lfoOwn, so it must lie in
// 0..kPartCount-1.
json PartJson(const vzor::PerformanceState& s, int p, bool vmemReceived) {
  const vzor::PerformancePart& part = s.pced.parts[p];
  const vzor::PartSource& src = s.sources[p];
  const std::string path = CText(src.path, sizeof src.path);
  std::string sourceName;
  // The path decides the name. Only a part without a path falls back on hardwareName, and if that
  // is empty too the editor gets an empty name.
  if (path == "builtin:init") {
    sourceName = "Init";
  } else if (!path.empty()) {
    sourceName = vzor::DisplayNameFromPath(path);
  } else {
    sourceName = CText(src.hardwareName, sizeof src.hardwareName);
  }
  json selectable = json::array();
  // Until the unit's voice bank has arrived the list is an empty array, not a missing key;
  // afterwards it holds 0 to 31.
  if (vmemReceived) {
    for (int v = 0; v < 32; ++v) selectable.push_back(v);
  }
  json values = json::array();
  for (int32_t v : s.partVoices[static_cast<size_t>(p)]) values.push_back(v);
  json o = json::object();
  o["detune"] = part.detune;
  o["edited"] = src.edited;
  o["highNote"] = part.highNote;
  o["lfoOwn"] = s.lfoOwn[p];
  o["lfoSelect"] = part.lfoSelect;
  o["lowNote"] = part.lowNote;
  o["maxNotes"] = part.maxNotes;
  o["microTune"] = part.microTune != 0;
  // Mute is not stored: output 0 gives true, any other output gives false.
  o["mute"] = part.output == 0;
  o["noteShift"] = part.noteShift;
  o["output"] = part.output;
  o["pan"] = vzor::EffectivePartPan(s, p);
  o["receiveChannel"] = part.receiveChannel;
  o["selectableVoices"] = std::move(selectable);
  o["sourceName"] = sourceName;
  o["sourcePath"] = path;
  o["values"] = std::move(values);
  o["voiceNumber"] = part.voiceNumber;
  o["volume"] = part.volume;
  return o;
}

json CommonJson(const vzor::PerformanceState& s) {
  uint8_t effect[vzor::kEffectDataSize];
  vzor::EffectDataToSysEx(s.effect, effect);
  json o = json::object();
  o["assignMode"] = s.pced.assignMode;
  o["effectData"] = ArrayOf(effect);
  o["effectSelect"] = s.pced.effectSelect;
  // Null marks a table that is not present, which an array of zeros could not express. The
  // json(nullptr) wrapper gives both branches the same type.
  o["microTuneFull"] = s.tuning.IsPresent(vzor::kFullTable) ? ArrayOf(s.tuning.full)
                                                             : json(nullptr);
  o["microTuneKey"] = s.pced.microTuneKey;
  o["microTuneOctave"] = s.tuning.IsPresent(vzor::kOctaveTable)
                             ? ArrayOf(s.tuning.octave)
                             : json(nullptr);
  o["microTuneTable"] = s.pced.microTuneTable;
  o["programTable"] = ArrayOf(s.programTable);
  return o;
}

}  // namespace

void Kelvorin::BuildPerformanceStateJson(json& out) {
  if (!out.is_object()) out = json::object();
  const int polyphony = PolyphonyVoices();
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    const vzor::PerformanceModel& m = library_.model;
    const vzor::PerformanceState& active = m.activePerformance;
    // Both a single part and the sum can exceed the limit. With a polyphony of 8, parts of 4 and 4
    // notes pass, while 4, 4 and 1 make 9 and set the flag. In Single mode it stays false.
    bool overCapacity = false;
    if (m.performanceActive) {
      int sum = 0;
      for (const vzor::PerformancePart& part : active.pced.parts) {
        sum += part.maxNotes;
        if (part.maxNotes > polyphony) overCapacity = true;
      }
      if (sum > polyphony) overCapacity = true;
    }
    const bool dormant = !m.performanceActive && m.performanceDormant;
    // Built-in or library path: the name shown is the file's; a Performance
    // from the unit shows its own ten characters, trailing blanks included.
    const auto shownName = [&m](const vzor::PerformanceState& s) {
      return m.performancePath.empty() ? std::string(s.pced.name, vzor::kPerformanceNameLength)
                                       : vzor::DisplayNameFromPath(m.performancePath);
    };
    out["performanceActive"] = m.performanceActive;
    // Sent as text because a JSON reader that keeps numbers as doubles would round a 64-bit
    // counter above 2^53.
    out["performanceGeneration"] = std::to_string(m.performanceGeneration);
    out["polyphony"] = polyphony;
    out["performanceOverCapacity"] = overCapacity;
    out["performanceDormant"] = dormant;
    if (dormant) {
      out["performanceDormantName"] = shownName(m.dormantPerformance);
    } else {
      out.erase("performanceDormantName");
    }
    // Effect edits have their own atomic flag beside the model's, and it counts only while the
    // Performance is active.
    out["performanceDirty"] = m.performanceDirty ||
                              (m.performanceActive && editor_.perfFxEdited.load(std::memory_order_acquire));
    out["hardwareVmemReceived"] = m.internalVmemBank.received;
    out["hardwarePmemReceived"] = m.pmemBank.received;
    out["hardwareBasicChannel"] = m.programReceive.basicChannel;
    if (m.performancePath.empty()) {
      out.erase("performancePath");
    } else if (vzor::PresetLibrary::FindBuiltinPerformance(m.performancePath)) {
      out["performancePath"] = m.performancePath;
    } else {
      // The model holds a file's full path; the editor gets the same form that the load and save
      // replies carry in "fileRef".
      out["performancePath"] =
          vzor::PresetLibrary::FileEntryJson(m.performancePath, vzor::PresetLibrary::Roots().performances)["path"];
    }
    // This list must match the keys set in the branch below. A key added there but not here would
    // survive the switch to Single.
    static constexpr const char* kActiveOnly[] = {
        "performanceName", "performanceMultiTimbral", "performanceSolo", "performanceParts",
        "performanceCommon", "performanceEditableParameters", "microTuneTable"};
    if (m.performanceActive) {
      out["performanceName"] = shownName(active);
      out["performanceMultiTimbral"] = active.multiTimbral;
      out["performanceSolo"] = perf_.soloRequest.load(std::memory_order_relaxed);
      json parts = json::array();
      for (int p = 0; p < vzor::kPartCount; ++p) parts.push_back(PartJson(active, p, m.internalVmemBank.received));
      out["performanceParts"] = std::move(parts);
      out["performanceCommon"] = CommonJson(active);
      // Also at the top level, where the editor's older readers look for it.
      out["microTuneTable"] = out["performanceCommon"]["microTuneTable"];
      out["performanceEditableParameters"] = EditableParameters();
    } else {
      for (const char* key : kActiveOnly) out.erase(key);
    }
  }
  // The hardware link's view: UI-thread state outside the lock. The ports
  // are named as opened: a chosen name may have found its port by base name.
  out["hardwareOutPort"] = hardware_.midiPorts.IsOutOpen() ? hardware_.midiPorts.HeldOutName() : std::string();
  out["hardwareInPort"] = hardware_.midiPorts.IsInOpen() ? hardware_.midiPorts.HeldInName() : std::string();
  out["hardwareMode"] = vzor::UnitModeName(hardware_.hardwareLink.unitMode);
  const int tune = hardware_.hardwareLink.unitMasterTune;
  // Values below -99 go as null: -100 gives null, while -99 and 0 go as numbers.
  out["hardwareMasterTune"] = tune < -99 ? json(nullptr) : json(tune);
}
