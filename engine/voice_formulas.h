#pragma once
// Voice parameters and controller state turned into OPZ register values, the
// same way by both engines. Pure functions; safe on the audio thread.

#include <array>
#include <cstdint>

#include "engine/voice_params.h"

namespace vzor {

// A TX81Z value 0..99 widened to 0..255 (v x 165 >> 6); v must not be
// negative.
constexpr int ScaleTx81zValue(int v) { return v * 165 >> 6; }

// A controller position 0..1 as a MIDI value 0..127 (x 127 + 0.5 truncated);
// outside 0..1 clamped, not finite counts as 0.
int ControllerToMidi(double x);

// Total levels 0..127 of operators 1, 2, 3, 4 (index 0 to 3).
using OperatorLevels = std::array<std::uint8_t, 4>;

// What the total levels of a voice depend on besides the voice. The
// defaults are those of a Single voice, which has no part, pan or delay.
struct VoiceLevelInputs {
  int note = 60;               // key-on note; negative is levelled as 60
  int velocity = 100;          // 0..127
  double foot = 1.0;           // 0..1
  int ccVolume = 127;          // 0..127
  double breath = 0.0;         // 0..1
  int partVolume = -1;         // 0..99; -1 = use ccVolume
  int noteShift = 0;           // -24..24
  int delayAttenuation = -1;   // >= 0 for a delay repeat; -1 = an ordinary note
  int panGain = 0;             // 0..255, added to the carriers
  int panCompensation = -1;    // >= 0 replaces the volume term; -1 = none
};

OperatorLevels VoiceLevels(const VoiceParams& voice, const VoiceLevelInputs& in);

// Velocity (or delay) term of an operator level: x 0..255, sensitivity 0..7.
int VelocityTerm(int x, int sensitivity);

// Pitch in semitones for the key-code conversion. pitch: the folded note
// with any glide, in semitones; masterTuneCents: cents; bend: -1..1;
// breath: 0..1; noteShift: -24..24; detune: 0..14 (7 = none).
double VoicePitch(const VoiceParams& voice, double pitch, double masterTuneCents,
                  double bend, double breath, int noteShift, int detune);

// Controller positions 0..1 that reach the LFO depths.
struct LfoControllers {
  double modWheel = 0.0;
  double foot = 0.0;
  double breath = 0.0;
};

struct LfoDepthBytes {
  std::uint8_t amd = 0;         // OPZ AMD 0..127
  std::uint8_t pmd = 0;         // OPZ PMD 0..127
  std::uint8_t pitchDepth = 0;  // whole pitch depth 0..255
};

// depthScale: the LFO delay ramp's 0..255.
LfoDepthBytes LfoDepth(const LfoControllers& controllers, const VoiceParams& voice,
                       int depthScale);

}  // namespace vzor
