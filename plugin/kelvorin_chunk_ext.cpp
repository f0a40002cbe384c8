// The JSON extension of the saved state: building it from the plug-in and
// applying it on restore. Every key is optional on reading and checked for
// type and range; a missing or unfit key takes its fall-back (a default, the
// previous value or none), so a damaged text can never leave a value out of
// range or a Performance half read.

#include "plugin/chunk_ext.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/file_io.h"
#include "common/log.h"
#include "performance/mixer_target_name.h"
#include "performance/program_change_table.h"
#include "plugin/kelvorin.h"
#include "sysex/performance_file.h"
#include "sysex/tx81z_records.h"

namespace vzor {
namespace {

using nlohmann::json;

// Converts between a JSON text and the plug-in state kept outside the plain parameter block. Build
// gathers the two rows of kRows, the controller maps, the program setup, the banks, the
// Performance and one parked effect block; Apply parses a text and ApplyParsed puts the same keys
// back. Both directions touch the library model and the parked effects under library_.stateMutex,
// and handle the controller maps and the two parameters outside it. Reading rests on Member and
// IntIn, so a missing key shows up as null and an unfit one as a refusal, and the calling step
// picks the fall-back.
constexpr int kBankFormat = 1;

struct ExtRow {
  int param;
  const char* name;
};
// The two parameters that travel here rather than in the block of values.
constexpr ExtRow kRows[] = {{kParamAnalogOut, "output.stage"}, {kParamPolyphony, "polyphony"}};

// A JSON integer within lo..hi (whole 64-bit value checked); no other kind.
bool IntIn(const json& v, int64_t lo, int64_t hi, int& out) {
  // The parser stores non-negative integers as unsigned. Comparing with hi first keeps the cast to
  // int64_t exact, so 18446744073709551615 is refused instead of wrapping to -1.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (hi < 0 || u > static_cast<uint64_t>(hi) || static_cast<int64_t>(u) < lo) return false;
    out = static_cast<int>(u);
    return true;
  }
  // Floats, booleans and strings stop here, so 5.0 is refused even where 5 would fit.
  if (!v.is_number_integer()) return false;
  const int64_t i = v.get<int64_t>();
  if (i < lo || i > hi) return false;
  out = static_cast<int>(i);
  return true;
}

// The member when the object has it, else null.
const json& Member(const json& object, const char* key) {
  // A static null lets the function return a reference in every case. Null is not an object, so
  // calling Member on the result of a failed lookup gives null again and nested lookups need no
  // checks.
  static const json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

// Gives -1 for no controller. 127.4 becomes 127, while 127.5 rounds to 128 and -0.5 to -1, and
// both of those count as none.
int RoundedController(double plain) {
  if (!std::isfinite(plain)) return -1;
  const double r = std::round(plain);  // halves away from zero
  return r >= 0.0 && r <= 127.0 ? static_cast<int>(r) : -1;
}

// A restored controller slot: 0..119, anything else none.
int SlotController(const json& object, const char* key) {
  // Narrower than the 0..127 that ApplyParsed accepts for the rows of kRows: MIDI keeps 120..127
  // for channel mode messages.
  int cc = -1;
  return IntIn(Member(object, key), 0, 119, cc) ? cc : -1;
}

// N is deduced from the array type, so the written list has the very length RawBankBytes demands
// for the same bank.
template <size_t N>
json RawBankJson(const uint8_t (&raw)[N]) {
  json data = json::array();
  for (uint8_t b : raw) data.push_back(b);
  return json{{"data", std::move(data)}, {"format", kBankFormat}};
}

// The raw bytes of a bank object: format 1 and exactly N values 0..127.
template <size_t N>
bool RawBankBytes(const json& value, uint8_t (&out)[N]) {
  int format = 0;
  if (!value.is_object() || !IntIn(Member(value, "format"), kBankFormat, kBankFormat, format)) return false;
  const json& data = Member(value, "data");
  if (!data.is_array() || data.size() != N) return false;
  for (size_t i = 0; i < N; ++i) {
    int b = 0;
    // A refusal can leave out partly filled, so callers pass a scratch buffer and drop it on
    // false.
    if (!IntIn(data[i], 0, 127, b)) return false;
    out[i] = static_cast<uint8_t>(b);
  }
  return true;
}

// A value that is not a number, including the null of a missing key, gives the default; a finite
// number outside the range is moved to the nearer limit instead.
double ClampedDb(const kit::IParam& param, const json& value) {
  if (!value.is_number()) return param.GetDefault();
  const double db = value.get<double>();
  if (!std::isfinite(db)) return param.GetDefault();
  return std::clamp(db, param.GetMin(), param.GetMax());
}

}  // namespace

// Leaves the object untouched when the state cannot be written. On success the opposite key is
// erased, so the object never holds an active and a dormant Performance together.
void ChunkExt::WritePerformance(const PerformanceState& state, bool active, json& object) {
  json document;
  if (!WritePerformanceJson(state, document)) return;
  object[active ? "performance" : "dormantPerformance"] = std::move(document);
  object.erase(active ? "dormantPerformance" : "performance");
}

// Returns 0 for no stored Performance, 1 for one that cannot be read, 2 for active and 3 for
// dormant. Active wins when both keys exist, and an unreadable active one does not fall back to
// the dormant one. The contains checks must come first, because operator[] on a const json
// requires the key to exist.
int ChunkExt::ReadPerformance(const json& object, PerformanceState& out) {
  const bool hasActive = object.is_object() && object.contains("performance");
  const bool hasDormant = object.is_object() && object.contains("dormantPerformance");
  if (!hasActive && !hasDormant) return 0;
  if (!ReadPerformanceJson(object[hasActive ? "performance" : "dormantPerformance"], out)) return 1;
  return hasActive ? 2 : 3;
}

// Null stands for a bank not received; Build then leaves the key out, and ReadPmemBank turns the
// missing key back into an empty bank.
json ChunkExt::PmemBankJson(const PerformanceBank& bank) { return bank.received ? RawBankJson(bank.raw) : json(); }

json ChunkExt::VmemBankJson(const InternalVoiceBank& bank) { return bank.received ? RawBankJson(bank.raw) : json(); }

// Null empties the bank. Otherwise the bytes are decoded into a separate object and copied over
// only on success, so a false result means the bank is unchanged.
bool ChunkExt::ReadPmemBank(PerformanceBank& bank, const json& value) {
  if (value.is_null()) {
    bank = PerformanceBank{};
    return true;
  }
  uint8_t raw[kPmemBankBytes];
  if (!RawBankBytes(value, raw)) return false;
  auto decoded = std::make_unique<PerformanceBank>();
  if (!DecodePmemBulk(*decoded, raw, sizeof raw)) return false;
  bank = *decoded;
  return true;
}

bool ChunkExt::ReadVmemBank(InternalVoiceBank& bank, const json& value) {
  if (value.is_null()) {
    bank = InternalVoiceBank{};
    return true;
  }
  uint8_t raw[kVmemBankBytes];
  if (!RawBankBytes(value, raw)) return false;
  auto decoded = std::make_unique<InternalVoiceBank>();
  if (!DecodeVmemBulk(*decoded, raw, sizeof raw, nullptr)) return false;
  bank = *decoded;
  return true;
}

// Optional keys are left out when they have nothing to say, since ApplyParsed reads absence as
// none or empty.
std::string ChunkExt::Build(Kelvorin& plug) {
  json ext = json::object();
  ext["v"] = kVersion;
  json params = json::object(), ccMap = json::object();
  for (const ExtRow& row : kRows) {
    params[row.name] = plug.GetParam(row.param)->GetNormalized();
    // The controller number for a parameter is itself a parameter, kParamCcMapFirst places further
    // on.
    const int cc = RoundedController(plug.GetParam(row.param + kParamCcMapFirst)->Value());
    if (cc >= 0) ccMap[row.name] = cc;
  }
  ext["params"] = std::move(params);
  json actions = json::object(), mixer = json::object();
  const MidiMap& map = plug.midiMap_;
  if (map.ActionCc(0) >= 0) actions["presetPrev"] = map.ActionCc(0);
  if (map.ActionCc(1) >= 0) actions["presetNext"] = map.ActionCc(1);
  for (int t = 0; t < MidiMap::kMixerSlots; ++t) {
    // Keyed by target name, not slot number; ApplyParsed must look it up through the same
    // PerformanceMixerTargetName.
    if (map.PerformanceCc(t) >= 0) mixer[PerformanceMixerTargetName(t)] = map.PerformanceCc(t);
  }
  if (!ccMap.empty()) ext["ccMap"] = std::move(ccMap);
  if (!actions.empty()) ext["ccActions"] = std::move(actions);
  if (!mixer.empty()) ext["ccPerformance"] = std::move(mixer);

  {
    // Held to the end of the effect keys: a preset load on the UI thread
    // switches the parked block under this lock, and a half-switched block
    // must never reach the project.
    std::lock_guard<std::mutex> lock(plug.library_.stateMutex);
    const PerformanceModel& m = plug.library_.model;
    ext["selectedSingleVoiceNumber"] = m.selectedSingleVoiceNumber;
    if (!m.performancePath.empty()) ext["performancePath"] = m.performancePath;
    const ProgramReceiveSetup& setup = m.programReceive;
    // ApplyParsed reads these four by position. The flags go out as 1 and 0 because IntIn refuses
    // JSON booleans.
    ext["programReceive"] = json::array({setup.basicChannel, setup.programChangeMode, setup.exclusive ? 1 : 0,
                                         setup.memoryProtect ? 1 : 0});
    int32_t table[128];
    ProgramTableToInts(m.programChangeTable, table);
    json entries = json::array();
    for (int32_t e : table) entries.push_back(e);
    ext["programChangeTable"] = std::move(entries);
    if (json pmem = PmemBankJson(m.pmemBank); !pmem.is_null()) ext["pmemBank"] = std::move(pmem);
    if (json vmem = VmemBankJson(m.internalVmemBank); !vmem.is_null()) ext["internalVmemBank"] = std::move(vmem);
    if (m.performanceActive || m.performanceDormant) {
      if (m.performanceActive) {
        WritePerformance(m.activePerformance, true, ext);
      } else {
        WritePerformance(m.dormantPerformance, false, ext);
      }
      // Edits are marked in two places, the model and an atomic flag. They are merged here, and on
      // restore the merged value goes to performanceDirty while the atomic flag is cleared.
      ext["performanceDirty"] = m.performanceDirty || plug.editor_.perfFxEdited.load(std::memory_order_acquire);
    }
    json effects = json::object();
    // Only the block that is not in force is written here: the Single's while a Performance's
    // effects apply, the Performance's otherwise.
    if (plug.library_.performanceEffectsInForce) {
      WriteEffectsJson(effects, plug.library_.parkedSingleFx);
      ext["parkedSingleEffects"] = std::move(effects);
      ext["parkedSinglePatchVolumeDb"] = plug.library_.parkedSinglePatchDb;
    } else {
      WriteEffectsJson(effects, plug.library_.parkedPerformanceFx);
      ext["dormantPerformanceEffects"] = std::move(effects);
      ext["dormantPerformancePatchVolumeDb"] = plug.library_.parkedPerformancePatchDb;
    }
  }
  // A library path is bytes on Linux: invalid UTF-8 is replaced rather than
  // failing the host's save.
  return ext.dump(-1, ' ', false, json::error_handler_t::replace);
}

void ChunkExt::Apply(Kelvorin& plug, std::optional<std::string_view> text) {
  json ext;
  // A text that is unreadable or not an object becomes an empty object, so every key takes its
  // missing-key fall-back. No text at all passes null, which leads to the same fall-backs and
  // differs only in the log.
  if (text && (!ParseJsonText(*text, ext) || !ext.is_object())) ext = json::object();
  ApplyParsed(plug, text ? &ext : nullptr);
}

// Must be called without stateMutex held, since it locks it here and std::mutex is not recursive.
void ChunkExt::ApplyParsed(Kelvorin& plug, const json* parsed) {
  static const json kNoKeys = json::object();
  const json& ext = parsed ? *parsed : kNoKeys;
  const bool present = parsed != nullptr;
  Logger& log = Logger::Instance();
  const kit::IParam& patchVolume = *plug.GetParam(kParamPatchVolume);

  bool active = false;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(plug.library_.stateMutex);
    PerformanceModel& m = plug.library_.model;

    // The unit's setup: absent means the unit's defaults; 2 or 4 fitting
    // items set it; anything else keeps it.
    const json& receive = Member(ext, "programReceive");
    int channel = 0, mode = 0;
    if (receive.is_null()) {
      m.programReceive = ProgramReceiveSetup{};
    } else if (receive.is_array() && (receive.size() == 2 || receive.size() == 4) &&
               IntIn(receive[0], 0, 16, channel) && IntIn(receive[1], 0, 2, mode)) {
      int exclusive = 1, protect = 0;
      // The size test comes first, so a two-item list never reads item 2. If either flag is unfit
      // both are dropped and the fresh setup's own flags stay, though channel and mode are still
      // taken.
      const bool flags = receive.size() == 4 && IntIn(receive[2], INT32_MIN, INT32_MAX, exclusive) &&
                         IntIn(receive[3], INT32_MIN, INT32_MAX, protect);
      m.programReceive = ProgramReceiveSetup{};
      m.programReceive.Set(1, channel);
      m.programReceive.Set(3, mode);
      if (flags) {
        m.programReceive.exclusive = exclusive != 0;
        m.programReceive.memoryProtect = protect != 0;
      }
    }

    const json& table = Member(ext, "programChangeTable");
    if (table.is_null()) {
      m.programChangeTable = ProgramChangeTable{};
    } else if (table.is_array() && table.size() == 128) {
      int32_t entries[128];
      bool fits = true;
      // The loop stops at the first entry outside -1..183, leaving the rest of entries unset. The
      // table is loaded only when all 128 fit; otherwise the previous one stays.
      for (size_t i = 0; i < 128 && fits; ++i) {
        int e = 0;
        fits = IntIn(table[i], -1, 183, e);
        entries[i] = e;
      }
      if (fits) LoadProgramTable(m.programChangeTable, entries);
    }

    // Reset first, so an unfit number gives -1 and not the previous selection.
    m.selectedSingleVoiceNumber = -1;
    int voice = -1;
    if (IntIn(Member(ext, "selectedSingleVoiceNumber"), -1, 159, voice)) m.selectedSingleVoiceNumber = voice;

    // The results can be ignored: a missing key has emptied the bank and an unfit one has left the
    // previous bank in place.
    ReadPmemBank(m.pmemBank, Member(ext, "pmemBank"));
    ReadVmemBank(m.internalVmemBank, Member(ext, "internalVmemBank"));

    m.performanceDormant = false;
    m.performanceDirty = false;
    m.performancePath.clear();
    plug.editor_.perfFxEdited.store(false, std::memory_order_release);
    // Read into a separate state, so a failed read cannot spoil the one in the model.
    auto stored = std::make_unique<PerformanceState>();
    int read = ReadPerformance(ext, *stored);
    if (read == 1) {
      // A stored Performance that cannot be read: start as a fresh instance
      // does, never half in the old state.
      log.Printf("ChunkExt: %s", "the stored Performance could not be read, starting in Single mode");
      read = 0;
    }
    if (read == 2) {
      m.activePerformance = *stored;
      m.performanceActive = true;
      // Runs with stateMutex held, as does LoadEmbeddedInitPerformance below, so neither may lock
      // it again.
      generation = plug.PublishPerformance(m.activePerformance, true);  // also loads its program table
      plug.perf_.performanceActiveUi.store(true, std::memory_order_relaxed);
    } else {
      m.performanceActive = false;
      m.activePerformance = PerformanceState();
      // A blank state is published here too, so generation is set on both paths before the model
      // stores it.
      generation = plug.PublishPerformance(m.activePerformance, false);
      plug.perf_.performanceActiveUi.store(false, std::memory_order_relaxed);
      if (read == 3) {
        m.dormantPerformance = *stored;
        m.performanceDormant = true;
      } else {
        plug.LoadEmbeddedInitPerformance();
      }
    }
    m.performanceGeneration = generation;
    plug.editor_.uiRefreshPending.store(true, std::memory_order_release);
    // Path and dirty mark count only beside a Performance that was read; without one they stay
    // cleared.
    if (read == 2 || read == 3) {
      if (const json& path = Member(ext, "performancePath"); path.is_string()) m.performancePath = path.get<std::string>();
      if (const json& dirty = Member(ext, "performanceDirty"); dirty.is_boolean()) m.performanceDirty = dirty.get<bool>();
    }
    active = m.performanceActive;

    plug.library_.performanceEffectsInForce = active;
    const FxBlock defaults = plug.GetDefaultFxBlock();
    // Both parked blocks start from the defaults, so nothing from the previous project survives.
    // The Performance block is then read only for a dormant Performance, as an active one has its
    // effects in force.
    plug.library_.parkedPerformanceFx = defaults;
    plug.library_.parkedPerformancePatchDb = patchVolume.GetDefault();
    if (read == 3) {
      if (ext.contains("dormantPerformanceEffects")) {
        ReadEffectsJson(plug.library_.parkedPerformanceFx, ext["dormantPerformanceEffects"], defaults);
      }
      if (const json& db = Member(ext, "dormantPerformancePatchVolumeDb"); db.is_number()) {
        plug.library_.parkedPerformancePatchDb = ClampedDb(patchVolume, db);
      }
    }
    plug.library_.parkedSingleFx = defaults;
    if (ext.contains("parkedSingleEffects")) ReadEffectsJson(plug.library_.parkedSingleFx, ext["parkedSingleEffects"], defaults);
    plug.library_.parkedSinglePatchDb = ClampedDb(patchVolume, Member(ext, "parkedSinglePatchVolumeDb"));
  }
  {
    std::lock_guard<std::mutex> lock(plug.library_.stateMutex);
    const PerformanceModel& m = plug.library_.model;
    log.Printf("ChunkExt: %s, performance=%s generation=%llu, selectedSingleVoice=%d, programReceive ch=%d mode=%d",
               present ? "present" : "absent (legacy)", active ? "yes" : "no", static_cast<unsigned long long>(generation),
               m.selectedSingleVoiceNumber, m.programReceive.basicChannel, m.programReceive.programChangeMode);
  }

