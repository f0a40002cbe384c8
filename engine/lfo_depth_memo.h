#pragma once
// The LFO depths of one LFO kept with everything they were worked out from:
// a part's own LFO asks for them at every run of its engine, and they change
// only with a controller, the voice's depth values or the delay ramp.
//
// Owned by its engine and used on the audio thread only.

#include <array>

#include "engine/voice_formulas.h"
#include "engine/voice_params.h"

namespace vzor {

class LfoDepthMemo {
 public:
  // LfoDepth(controllers, voice, depthScale), worked out again only when
  // one of its inputs differs from the last call's.
  const LfoDepthBytes& Get(const LfoControllers& controllers, const VoiceParams& voice, int depthScale) {
    if (!Holds(controllers, voice, depthScale)) {
      depth_ = LfoDepth(controllers, voice, depthScale);
      controllers_ = controllers;
      for (size_t i = 0; i < kInputs.size(); ++i) values_[i] = voice[kInputs[i]];
      depth_scale_ = depthScale;
      known_ = true;
    }
    return depth_;
  }

 private:
  // The voice values that LfoDepth reads.
  static constexpr std::array<int, 8> kInputs = {kModWheelAmplitude, kFootAmplitude, kBreathAmplitude,
                                                 kLfoAmpModDepth,    kModWheelPitch, kFootPitch,
                                                 kBreathPitch,       kLfoPitchModDepth};

  bool Holds(const LfoControllers& controllers, const VoiceParams& voice, int depthScale) const {
    if (!known_ || depthScale != depth_scale_ || controllers.modWheel != controllers_.modWheel ||
        controllers.foot != controllers_.foot || controllers.breath != controllers_.breath) {
      return false;
    }
    for (size_t i = 0; i < kInputs.size(); ++i) {
      if (voice[kInputs[i]] != values_[i]) return false;
    }
    return true;
  }

  bool known_ = false;
  LfoControllers controllers_;
  std::array<int, kInputs.size()> values_{};
  int depth_scale_ = 0;
  LfoDepthBytes depth_;
};

}  // namespace vzor
