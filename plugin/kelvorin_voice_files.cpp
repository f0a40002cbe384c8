// The plug-in's side of voice files: documents of the current voice, and
// voice values and the patch volume set from documents. UI thread.

#include <algorithm>
#include <cmath>
#include <string>

#include "plugin/kelvorin.h"
#include "presets/preset_library.h"

namespace vzor {

// Moves voices between the plug-in's parameters and JSON documents. Building a document starts
// from the current parameters or from a voice array. Applying a voice normalises each value, sets
// the parameter and records the result in the reply under its index. Both directions rely on the
// voice parameters having the indices 0 to kVoiceParamCount - 1.
nlohmann::json VoiceDocument::FromCurrentVoice(const Kelvorin& plugin, const std::string& name) {
  double values[kVoiceParamCount];
  for (int i = 0; i < kVoiceParamCount; ++i) values[i] = plugin.GetParam(i)->Value();
  return Build(VoiceParamsToJson(values), plugin.GetEffectsJson(), plugin.PatchVolumeDb(), name, kVersionText);
}

// Only the voice values come from the argument. Effects and patch volume are the defaults, so the
// plug-in's current ones stay out of the document.
nlohmann::json VoiceDocument::FromTx81zVoice(const Kelvorin& plugin, const VoiceParams& voice,
                                             const std::string& name) {
  nlohmann::json values = nlohmann::json::object();
  for (int i = 0; i < kVoiceParamCount; ++i) values[VoiceParamJsonKey(i)] = voice[static_cast<size_t>(i)];
  return Build(std::move(values), plugin.GetDefaultEffectsJson(), plugin.PatchVolumeDefaultDb(), name, kVersionText);
}

double VoiceDocument::PatchVolumeDb(const Kelvorin& plugin, const nlohmann::json& document) {
  const kit::IParam* param = plugin.GetParam(kParamPatchVolume);
  double db = param->GetDefault();
  if (document.is_object()) {
    const auto patch = document.find("patch");
    if (patch != document.end() && patch->is_object()) {
      const auto volume = patch->find("volumeDb");
      if (volume != patch->end() && volume->is_number()) db = volume->get<double>();
    }
  }
  // Has to come before the clamp, which would let a NaN through. An infinity also gives the
  // default, not a limit.
  if (!std::isfinite(db)) db = param->GetDefault();
  return std::clamp(db, param->GetMin(), param->GetMax());
}

}  // namespace vzor

namespace {

// The kit's normalisation of a real value, clamped to the range first and to
// 0..1 afterwards.
double Normalise(const kit::IParam& param, double value) {
  const double clamped = std::clamp(value, param.GetMin(), param.GetMax());
  return std::clamp(param.ToNormalized(clamped), 0.0, 1.0);
}

}  // namespace

// A member that is missing or not a number sets its parameter to the default, and a voice that is
// not an object does so for all of them, so no value of the previous voice remains. The reply must
// be an object or null, since string keys throw on other JSON types.
int Kelvorin::ApplyVoiceValues(const nlohmann::json& voice, nlohmann::json& reply) {
  for (int i = 0; i < vzor::kVoiceParamCount; ++i) {
    const kit::IParam& param = *GetParam(i);
    double value = param.GetDefault();
    if (voice.is_object()) {
      const auto member = voice.find(vzor::VoiceParamJsonKey(i));
      if (member != voice.end() && member->is_number()) value = member->get<double>();
    }
    if (!std::isfinite(value)) value = param.GetDefault();
    const double normalised = Normalise(param, value);
    SetParameterValue(i, normalised);
    reply[std::to_string(i)] = normalised;
  }
  return vzor::kVoiceParamCount;
}

int Kelvorin::ApplyVoiceIntArray(const vzor::VoiceParams& voice, nlohmann::json& reply) {
  for (int i = 0; i < vzor::kVoiceParamCount; ++i) {
    const double normalised = Normalise(*GetParam(i), voice[static_cast<size_t>(i)]);
    SetParameterValue(i, normalised);
    reply[std::to_string(i)] = normalised;
  }
  return vzor::kVoiceParamCount;
}

