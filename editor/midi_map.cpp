// Controller handling on the audio thread, the take-over rule, the setters
// and the idle drains. The learn requests and the map files are in
// midi_map_requests.cpp and midi_map_files.cpp.

#include "editor/midi_map.h"

#include <algorithm>
#include <cmath>

#include "editor/message_tags.h"
#include "kit/plugin.h"

namespace vzor {

namespace {

// Normalised values no further apart than this count as equal when Takeover checks whether the
// target still holds what its controller last set.
constexpr double kSameValue = 1e-9;

// Anything outside 0..119 becomes -1, the mark of an empty slot. HandleCc rejects negative
// controllers, so an empty slot never matches there.
int32_t ValidController(int controller) { return controller >= 0 && controller <= 119 ? controller : -1; }

int RoundHalfAway(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

// The slots need an explicit -1 because 0 is a valid controller. The reset counters start equal to
// seenResets_, so no reset is pending, and an edge of -1 lets a first value of 64 or more step.
MidiMap::MidiMap(kit::Plugin& plugin, MidiMapHost& host) : plugin_(plugin), host_(host) {
  for (auto& c : cache_) c.store(-1, std::memory_order_relaxed);
  for (auto& c : stepCc_) c.store(-1, std::memory_order_relaxed);
  for (auto& c : mixerCc_) c.store(-1, std::memory_order_relaxed);
  for (auto& r : resets_) r.store(0, std::memory_order_relaxed);
  stepEdge_.fill(-1);
}

bool MidiMap::IsTarget(int64_t target) {
  return (target >= 0 && target < kParamTargets) || target == kPresetPrev || target == kPresetNext ||
         (target >= kMixerFirst && target < kMixerFirst + kMixerSlots);
}

// Expects a value within 0..127. It updates lastCc and, in jump and scale mode, the anchor; after
// an applied value the caller must store lastSent itself, because the target may round what it is
// given.
MidiMap::TakeoverResult MidiMap::Takeover(TakeoverState& r, int mode, int value, double current) {
  const double v = value / 127.0;
  switch (mode) {
    case kJump:
      r.anchor = v;
      r.lastCc = value;
      return {true, v};
    // The controller applies while the target still holds what it last set, or once it reaches or
    // passes the target. With current 0.5 the position is 63.5: a move from 60 to 70 crosses it
    // and applies, while 40 to 50 does not.
    case kPickup: {
      const double position = current * 127.0;
      const bool unchanged = r.lastSent >= 0.0 && std::fabs(current - r.lastSent) <= kSameValue;
      const bool meets = std::fabs(value - position) <= 0.5;
      const bool crossed = r.lastCc >= 0 && position >= std::min(r.lastCc, value) && position <= std::max(r.lastCc, value);
      r.lastCc = value;
      if (unchanged || meets || crossed) return {true, v};
      // Forgetting the sent value means the controller has to meet or cross the target again
      // before it applies.
      r.lastSent = -1.0;
      return {};
    }
    default: {
      // Scale: someone else moved the value since this controller set it,
      // so it moves on from where it is now.
      if (r.anchor < 0.0 || r.lastSent < 0.0 || std::fabs(current - r.lastSent) > kSameValue) r.anchor = current;
      const int previous = r.lastCc;
      r.lastCc = value;
      // The first message after a reset only gives a starting point, since a direction needs two
      // values.
      if (previous < 0 || value == previous) return {};
      const double d = value - previous;
      // Proportional to the travel left, so 127 reaches 1 and 0 reaches 0.
      double x = d > 0 ? r.anchor + d / (127 - previous) * (1.0 - r.anchor) : r.anchor + d / previous * r.anchor;
      x = std::clamp(x, 0.0, 1.0);
      // The anchor keeps the unrounded result, so small moves add up even when the target rounds
      // each of them to its own step.
      r.anchor = x;
      return {true, x};
    }
  }
}

// Comparing counters instead of clearing a flag leaves the shared word unwritten here, and several
// requests since the last look count as one reset.
bool MidiMap::TakeReset(int counter) {
  const uint32_t now = resets_[static_cast<size_t>(counter)].load(std::memory_order_relaxed);
  uint32_t& seen = seenResets_[static_cast<size_t>(counter)];
  if (now == seen) return false;
  seen = now;
  return true;
}

// Takeover records must be fetched through here, or a pending reset would be missed. The index is
// a parameter target or kParamTargets plus a mixer slot.
MidiMap::TakeoverState& MidiMap::Record(int index) {
  TakeoverState& record = records_[static_cast<size_t>(index)];
  if (TakeReset(index)) record.Reset();
  return record;
}

// One controller may drive several targets, so no loop stops at its first match.
void MidiMap::HandleCc(int controller, int value) {
  if (controller < 0 || controller > 119) return;  // channel mode messages are never the map's
  value = std::clamp(value, 0, 127);

  if (learnActive_.load(std::memory_order_relaxed) != 0) {
    // While learning, a controller only serves learning, also with no target.
    const int32_t target = selected_.load(std::memory_order_relaxed);
    if (IsTarget(target)) {
      // The controller goes in the upper 32 bits and the target in the lower: controller 7 for
      // target 10001 is 0x0000000700002711. DrainLearn takes them apart.
      learnFifo_.Push(static_cast<int64_t>((static_cast<uint64_t>(controller) << 32) | static_cast<uint32_t>(target)));
    }
    return;
  }

  int mode = knobMode_.load(std::memory_order_relaxed);
  // SetKnobMode stores its argument unchecked, so an unknown mode is treated as scale here.
  if (mode < kJump || mode > kScale) mode = kScale;

  if (host_.PlaysPerformance()) HandleMixer(controller, value, mode);

  for (int j = 0; j < kStepSlots; ++j) {
    if (stepCc_[static_cast<size_t>(j)].load(std::memory_order_relaxed) != controller) continue;
    int32_t& edge = stepEdge_[static_cast<size_t>(j)];
    // Counters from kRecords upwards belong to the step edges. After a reset the next value of 64
    // or more steps, even if the controller was already up.
    if (TakeReset(kRecords + j)) edge = -1;
    const int32_t previous = edge;
    edge = value;
    // One step per rise across 64: holding the controller up steps once.
    if (value >= 64 && previous < 64) stepFifo_.Push(j == 0 ? -1 : 1);
  }

  for (int i = 0; i < kParamTargets; ++i) {
    if (cache_[static_cast<size_t>(i)].load(std::memory_order_relaxed) == controller) HandleParam(i, value, mode);
  }
}

// Slots run part by part with four functions each: slot 13 is part 3, function 1. Changes are
// queued for DrainActions rather than made here, and only when they differ from the current state.
void MidiMap::HandleMixer(int controller, int value, int mode) {
  for (int t = 0; t < kMixerSlots; ++t) {
    if (mixerCc_[static_cast<size_t>(t)].load(std::memory_order_relaxed) != controller) continue;
    const int part = t / 4;
    const int function = t % 4;
    const MidiMapHost::PartMixer mixer = host_.AudioPartMixer(part);
    TakeoverState& record = Record(kParamTargets + t);
    if (function == 2) {
      const bool on = value >= 64;
      if (on != mixer.muted) actionFifo_.Push({part, 2, on ? 1 : 0});
      continue;
    }
    // A low value ends the solo only if this part holds it, so lowering one part's controller
    // leaves another part's solo alone. -1 stands for no solo.
    if (function == 3) {
      const int32_t solo = host_.SoloPart();
      if (value >= 64) {
        if (solo != part) actionFifo_.Push({part, 3, part});
      } else if (solo == part) {
        actionFifo_.Push({part, 3, -1});
      }
      continue;
    }
    // Pan is shifted from -100..100 to 0..200 so that both functions start at zero and divide by
    // their scale to a normalised value.
    const int current = function == 0 ? mixer.pan + 100 : mixer.volume;
    const double scale = function == 0 ? 200.0 : 99.0;
    const TakeoverResult r = Takeover(record, mode, value, current / scale);
    if (!r.apply) continue;
    // In jump mode a controller value of 64 gives volume 64 / 127 * 99 = 49.9, rounded to 50.
    const int n = RoundHalfAway(std::clamp(r.value, 0.0, 1.0) * scale);
    // The rounded value is remembered, because that is what the mixer will report once the edit is
    // made; the raw one would look like a move by someone else.
    record.lastSent = n / scale;
    if (n != current) actionFifo_.Push({part, function, n});
  }
}

void MidiMap::HandleParam(int target, int value, int mode) {
  int param = target;
  // An effect value stands for a knob position of its slot: it drives the
  // parameter the knob there shows for the slot's current type.
  if (target >= 107 && target <= 151 && (target - 107) % 9 != 0) {
    param = host_.MapFxKnobToParam(target);
    if (param < 0) return;  // no knob at that position: the record stays as it is
  }
  kit::IParam* p = plugin_.GetParam(param);
  if (!p) return;
  // The record belongs to the target, not to the mapped parameter, so it stays with the knob
  // position when the slot shows another parameter.
  TakeoverState& record = Record(target);
  const TakeoverResult r = Takeover(record, mode, value, p->GetNormalized());
  if (!r.apply) return;
  p->SetNormalized(r.value);
  plugin_.OnParamChange(param);
  // Read back after setting, since the parameter may have rounded the value.
  record.lastSent = p->GetNormalized();
  host_.PushParamValue(param, r.value);  // the editor shows it; the host is not told
}

// The controller must not be negative, as -1 would match the empty slots.
bool MidiMap::Claims(int controller) const {
  for (const auto& c : cache_) {
    if (c.load(std::memory_order_relaxed) == controller) return true;
  }
  for (const auto& c : stepCc_) {
    if (c.load(std::memory_order_relaxed) == controller) return true;
  }
  for (const auto& c : mixerCc_) {
    if (c.load(std::memory_order_relaxed) == controller) return true;
  }
  return false;
}

// Parameter 167 holds the controller of target 7. The plug-in's change handling has to reach this
// after such a parameter changes, because HandleCc reads only the cache.
void MidiMap::RefreshCcEntry(int target, bool alwaysReset) {
  if (target < 0 || target >= kParamTargets) return;
  const kit::IParam* p = plugin_.GetParam(kCcMapFirst + target);
  if (!p) return;
  const double plain = p->Value();
  // The range test comes before rounding, since converting NaN or a huge number to an integer
  // gives no usable result. Such values read as no controller.
  const int32_t cc = std::isfinite(plain) && plain > -2.0 && plain < 200.0 ? ValidController(RoundHalfAway(plain)) : -1;
  const int32_t old = cache_[static_cast<size_t>(target)].exchange(cc, std::memory_order_relaxed);
  if (alwaysReset || old != cc) RequestReset(target);
}

void MidiMap::RefreshCcCache(bool force) {
  for (int i = 0; i < kParamTargets; ++i) RefreshCcEntry(i, force);
}

// A controller outside 0..119 clears the slot. The edge is reset even when the controller stays
// the same.
void MidiMap::SetActionCc(int slot, int controller) {
  if (slot < 0 || slot >= kStepSlots) return;
  stepCc_[static_cast<size_t>(slot)].store(ValidController(controller), std::memory_order_relaxed);
  RequestReset(kRecords + slot);
}

void MidiMap::SetPerformanceCc(int slot, int controller) {
  if (slot < 0 || slot >= kMixerSlots) return;
  mixerCc_[static_cast<size_t>(slot)].store(ValidController(controller), std::memory_order_relaxed);
  RequestReset(kParamTargets + slot);
}

// The three getters answer -1 for an index out of range, just as for an empty slot.
int MidiMap::CachedCc(int target) const {
  return target >= 0 && target < kParamTargets ? cache_[static_cast<size_t>(target)].load(std::memory_order_relaxed) : -1;
}
int MidiMap::ActionCc(int slot) const {
  return slot >= 0 && slot < kStepSlots ? stepCc_[static_cast<size_t>(slot)].load(std::memory_order_relaxed) : -1;
}
int MidiMap::PerformanceCc(int slot) const {
  return slot >= 0 && slot < kMixerSlots ? mixerCc_[static_cast<size_t>(slot)].load(std::memory_order_relaxed) : -1;
}

void MidiMap::ResetAllTakeovers() {
  for (int c = 0; c < kCounters; ++c) RequestReset(c);
}

// Normalised 0 means none and each controller lies one 128th further: 7 becomes 8 / 128 = 0.0625.
// Values 120..127 are stored, but RefreshCcEntry caches them as -1, so they drive nothing.
void MidiMap::SetParamCc(int paramIdx, int controller) {
  if (paramIdx < 0 || paramIdx >= kParamTargets) return;
  const int cc = controller > 127 ? -1 : controller;
  // The kit's setter informs the host and runs the plug-in's change handling,
  // which refreshes the cache entry.
  plugin_.SetParameterValue(kCcMapFirst + paramIdx, (cc + 1) / 128.0);
}

// Clears assignments only; learn mode, the selected target and the knob mode stay. Step and mixer
// slots are not parameters, so they are cleared directly.
void MidiMap::Reset() {
  for (int i = 0; i < kParamTargets; ++i) {
    const kit::IParam* p = plugin_.GetParam(kCcMapFirst + i);
    // A parameter already at "none" is left alone: the host hears of the
    // ones that change.
    if (p && p->GetNormalized() != 0.0) plugin_.SetParameterValue(kCcMapFirst + i, 0.0);
  }
  for (int j = 0; j < kStepSlots; ++j) SetActionCc(j, -1);
  for (int t = 0; t < kMixerSlots; ++t) SetPerformanceCc(t, -1);
}

// Each word is loaded separately, so a change made on another thread meanwhile may show in part.
MidiLearnSnapshot MidiMap::Snapshot() const {
  MidiLearnSnapshot s;
  s.active = LearnActive();
  s.selectedTarget = SelectedTarget();
  for (int i = 0; i < kParamTargets; ++i) s.paramCc[static_cast<size_t>(i)] = CachedCc(i);
  for (int j = 0; j < kStepSlots; ++j) s.presetStepCc[static_cast<size_t>(j)] = ActionCc(j);
  for (int t = 0; t < kMixerSlots; ++t) s.mixerCc[static_cast<size_t>(t)] = PerformanceCc(t);
  return s;
}

void MidiMap::SendLearnState() { host_.SendMapMessage(MsgTag::kMidiLearnState, MidiLearnStateJson(Snapshot())); }

// Entries are applied in arrival order, so when several controllers moved for one target, the last
// one keeps it.
void MidiMap::DrainLearn() {
  bool taken = false;
  int64_t entry = 0;
  while (learnFifo_.Pop(entry)) {
    const auto target = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(entry) & 0xFFFFFFFFu));
    const auto cc = static_cast<int32_t>(static_cast<uint64_t>(entry) >> 32);
    if (cc < 0 || cc > 119) continue;
    if (target == kPresetPrev || target == kPresetNext) {
      SetActionCc(target - kPresetPrev, cc);
    } else if (target >= kMixerFirst && target < kMixerFirst + kMixerSlots) {
      SetPerformanceCc(target - kMixerFirst, cc);
    } else if (target >= 0 && target < kParamTargets) {
      SetParamCc(target, cc);
    } else {
      continue;
    }
    taken = true;
  }
  if (!taken) return;
  // Learning goes on: the editor selects the next target.
  selected_.store(-1, std::memory_order_relaxed);
  SendLearnState();
}

// Moves queued since the last idle call collapse into at most one edit per slot, made in slot
// order rather than arrival order.
void MidiMap::DrainActions() {
  std::array<int32_t, kMixerSlots> value{};
  std::array<bool, kMixerSlots> pending{};
  CcActionEntry e;
  while (actionFifo_.Pop(e)) {
    // These bounds keep the slot index within 0..31.
    if (e.part < 0 || e.part > 7 || e.function < 0 || e.function > 3) continue;
    const auto slot = static_cast<size_t>(e.part * 4 + e.function);
    value[slot] = e.value;  // a later move replaces an earlier one
    pending[slot] = true;
  }
  static constexpr int kKinds[3] = {12, 2, 13};  // pan, volume, mute
  for (int t = 0; t < kMixerSlots; ++t) {
    if (!pending[static_cast<size_t>(t)]) continue;
    const int part = t / 4;
    const int function = t % 4;
    const int32_t v = value[static_cast<size_t>(t)];
    if (function == 3) {
      // The exchange returns the former solo part, so setting the same one again does not mark the
      // library state changed.
      if (host_.ExchangeSoloPart(v) != v) host_.MarkLibraryStateChanged();
    } else {
      host_.SubmitMixerEdit(kKinds[function], part, v);  // refused without an active Performance
    }
  }
}

// Opposite steps cancel: 1, 1 and -1 become a single StepPreset(1), and a sum of zero does
// nothing.
void MidiMap::DrainPresetSteps() {
  int32_t step = 0;
  while (stepFifo_.Pop(step)) pendingSteps_ += step;
  // A preset action with a dialog open keeps the sum until it ends.
  if (pendingSteps_ == 0 || host_.PresetActionRunning()) return;
  const int steps = pendingSteps_;
  // Cleared before the call, so a drain nested inside StepPreset would not repeat the steps.
  pendingSteps_ = 0;
  host_.StepPreset(steps);
}

}  // namespace vzor
