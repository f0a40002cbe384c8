#include "engine/register_bytes.h"

#include <algorithm>

namespace vzor {

namespace {

int Op(const VoiceParams& v, int op, int row) { return v[OperatorParamIndex(op, row)]; }

CoarseRatio Coarse(const VoiceParams& v, int op) {
  return CoarseRatioTable[std::clamp(Op(v, op, kOpFrequency), 0, 63)];
}

}  // namespace

// In the unit's display order: ascending by its two-decimal ratio figures
// (DT2 steps shown as x1.41, x1.57, x1.73). That order differs from the true
// frequencies once: coarse 43 is 10 x 1.41 = 14.10 (14.14 as the chip sounds
// it) and 44 is 9 x 1.57 = 14.13 (14.12), so voices received by SysEx keep
// the ratio their coarse number meant on the unit.
const std::array<CoarseRatio, 64> CoarseRatioTable = {{
    {0, 0},  {0, 1},  {0, 2},  {0, 3},  {1, 0},  {1, 1},  {1, 2},  {1, 3},
    {2, 0},  {2, 1},  {3, 0},  {2, 2},  {2, 3},  {4, 0},  {3, 1},  {3, 2},
    {5, 0},  {3, 3},  {4, 1},  {6, 0},  {4, 2},  {4, 3},  {7, 0},  {5, 1},
    {5, 2},  {8, 0},  {6, 1},  {5, 3},  {9, 0},  {6, 2},  {7, 1},  {10, 0},
    {6, 3},  {7, 2},  {11, 0}, {8, 1},  {12, 0}, {7, 3},  {8, 2},  {9, 1},
    {13, 0}, {8, 3},  {14, 0}, {10, 1}, {9, 2},  {15, 0}, {11, 1}, {9, 3},
    {10, 2}, {12, 1}, {11, 2}, {10, 3}, {13, 1}, {12, 2}, {11, 3}, {14, 1},
    {13, 2}, {12, 3}, {15, 1}, {14, 2}, {13, 3}, {15, 2}, {14, 3}, {15, 3},
}};

const std::array<uint8_t, 100> LfoRateTable = {
    0,   31,  74,  89,  106, 114, 125, 133, 138, 144, 148, 153, 157, 161, 165, 167, 171,
    173, 176, 178, 181, 184, 185, 188, 189, 191, 194, 195, 197, 198, 200, 201, 203, 205,
    206, 207, 208, 210, 211, 212, 213, 214, 216, 217, 218, 219, 220, 221, 222, 223, 223,
    225, 226, 226, 227, 228, 229, 230, 231, 231, 232, 233, 234, 234, 235, 236, 237, 237,
    238, 238, 239, 240, 240, 241, 242, 242, 243, 244, 244, 245, 246, 246, 247, 247, 248,
    249, 249, 250, 250, 251, 251, 252, 252, 253, 253, 253, 254, 255, 255, 255};

uint8_t LfoRateByte(int speed) { return LfoRateTable[std::clamp(speed, 0, 99)]; }

uint8_t DetuneToDt1(int detune) {
  // The chip's DT1 is sign and magnitude: 1..3 raise, 5..7 lower.
  return static_cast<uint8_t>(detune >= 3 ? detune - 3 : 4 + (3 - detune));
}

uint8_t OperatorReg40Byte(const VoiceParams& v, int op) {
  const int frequency = std::clamp(Op(v, op, kOpFrequency), 0, 63);
  if (Op(v, op, kOpFixedFrequency) != 0) {
    return static_cast<uint8_t>((Op(v, op, kOpFixedFrequencyRange) & 7) << 4 | frequency >> 2);
  }
  return static_cast<uint8_t>((DetuneToDt1(Op(v, op, kOpDetune)) & 7) << 4 |
                              CoarseRatioTable[frequency].mul);
}

uint8_t OperatorReg80Byte(const VoiceParams& v, int op) {
  return static_cast<uint8_t>(Op(v, op, kOpRateScaling) << 6 |
                              (Op(v, op, kOpFixedFrequency) != 0 ? 0x20 : 0) |
                              (Op(v, op, kOpAttackRate) & 0x1F));
}

uint8_t OperatorRegA0Byte(const VoiceParams& v, int op) {
  return static_cast<uint8_t>((Op(v, op, kOpAmplitudeModEnable) != 0 ? 0x80 : 0) |
                              (Op(v, op, kOpDecay1Rate) & 0x1F));
}

uint8_t OperatorRegC0Byte(const VoiceParams& v, int op) {
  return static_cast<uint8_t>(Coarse(v, op).dt2 << 6 | (Op(v, op, kOpDecay2Rate) & 0x1F));
}

uint8_t OperatorRegE0Byte(const VoiceParams& v, int op) {
  // The TX81Z's sustain level counts up, the chip's decay level counts down.
  return static_cast<uint8_t>((15 - Op(v, op, kOpDecay1Level)) << 4 |
                              (Op(v, op, kOpReleaseRate) & 0x0F));
}

uint8_t ChannelReg20Byte(const VoiceParams& v) {
  return static_cast<uint8_t>(0x80 | (v[kFeedback] << 3 & 0x38) | (v[kAlgorithm] & 7));
}

uint8_t ChannelReg38Byte(const VoiceParams& v) {
  return static_cast<uint8_t>((v[kPitchModSensitivity] << 4 & 0x70) |
                              (v[kAmpModSensitivity] & 3));
}

uint8_t LfoWaveSyncByte(const VoiceParams& v) {
  return static_cast<uint8_t>((v[kLfoSync] << 4 & 0x10) | (v[kLfoWave] & 3));
}

}  // namespace vzor
