#pragma once
// A plug-in whose output is its running frame count (frame n plays n), so
// that tests can see whether frames were lost, doubled or reordered; it
// records block lengths and the messages it gets.

#include <atomic>
#include <vector>

#include "kit/plugin.h"

namespace kit_test {

class CountingPlug : public kit::Plugin {
 public:
  static kit::Config MakeConfig() {
    kit::Config c;
    c.channelIOStr = "0-2";
    return c;
  }
  explicit CountingPlug(const kit::InstanceInfo& info = {}) : kit::Plugin(MakeConfig(), info) {
    blockLengths.reserve(1 << 16);
    midi.reserve(1 << 16);
    sysexSizes.reserve(1 << 12);
  }

  void ProcessMidiMsg(const kit::IMidiMsg& msg) override { midi.push_back(msg); }
  void ProcessSysEx(const kit::ISysEx& msg) override { sysexSizes.push_back(msg.mSize); }
  void ProcessBlock(kit::sample**, kit::sample** outputs, int nFrames) override {
    blockLengths.push_back(nFrames);
    for (int i = 0; i < nFrames; ++i) {
      outputs[0][i] = static_cast<double>(mFrame);
      outputs[1][i] = -static_cast<double>(mFrame);
      ++mFrame;
    }
  }
  void OnReset() override { mFrame = 0; }

  std::vector<int> blockLengths;
  std::vector<kit::IMidiMsg> midi;
  std::vector<int> sysexSizes;

 private:
  int64_t mFrame = 0;
};

}  // namespace kit_test
