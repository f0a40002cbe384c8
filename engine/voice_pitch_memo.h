#pragma once
// A voice's pitch before its LFO offsets, kept with everything it was worked
// out from: an LFO step moves only the offsets, and re-pitches every voice of
// its part at each step.
//
// Owned by its engine and used on the audio thread only.

#include <bit>
#include <cstdint>

#include "engine/voice_formulas.h"
#include "engine/voice_params.h"

namespace vzor {

class VoicePitchMemo {
 public:
  // VoicePitch of the same arguments, worked out again only when one of
  // them differs from the last call's.
  double Get(const VoiceParams& voice, double pitch, double masterTuneCents, double bend, double breath,
             int noteShift, int detune) {
    const int range = voice[kPitchBendRange];
    const int bias = voice[kBreathPitchBias];
    const int transpose = voice[kTranspose];
    // Compared bit for bit: a NaN input (which VoicePitch replaces) must
    // still hit, and -0 must not pass for +0.
    if (!known_ || !Same(pitch, pitch_) || !Same(masterTuneCents, master_tune_) || !Same(bend, bend_) ||
        !Same(breath, breath_) || noteShift != note_shift_ || detune != detune_ || range != range_ ||
        bias != bias_ || transpose != transpose_) {
      value_ = VoicePitch(voice, pitch, masterTuneCents, bend, breath, noteShift, detune);
      pitch_ = pitch;
      master_tune_ = masterTuneCents;
      bend_ = bend;
      breath_ = breath;
      note_shift_ = noteShift;
      detune_ = detune;
      range_ = range;
      bias_ = bias;
      transpose_ = transpose;
      known_ = true;
    }
    return value_;
  }

 private:
  static bool Same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

  bool known_ = false;
  double pitch_ = 0.0;
  double master_tune_ = 0.0;
  double bend_ = 0.0;
  double breath_ = 0.0;
  int note_shift_ = 0;
  int detune_ = 0;
  int range_ = 0;
  int bias_ = 0;
  int transpose_ = 0;
  double value_ = 0.0;
};

}  // namespace vzor