  MidiMap& map = plug.midiMap_;
  const json& mixer = Member(ext, "ccPerformance");
  // Every slot is written, so an assignment missing from the text is cleared rather than kept.
  for (int t = 0; t < MidiMap::kMixerSlots; ++t) {
    map.SetPerformanceCc(t, SlotController(mixer, PerformanceMixerTargetName(t).c_str()));
  }
  const json& actions = Member(ext, "ccActions");
  map.SetActionCc(0, SlotController(actions, "presetPrev"));
  map.SetActionCc(1, SlotController(actions, "presetNext"));

  const json& params = Member(ext, "params");
  const json& ccMap = Member(ext, "ccMap");
  for (const ExtRow& row : kRows) {
    kit::IParam& param = *plug.GetParam(row.param);
    const json& value = Member(params, row.name);
    // The default stands unless a finite number is stored, which is clamped: 1.7 becomes 1.0.
    double n = param.ToNormalized(param.GetDefault());
    if (value.is_number() && std::isfinite(value.get<double>())) n = std::clamp(value.get<double>(), 0.0, 1.0);
    param.SetNormalized(n);
    // Follows SetNormalized so that the change is applied with the restored value.
    plug.ApplyParamChange(row.param);
    int cc = -1;
    if (!IntIn(Member(ccMap, row.name), 0, 127, cc)) cc = -1;
    plug.GetParam(row.param + kParamCcMapFirst)->Set(cc);
    log.Printf("ChunkExt: %s=%g (normalized %.3f, cc=%d)", row.name, param.Value(), param.GetNormalized(), cc);
  }
  // Comes last, once the slots and the controller parameters of both rows hold their restored
  // values.
  map.RefreshCcCache(false);
}

}  // namespace vzor
