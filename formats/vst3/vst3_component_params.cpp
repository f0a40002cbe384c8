// The edit controller: parameter descriptions, values, texts and the MIDI
// mapping parameters.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/vst3/vst3_component.h"
#include "formats/vst3/vst3_executor.h"
#include "formats/vst3/vst3_text.h"
#include "kit/plugin.h"

namespace vst3 {
namespace {

// Parameters 0..159 are the automatable ones; 160..319 carry the learned
// controllers in the state and are hidden from automation.
constexpr int kAutomatableParams = 160;

// The range is half-open and must be tested before an id is used as a plug-in index: the methods
// below cast the id to int for GetParam, which knows nothing of the mapping block.
bool IsMappingId(ParamID id) { return id >= kMidiMapFirstId && id < kMidiMapFirstId + kMidiMapParams; }

// Undoes the packing done by getMidiControllerAssignment: the quotient is the channel, the
// remainder the controller. An offset of kMidiMapControllers + 7 gives "MIDI Ch 2 CC 7", because
// the channel is counted from 1 in the title alone. The id must already have passed IsMappingId.
std::string MappingTitle(ParamID id) {
  const int k = static_cast<int>(id - kMidiMapFirstId);
  const int channel = k / kMidiMapControllers + 1, controller = k % kMidiMapControllers;
  char text[64];
  if (controller == kAfterTouch)
    std::snprintf(text, sizeof text, "MIDI Ch %d Pressure", channel);
  else if (controller == kPitchBend)
    std::snprintf(text, sizeof text, "MIDI Ch %d Pitch Bend", channel);
  else
    std::snprintf(text, sizeof text, "MIDI Ch %d CC %d", channel, controller);
  return text;
}

}  // namespace

// This sum is also the upper bound in getParameterInfo, so the two must change together.
int32 Vst3Component::getParameterCount() { return mPlug->NParams() + kMidiMapParams; }

// The index runs over the plug-in's parameters first, where index and id are equal, then over the
// mapping parameters, whose ids start at kMidiMapFirstId instead. Index NParams() therefore
// describes id kMidiMapFirstId.
tresult Vst3Component::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  const int nPlug = mPlug->NParams();
  if (paramIndex < 0 || paramIndex >= nPlug + kMidiMapParams) return kInvalidArgument;
  // Fields not set below stay zero, among them the units and the step count of the mapping
  // parameters, which makes those continuous.
  std::memset(&info, 0, sizeof info);
  if (paramIndex >= nPlug) {
    info.id = kMidiMapFirstId + static_cast<ParamID>(paramIndex - nPlug);
    const std::string title = MappingTitle(info.id);
    CopyUtf16(info.title, 128, title);
    CopyUtf16(info.shortTitle, 128, title);
    // A pitch wheel rests in the middle of its range, the other controllers at zero.
    info.defaultNormalizedValue = (paramIndex - nPlug) % kMidiMapControllers == kPitchBend ? 0.5 : 0.0;
    info.flags = kParamIsHidden;
    return kResultOk;
  }
  const kit::IParam* p = mPlug->GetParam(paramIndex);
  info.id = static_cast<ParamID>(paramIndex);
  CopyUtf16(info.title, 128, p->GetName());
  CopyUtf16(info.shortTitle, 128, p->GetName());
  CopyUtf16(info.units, 128, p->GetLabel());
  info.defaultNormalizedValue = p->GetDefault(true);
  info.unitId = 0;
  // Enumerations (as lists), booleans and integers are discrete: n + 1 values.
  switch (p->Type()) {
    case kit::IParam::kTypeEnum:
      // Rounded, not truncated, so a range that comes out as 2.9999 still gives 3 steps. A step
      // count is one less than the number of values: 3 steps are 4 list entries.
      info.stepCount = static_cast<int32>(std::lround(p->GetRange()));
      info.flags |= kParamIsList;
      break;
    case kit::IParam::kTypeBool: info.stepCount = 1; break;
    case kit::IParam::kTypeInt: info.stepCount = static_cast<int32>(std::lround(p->GetRange())); break;
    default: info.stepCount = 0; break;
  }
  // Added with |=, so an enumeration keeps the list flag set above.
  if (paramIndex < kAutomatableParams)
    info.flags |= kParamCanAutomate;
  else
    info.flags |= kParamIsHidden;
  return kResultOk;
}

