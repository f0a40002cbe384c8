#include "engine/voice_formulas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/voice_tables.h"

namespace vzor {
namespace {

// A voice value held to its row's range: the formulas index tables and
// shift with it, so a voice array filled from elsewhere must not reach
// them out of range.
int Param(const VoiceParams& voice, int index) {
  return std::clamp(voice[index], VoiceParamMin(index), VoiceParamMax(index));
}

int OpParam(const VoiceParams& voice, int op, int row) {
  return Param(voice, OperatorParamIndex(op, row));
}

// Moves a key by whole octaves into 13..108, the span the chip's key codes
// cover; computed in one step so that a wild key cannot loop for long.
int FoldKey(std::int64_t k) {
  if (k < 13) k += 12 * ((13 - k + 11) / 12);
  if (k >= 109) k -= 12 * ((k - 109) / 12 + 1);
  return static_cast<int>(std::clamp<std::int64_t>(k, 13, 108));
}

// fmod is exact, so even a wild pitch lands inside the span.
double FoldPitch(double q) {
  auto wrap = [](double from, double x) {
    double r = std::fmod(x - from, 12.0);
    if (r < 0.0) r += 12.0;
    if (r >= 12.0) r = 0.0;  // -tiny + 12 rounds to 12
    return from + r;
  };
  if (q < 13.0) return wrap(13.0, q);
  if (q >= 109.0) return wrap(97.0, q);
  return q;
}

}  // namespace

int ControllerToMidi(double x) {
  if (!(x > 0.0)) return 0;  // also NaN
  if (x >= 1.0) return 127;
  return static_cast<int>(x * 127.0 + 0.5);
}

int VelocityTerm(int x, int sensitivity) {
  const int s = std::clamp(sensitivity, 0, 7);
  if (s == 0) return 0;
  return std::clamp(x, 0, 255) * s / 8 - 2 * s + 15;
}

OperatorLevels VoiceLevels(const VoiceParams& voice, const VoiceLevelInputs& in) {
  // Key for level scaling.
  const std::int64_t rawKey = std::int64_t{Param(voice, kTranspose)} + (in.note < 0 ? 60 : in.note) +
                              in.noteShift - 24;
  const int key = FoldKey(rawKey);

  // Volume attenuation, shared by the carriers.
  int volume;
  if (in.panCompensation >= 0) {
    volume = std::min(in.panCompensation, 255);
  } else if (in.partVolume < 0) {
    volume = 2 * (127 - std::clamp(in.ccVolume, 0, 127));
  } else {
    volume = 255 - ScaleTx81zValue(std::min(in.partVolume, 99));
  }
  const int fv = ScaleTx81zValue(Param(voice, kFootVolume));
  const int f = ControllerToMidi(in.foot);
  const int amount = volume + fv - (fv * f >> 7);
  const int volumeAttenuation = AttenuationCurve[std::clamp(amount, 0, 255)];

  // An algorithm outside 0..7 adds no carrier attenuation, so only operator 1
  // takes the volume terms then.
  const int algorithm = voice[kAlgorithm];
  const bool knownAlgorithm = algorithm >= 0 && algorithm < static_cast<int>(CarrierAttenuation.size());
  const int pan = std::clamp(in.panGain, 0, 255);
  const int egBias = ScaleTx81zValue(Param(voice, kBreathEgBias));
  const int x = ControllerToMidi(in.breath);
  const int levelScalingCurve = key >= 24 ? KeyScaleCurve[(key - 24) / 3] : 0;

  OperatorLevels levels{};
  for (int op = 1; op <= kOperatorCount; ++op) {
    const int ol = OpParam(voice, op, kOpOutputLevel);
    const int carrier = knownAlgorithm ? CarrierAttenuation[algorithm][op - 1] : 0;
    const int base = (ol == 0 ? 127 : 99 - ol) + carrier;

    int sum = 0;
    const int s = OpParam(voice, op, kOpKeyVelocitySensitivity);
    if (s != 0) {
      // A delay repeat takes its attenuation where a note takes its velocity.
      const int input =
          in.delayAttenuation >= 0 ? in.delayAttenuation : VelocityCurve[std::clamp(in.velocity, 1, 127)];
      sum += VelocityTerm(input, s);
    }
    if (op == 1 || carrier != 0) sum += pan + volumeAttenuation;

    const int e = OpParam(voice, op, kOpEgBiasSensitivity);
    if (e > 0 && egBias > 0) {
      const int t = egBias - (x * egBias >> 7);
      sum += AttenuationCurve[((e * 255 + 6) / 7) * t >> 8];
    }

    const int scaling = ScaleTx81zValue(OpParam(voice, op, kOpLevelScaling)) * levelScalingCurve / 256;

    levels[op - 1] = static_cast<std::uint8_t>(std::clamp(base + (scaling + sum) / 2, 0, 127));
  }
  return levels;
}

double VoicePitch(const VoiceParams& voice, double pitch, double masterTuneCents,
                  double bend, double breath, int noteShift, int detune) {
  // Pitch bend, through the unit's bend curve of the voice's range.
  if (!std::isfinite(bend)) bend = 0.0;
  const int b = static_cast<int>(std::lround(std::clamp(bend, -1.0, 1.0) * 64.0));
  const double bendOffset =
      PitchBendTable[Param(voice, kPitchBendRange)][std::clamp(b + 64, 0, 127)] / 64.0;

  // Breath pitch bias, in 1/64 semitone.
  const int bias = Param(voice, kBreathPitchBias);
  const int v = ControllerToMidi(breath) * BreathBiasTable[std::min(std::abs(bias - 50), 49)];
  int e = bias < 50 ? -((v + 7) / 8) : v / 8;
  e = std::clamp(e, -3072, 3072);

  if (!std::isfinite(pitch)) pitch = 60.0;
  double q = std::floor(pitch * 64.0) / 64.0 + noteShift + Param(voice, kTranspose) - 24;
  q = FoldPitch(q);

  const int band = std::clamp((static_cast<int>(q) - 13) / 4, 0, 23);
  const int d = DetuneTable[band][std::clamp(detune, 0, 14)];

  const double p = FoldPitch(q + e / 64.0);
  return p + d / 64.0 + masterTuneCents / 100.0 + bendOffset;
}

LfoDepthBytes LfoDepth(const LfoControllers& controllers, const VoiceParams& voice,
                       int depthScale) {
  const int w = ControllerToMidi(controllers.modWheel);
  const int f = ControllerToMidi(controllers.foot);
  const int b = ControllerToMidi(controllers.breath);
  const int depth = std::clamp(depthScale, 0, 255);
  auto term = [&](int index, int position) {
    return ScaleTx81zValue(Param(voice, index)) * position * 2 >> 8;
  };

  const int ampSum = term(kModWheelAmplitude, w) + term(kFootAmplitude, f) +
                     term(kBreathAmplitude, b) +
                     (ScaleTx81zValue(Param(voice, kLfoAmpModDepth)) * depth >> 8);
  const int pitchSum = std::min(term(kModWheelPitch, w) + term(kFootPitch, f) + term(kBreathPitch, b) +
                                    (ScaleTx81zValue(Param(voice, kLfoPitchModDepth)) * depth >> 8),
                                255);

  LfoDepthBytes bytes;
  bytes.amd = AmdCurve[std::min(ampSum, 255)];
  bytes.pmd = static_cast<std::uint8_t>(pitchSum >> 1);
  bytes.pitchDepth = static_cast<std::uint8_t>(pitchSum);
  return bytes;
}

}  // namespace vzor
