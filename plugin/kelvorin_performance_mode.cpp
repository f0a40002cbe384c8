// Single mode and Performance mode: the switch between them, the dormant
// Performance, and the two effect sets (with patch volumes) that move with
// the mode unless FX Chain Lock is on. UI thread; the Performance members and
// the parked sets under stateMutex, effect values through the parameters
// after it is released (the parameter handler may run on the host's thread
// and reads only the atomics).

#include <algorithm>
#include <cinttypes>
#include <memory>
#include <mutex>

#include "common/log.h"
#include "performance/program_change_table.h"
#include "plugin/kelvorin.h"
#include "presets/builtin_performances.h"
#include "presets/preset_library.h"
#include "sysex/performance_file.h"

namespace {

// Used on both ways into Performance mode, ActivatePerformance and SelectPerformance.
constexpr double kModeSwitchDipSeconds = 0.04;

}  // namespace

// Puts a given Performance in force and drops the dormant one. Effects are left alone here;
// ApplyPerformanceEffects installs the set that belongs to the Performance.
void Kelvorin::ActivatePerformance(const vzor::PerformanceState& state, const std::string& path, bool dirty) {
  RequestOutputDip(kModeSwitchDipSeconds);
  std::lock_guard<std::mutex> lock(library_.stateMutex);
  vzor::PerformanceModel& m = library_.model;
  m.activePerformance = state;
  m.performanceActive = true;
  editor_.uiRefreshPending.store(true, std::memory_order_release);
  // PublishPerformance takes no lock itself and relies on the one held here. The number it returns
  // is what later edits have to quote.
  m.performanceGeneration = PublishPerformance(state, true);
  perf_.performanceActiveUi.store(true, std::memory_order_relaxed);
  m.performanceDormant = false;
  m.performancePath = path;
  m.performanceDirty = dirty;
}

// Parks the active Performance as the dormant one and publishes an empty, disabled state. If
// Single mode is already on, an existing dormant Performance is kept, but a new generation is
// published all the same.
void Kelvorin::SelectSingle(nlohmann::json* reply) {
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    vzor::PerformanceModel& m = library_.model;
    if (m.performanceActive) {
      // Has to come before activePerformance is overwritten below, as this is the copy
      // SelectPerformance brings back.
      m.dormantPerformance = m.activePerformance;
      m.performanceDormant = true;
    }
    m.performanceActive = false;
    editor_.uiRefreshPending.store(true, std::memory_order_release);
    m.activePerformance = vzor::PerformanceState();
    // The audio thread leaves Performance mode at its next block. The path
    // and the dirty flag stay: they describe the dormant Performance now.
    m.performanceGeneration = PublishPerformance(m.activePerformance, false);
    perf_.performanceActiveUi.store(false, std::memory_order_relaxed);
    vzor::Logger::Instance().Printf("Performance: single selected from UI, generation=%" PRIu64,
                                    m.performanceGeneration);
  }
  // Called after the block because it locks stateMutex itself.
  SetPerformanceEffectsMode(false, reply);
}

// Brings the dormant Performance back, or the built-in one when there is none. It returns true
// without publishing if a Performance is already active, and false with the mode unchanged if
// neither is available.
bool Kelvorin::SelectPerformance(nlohmann::json* reply) {
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    vzor::PerformanceModel& m = library_.model;
    if (m.performanceActive) return true;
    // The loader reports success through performanceDormant, which is why the same flag is tested
    // twice.
    if (!m.performanceDormant) LoadEmbeddedInitPerformance();
    if (!m.performanceDormant) return false;  // the built-in could not be read
    m.activePerformance = m.dormantPerformance;
    m.performanceActive = true;
    m.performanceDormant = false;
    editor_.uiRefreshPending.store(true, std::memory_order_release);
    m.performanceGeneration = PublishPerformance(m.activePerformance, true);
    perf_.performanceActiveUi.store(true, std::memory_order_relaxed);
    vzor::Logger::Instance().Printf("Performance: re-activated the dormant Performance, generation=%" PRIu64,
                                    m.performanceGeneration);
    RequestOutputDip(kModeSwitchDipSeconds);
  }
  SetPerformanceEffectsMode(true, reply);
  return true;
}

