#pragma once
// Short MIDI messages and SysEx messages with their sample offset in the
// current block.

#include <cstddef>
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

  // Bytes of a short message with this status byte: 3 for note, key
  // pressure, controller, pitch bend and song position; 2 for program
  // change, channel pressure, time code and song select; 1 for tune request
  // and real-time messages. 0 for what is no short message: a data byte in
  // the status place, SysEx start and end, and the undefined F4 and F5.
  static int SizeOf(uint8_t status) {
    if (status < 0x80) return 0;
    if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
    switch (status) {
      case 0xF1:
      case 0xF3: return 2;
      case 0xF2: return 3;
      case 0xF6: return 1;
      default: return status >= 0xF8 ? 1 : 0;
    }
  }
  // This message's length on the wire (its unused data bytes are not sent).
  int Size() const { return SizeOf(mStatus); }
  // A status byte that starts a short message, and data bytes below 0x80
  // for as many as the message has.
  bool IsValid() const {
    const int size = Size();
    return size > 0 && (size < 2 || mData1 < 0x80) && (size < 3 || mData2 < 0x80);
  }
  // Takes one short message from raw bytes (exactly its length; unused data
  // bytes become 0). False for anything that is not one valid message.
  static bool FromBytes(const uint8_t* bytes, size_t size, int32_t offset, IMidiMsg& out) {
    if (bytes == nullptr || size == 0 || static_cast<int>(size) != SizeOf(bytes[0])) return false;
    const IMidiMsg msg(offset, bytes[0], size > 1 ? bytes[1] : 0, size > 2 ? bytes[2] : 0);
    if (!msg.IsValid()) return false;
    out = msg;
    return true;
  }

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
