#pragma once
// Short MIDI messages and SysEx messages with their sample offset in the
// current block.

#include <cstdint>

namespace kit {

struct IMidiMsg {
  enum EStatusMsg : uint8_t {
    kNone = 0,
    kNoteOff = 8,
    kNoteOn = 9,
    kPolyAftertouch = 10,
    kControlChange = 11,
    kProgramChange = 12,
    kChannelAftertouch = 13,
    kPitchWheel = 14,
  };

  int32_t mOffset = 0;  // sample offset in the block
  uint8_t mStatus = 0;
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;

  IMidiMsg() = default;
  IMidiMsg(int32_t offset, uint8_t status, uint8_t data1, uint8_t data2)
      : mOffset(offset), mStatus(status), mData1(data1), mData2(data2) {}

  // High nibble of a channel message; kNone for system messages (0xF0 and up)
  // and data bytes.
  EStatusMsg StatusMsg() const {
    const uint8_t high = mStatus >> 4;
    return (high >= 8 && high <= 14) ? static_cast<EStatusMsg>(high) : kNone;
  }
  int Channel() const { return mStatus & 0x0F; }
  int NoteNumber() const { return mData1; }
  int Velocity() const { return mData2; }
  int ControlChangeIdx() const { return mData1; }
  // -1 .. just under 1 from the 14-bit value.
  double PitchWheel() const { return ((mData2 - 64) * 128 + mData1) / 8192.0; }

  static IMidiMsg NoteOn(int channel, int note, int velocity, int offset = 0) {
    return {offset, static_cast<uint8_t>(0x90 | (channel & 0x0F)), static_cast<uint8_t>(note & 0x7F),
            static_cast<uint8_t>(velocity & 0x7F)};
  }
  static IMidiMsg NoteOff(int channel, int note, int velocity = 0, int offset = 0) {
    return {offset, static_cast<uint8_t>(0x80 | (channel & 0x0F)), static_cast<uint8_t>(note & 0x7F),
            static_cast<uint8_t>(velocity & 0x7F)};
  }
  static IMidiMsg ControlChange(int channel, int controller, int value, int offset = 0) {
    return {offset, static_cast<uint8_t>(0xB0 | (channel & 0x0F)), static_cast<uint8_t>(controller & 0x7F),
            static_cast<uint8_t>(value & 0x7F)};
  }
};

// A SysEx message does not own its bytes: they live as long as the call that
// hands it over.
struct ISysEx {
  int32_t mOffset = 0;
  const uint8_t* mData = nullptr;
  int32_t mSize = 0;

  ISysEx() = default;
  ISysEx(int32_t offset, const uint8_t* data, int32_t size) : mOffset(offset), mData(data), mSize(size) {}
};

}  // namespace kit