// Swaps the running effects and patch volume with the parked set of the mode being entered. Values
// are exchanged under the mutex and applied after it is released.
void Kelvorin::SetPerformanceEffectsMode(bool performance, nlohmann::json* reply) {
  vzor::FxBlock incoming{};
  double incomingDb = 0.0;
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    // A repeated call must not swap again: a second call with true would store the Performance's
    // effects as the Single set and lose the real one.
    if (library_.performanceEffectsInForce == performance) return;
    // Set before the lock parameter is tested, so the mode is followed even while FX Chain Lock
    // keeps the effects in place.
    library_.performanceEffectsInForce = performance;
    // With the lock on the running effects stay and no set is stored.
    if (ParamValue(vzor::kParamFxChainLock) >= 0.5) return;
    const vzor::FxBlock current = GetFxBlock();
    const double currentDb = PatchVolumeDb();
    if (performance) {
      library_.parkedSingleFx = current;
      library_.parkedSinglePatchDb = currentDb;
      incoming = library_.parkedPerformanceFx;
      incomingDb = library_.parkedPerformancePatchDb;
    } else {
      library_.parkedPerformanceFx = current;
      library_.parkedPerformancePatchDb = currentDb;
      incoming = library_.parkedSingleFx;
      incomingDb = library_.parkedSinglePatchDb;
    }
  }
  ApplyFxBlock(incoming, reply);
  SetPatchVolume(incomingDb, reply);
}

// Installs the effects that come with a Performance, storing them as the parked Performance set
// and applying them unless FX Chain Lock is on.
void Kelvorin::ApplyPerformanceEffects(const vzor::FxBlock& block, double patchVolumeDb, nlohmann::json* reply) {
  bool apply = false;
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    const bool locked = ParamValue(vzor::kParamFxChainLock) >= 0.5;
    // The running effects are parked as the Single set only while they belong to Single mode. If a
    // Performance's set is in force, they belong to the Performance being replaced and are not
    // kept.
    if (!library_.performanceEffectsInForce && !locked) {
      library_.parkedSingleFx = GetFxBlock();
      library_.parkedSinglePatchDb = PatchVolumeDb();
    }
    library_.performanceEffectsInForce = true;
    // With the lock on the set is still stored, to be applied by a later
    // switch to it with the lock off.
    library_.parkedPerformanceFx = block;
    library_.parkedPerformancePatchDb = patchVolumeDb;
    apply = !locked;
  }
  if (apply) {
    ApplyFxBlock(block, reply);
    SetPatchVolume(patchVolumeDb, reply);
  }
  // Cleared after the values have been applied, so the new set begins as unedited.
  editor_.perfFxEdited.store(false, std::memory_order_release);
}

// The caller must hold stateMutex, as SelectPerformance does. On failure the model is left as it
// was.
void Kelvorin::LoadEmbeddedInitPerformance() {
  vzor::PerformanceModel& m = library_.model;
  const auto entry = vzor::PresetLibrary::FindBuiltinPerformance(std::string(vzor::kInitSingleReference));
  auto state = std::make_unique<vzor::PerformanceState>();
  if (!entry || !vzor::ReadPerformanceJson(entry->document, *state)) {
    vzor::Logger::Instance().Printf("Performance: %s", "Embedded Init.klp is not a valid Performance");
    return;
  }
  m.dormantPerformance = *state;
  m.performanceDormant = true;
  m.performancePath = std::string(vzor::kInitSingleReference);
  m.performanceDirty = false;
  // The built-in Performance starts with default effects and volume, replacing whatever set was
  // parked before.
  library_.parkedPerformanceFx = GetDefaultFxBlock();
  library_.parkedPerformancePatchDb = PatchVolumeDefaultDb();
}

// Copies the program change table into the active or dormant Performance. It takes no lock, so the
// caller must hold stateMutex.
void Kelvorin::ApplyProgramTableToPerformance() {
  vzor::PerformanceModel& m = library_.model;
  int32_t entries[128];
  vzor::ProgramTableToInts(m.programChangeTable, entries);
  uint8_t table[128];
  // A negative entry stands for the program's own number: at position 5, -1 becomes 5 while 40
  // stays 40.
  for (int i = 0; i < 128; ++i) table[i] = static_cast<uint8_t>(entries[i] < 0 ? i : entries[i]);
  if (m.performanceActive) {
    AdoptAudioSelectedPerformance();
    auto copy = std::make_unique<vzor::PerformanceState>(m.activePerformance);
    std::copy(std::begin(table), std::end(table), copy->programTable);
    m.activePerformance = *copy;
    // PublishPerformance loads the program change table back from this state, so negative entries
    // return as plain numbers.
    m.performanceGeneration = PublishPerformance(*copy, true);
    m.performanceDirty = true;
  } else if (m.performanceDormant) {
    // The audio thread does not play the dormant Performance, so it is changed in place;
    // SelectPerformance publishes it later.
    std::copy(std::begin(table), std::end(table), m.dormantPerformance.programTable);
  }
  editor_.uiRefreshPending.store(true, std::memory_order_release);
}