tresult Vst3Component::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
  if (string == nullptr || !std::isfinite(valueNormalized)) return kInvalidArgument;
  if (IsMappingId(id)) {
    CopyUtf16(string, 128, kit::FormatNumber(valueNormalized, 3));
    return kResultOk;
  }
  const kit::IParam* p = mPlug->GetParam(static_cast<int>(id));
  if (p == nullptr) return kInvalidArgument;
  CopyUtf16(string, 128, p->GetDisplay(p->FromNormalized(valueNormalized)));
  return kResultOk;
}

// The output is written on success only. Text that can't be read gives kResultFalse, an unknown id
// kInvalidArgument.
tresult Vst3Component::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
  if (string == nullptr) return kInvalidArgument;
  const std::string text = Utf16ToUtf8(string, 128);
  if (IsMappingId(id)) {
    double v = 0.0;
    if (!kit::ParseNumber(text, v)) return kResultFalse;
    // Typed numbers beyond the range go to its edge: "1.5" becomes 1.0.
    valueNormalized = std::clamp(v, 0.0, 1.0);
    return kResultOk;
  }
  const kit::IParam* p = mPlug->GetParam(static_cast<int>(id));
  if (p == nullptr) return kInvalidArgument;
  double plain = 0.0;
  if (!p->FromDisplay(text, plain)) return kResultFalse;
  valueNormalized = p->ToNormalized(plain);
  return kResultOk;
}

// Mapping parameters have no plain scale of their own, so for them, as for unknown ids, the value
// passes through unchanged. plainParamToNormalized does the same, which keeps the two inverse
// there.
ParamValue Vst3Component::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
  const kit::IParam* p = IsMappingId(id) ? nullptr : mPlug->GetParam(static_cast<int>(id));
  return p ? p->FromNormalized(valueNormalized) : valueNormalized;
}

ParamValue Vst3Component::plainParamToNormalized(ParamID id, ParamValue plainValue) {
  const kit::IParam* p = IsMappingId(id) ? nullptr : mPlug->GetParam(static_cast<int>(id));
  return p ? p->ToNormalized(plainValue) : plainValue;
}

// The id must be a mapping id, since the subtraction is unsigned and the index isn't checked.
// Relaxed order is enough because each value stands alone and announces no other data.
ParamValue Vst3Component::MappingValue(ParamID id) const {
  return mMappingValues[id - kMidiMapFirstId].load(std::memory_order_relaxed);
}

ParamValue Vst3Component::getParamNormalized(ParamID id) {
  if (IsMappingId(id)) return MappingValue(id);
  const kit::IParam* p = mPlug->GetParam(static_cast<int>(id));
  return p ? p->GetNormalized() : 0.0;
}

tresult Vst3Component::setParamNormalized(ParamID id, ParamValue value) {
  if (!std::isfinite(value)) return kInvalidArgument;
  if (IsMappingId(id)) {
    // The controller's view only: the MIDI arrives through process.
    mMappingValues[id - kMidiMapFirstId].store(std::clamp(value, 0.0, 1.0), std::memory_order_relaxed);
    return kResultOk;
  }
  kit::IParam* p = mPlug->GetParam(static_cast<int>(id));
  if (p == nullptr) return kInvalidArgument;
  // The state calls hold this same mutex while they serialize or restore, so a host edit can't
  // land in the middle of either. The mapping branch above works on atomics and needs no lock.
  std::lock_guard<std::mutex> ui(UiMutex());
  // Only a new value goes through the host path: hosts echo values back.
  if (p->FromNormalized(value) != p->Value()) mPlug->SetParameterValueFromHost(static_cast<int>(id), value);
  return kResultOk;
}

// Packs channel and controller into one id, which MappingTitle and ReadInput take apart again; a
// change to this layout must be made in all three. Channels count from 0 here, so channel 1 with
// controller 7 is kMidiMapFirstId + kMidiMapControllers + 7.
tresult Vst3Component::getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                    ParamID& id) {
  if (busIndex != 0 || channel < 0 || channel >= kMidiMapChannels || midiControllerNumber < 0 ||
      midiControllerNumber >= kMidiMapControllers)
    return kResultFalse;
  id = kMidiMapFirstId + static_cast<ParamID>(channel * kMidiMapControllers + midiControllerNumber);
  return kResultTrue;
}

tresult Vst3Component::setComponentState(IBStream*) {
  // One object holds both sides: the component's setState has the values.
  return kResultOk;
}

}  // namespace vst3
