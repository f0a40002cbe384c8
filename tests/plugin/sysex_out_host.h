#pragma once
// A host that records the plug-in's MIDI output in one list, short messages
// and SysEx together, so that their order shows. Fixed storage: it
// allocates nothing while a block runs.

#include <array>
#include <cstdint>

#include "kit/host_callbacks.h"

namespace vzor::test {

class OrderRecordingHost : public kit::HostCallbacks {
public:
  struct Event {
    bool sysex = false;
    uint8_t status = 0;  // short message status, or the SysEx's byte 5
    int32_t size = 0;
  };
  static constexpr int kMax = 4096;

  bool SendMidiMsg(const kit::IMidiMsg& msg) override {
    if (count < kMax) events[static_cast<size_t>(count++)] = {false, msg.mStatus, 2};
    return true;
  }
  bool SendSysEx(const kit::ISysEx& msg) override {
    if (count < kMax) events[static_cast<size_t>(count++)] = {true, msg.mSize > 5 ? msg.mData[5] : uint8_t{0}, msg.mSize};
    return true;
  }

  std::array<Event, kMax> events{};
  int count = 0;
};

}  // namespace vzor::test