// Builds a restore point from either the active Performance or the current Single voice. Model
// data is copied under the mutex; running effects and the voice document are read after its
// release.
void Kelvorin::CaptureCurrentPatch() {
  vzor::RestorePoint point;
  bool performanceSetInForce = false;
  vzor::FxBlock parkedPerformance{};
  double parkedPerformanceDb = 0.0;
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    const vzor::PerformanceModel& m = library_.model;
    point.isPerformance = m.performanceActive;
    if (point.isPerformance) {
      *point.performance = m.activePerformance;
      point.performancePath = m.performancePath;
      point.performanceDirty = m.performanceDirty;
    }
    performanceSetInForce = library_.performanceEffectsInForce;
    parkedPerformance = library_.parkedPerformanceFx;
    parkedPerformanceDb = library_.parkedPerformancePatchDb;
  }
  if (point.isPerformance) {
    // If the Performance's set is not in force, the running effects belong to Single mode and the
    // parked set is the right one to keep.
    point.effects = performanceSetInForce ? GetFxBlock() : parkedPerformance;
    point.patchVolumeDb = performanceSetInForce ? PatchVolumeDb() : parkedPerformanceDb;
    point.effectsEdited = editor_.perfFxEdited.load(std::memory_order_acquire);
  } else {
    point.singleVoiceDocument = vzor::VoiceDocument::FromCurrentVoice(*this, library_.currentVoiceName);
    point.singleVoiceName = library_.currentVoiceName;
    point.singleVoicePath = library_.currentVoicePath;
  }
  point.valid = true;
  // Assigned when complete, so the earlier restore point stays until then.
  library_.restorePoint = std::move(point);
}

void Kelvorin::SetPatchVolume(double db, nlohmann::json* reply) {
  kit::IParam* param = GetParam(vzor::kParamPatchVolume);
  if (!param) return;
  // std::clamp does not remove a NaN, so non-finite values are replaced with the default first.
  if (!std::isfinite(db)) db = param->GetDefault();
  db = std::clamp(db, param->GetMin(), param->GetMax());
  const double normalized = std::clamp(param->ToNormalized(db), 0.0, 1.0);
  // Not an edit of the Performance's effects: the apply flag is raised.
  const bool wasApplying = editor_.fxApplying.exchange(true, std::memory_order_acq_rel);
  SetParameterValue(vzor::kParamPatchVolume, normalized);
  // Restores the earlier value instead of clearing the flag, so a caller that had already raised
  // it finds it still raised.
  editor_.fxApplying.store(wasApplying, std::memory_order_release);
  if (reply) {
    if (!reply->is_object()) *reply = nlohmann::json::object();
    (*reply)[std::to_string(vzor::kParamPatchVolume)] = normalized;
  }
}

// Takes stateMutex, like the five getters below, so none of them may be called with it held. The
// effect sets are returned as copies.
bool Kelvorin::IsMemoryProtected() {
  std::lock_guard<std::mutex> lock(library_.stateMutex);
  return library_.model.programReceive.memoryProtect;
}

bool Kelvorin::PerformanceEffectsInForce() {
  std::lock_guard<std::mutex> lock(library_.stateMutex);
  return library_.performanceEffectsInForce;
}

vzor::FxBlock Kelvorin::ParkedSingleEffects() {
  std::lock_guard<std::mutex> lock(library_.stateMutex);
  return library_.parkedSingleFx;
}

vzor::FxBlock Kelvorin::ParkedPerformanceEffects() {
  std::lock_guard<std::mutex> lock(library_.stateMutex);
  return library_.parkedPerformanceFx;
}

double Kelvorin::ParkedSinglePatchVolumeDb() {
  std::lock_guard<std::mutex> lock(library_.stateMutex);
  return library_.parkedSinglePatchDb;
}

double Kelvorin::ParkedPerformancePatchVolumeDb() {
  std::lock_guard<std::mutex> lock(library_.stateMutex);
  return library_.parkedPerformancePatchDb;
}
