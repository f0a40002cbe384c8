/*
 * Echoes incoming messages to the output as they arrive and queues MIDI, which ProcessBlock drains
 * frame by frame into a held-note count that becomes the sample value on both channels. The
 * parameter, message, idle and reset callbacks append to public members that the tests read
 * directly. The parameter ranges, tags and payloads are fixed because tests compare the resulting
 * numbers and script text exactly.
 */
#pragma once
// A tiny instrument for the kit's tests: it plays "1.0 per held note" as a
// DC level, passes MIDI and SysEx through, reports a latency of an eighth of
// the block size, and records what the kit calls.

#include <atomic>
#include <string>
#include <vector>

#include "kit/midi_queue.h"
#include "kit/plugin.h"

namespace kit_test {

inline kit::Config DummyConfig() {
  kit::Config c;
  c.nParams = 3;
  c.channelIOStr = "0-2";
  c.pluginName = c.productName = "Dummy";
  c.mfrName = "Tests";
  c.vendorVersion = kit::PackVersion(1, 0, 2);
  c.uniqueID = kit::FourCC("DUMY");
  c.mfrID = kit::FourCC("Test");
  c.plugDoesMidiIn = c.plugDoesMidiOut = true;
  c.plugType = kit::EPlugType::kInstrument;
  c.plugHasUI = true;
  c.plugWidth = 1420;
  c.plugHeight = 900;
  c.plugMinWidth = 1020;
  c.plugMinHeight = 620;
  c.plugMaxWidth = c.plugMaxHeight = 100000;
  c.plugHostResize = true;
  return c;
}

class DummyPlug : public kit::Plugin {
 public:
  struct Change {
    int idx;
    int source;  // -1 for the form without a source
  };

  explicit DummyPlug(const kit::InstanceInfo& info) : kit::Plugin(DummyConfig(), info), mQueue(64) {
    // The range -30..12 puts the default 0 dB at 30 / 42, which the editor receives as 0.714286.
    GetParam(0)->InitGain("Volume", 0, -30, 12, 0.5);
    // Four entries give the plain values 0..3, so a normalized 0.5 lands on 1.5 and is stored as
    // 2.
    GetParam(1)->InitEnum("Mode", 1, {"A", "B", "C", "D"}, 0, "Settings");
    GetParam(2)->InitDouble("CC Map: Volume", -1, -1, 127, 1, "", kit::IParam::kFlagCannotAutomate, "MIDI Learn");
    SetMaxJSStringLength(262144);
    SetEditorInitFunc([this] { LoadFile("/nonexistent/web/index.html"); });
  }

  void ProcessMidiMsg(const kit::IMidiMsg& msg) override {
    SendMidiMsg(msg);
    // Program changes are echoed above but kept out of the queue, since they don't affect the held
    // count.
    if (msg.StatusMsg() != kit::IMidiMsg::kProgramChange) mQueue.Add(msg);
  }
  void ProcessSysEx(const kit::ISysEx& msg) override { SendSysEx(msg); }

  void ProcessBlock(kit::sample**, kit::sample** outputs, int nFrames) override {
    maxFrames = std::max(maxFrames, nFrames);
    tempoSeen.push_back(GetTempo());
    ppqSeen.push_back(GetPPQPos());
    runningSeen.push_back(GetTransportIsRunning());
    for (int i = 0; i < nFrames; ++i) {
      // Events take effect on their own frame: a note on at 10 and its note off at 30 give 1.0 on
      // frames 10 to 29.
      while (!mQueue.Empty() && mQueue.Peek().mOffset <= i) {
        const kit::IMidiMsg& m = mQueue.Peek();
        // A note on with velocity 0 is a release in MIDI, so it fails this test and is counted
        // down by the next branch.
        if (m.StatusMsg() == kit::IMidiMsg::kNoteOn && m.Velocity() > 0) ++mHeld;
        else if (m.StatusMsg() == kit::IMidiMsg::kNoteOff || m.StatusMsg() == kit::IMidiMsg::kNoteOn) --mHeld;
        mQueue.Remove();
      }
      outputs[0][i] = outputs[1][i] = mHeld;
    }
    mQueue.Flush(nFrames);
  }

  void OnReset() override {
    ++resets;
    mQueue.Clear();
    // Block sizes 64 and 512 report latencies of 8 and 64.
    SetLatency(GetBlockSize() / 8);
  }

  void OnParamChange(int idx, kit::EParamSource source) override { changes.push_back({idx, source}); }
  void OnParamChangeUI(int idx, kit::EParamSource source) override { uiChanges.push_back({idx, source}); }

  void OnIdle() override {
    idles.fetch_add(1);
    // At the default 120 BPM this sends 0.12.
    SendControlValueFromDelegate(5, GetTempo() / 1000.0);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    SendArbitraryMsgFromDelegate(200, 4, bytes);
  }

  bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override {
    // Null data is stored as an empty string, whatever size came with it.
    messages.push_back({msgTag, ctrlTag, std::string(static_cast<const char*>(data), data ? dataSize : 0)});
    return msgTag != 999;
  }

  void OnWebContentLoaded() override {
    // Tests check this script order: descriptions, then values, then the viewport query.
    SendParamDescriptions();
    SendAllParamValues();
    EvaluateJavaScript("JSON.stringify({iw: window.innerWidth})", [this](const char* result) {
      // A null result is kept as text, so it differs from a callback that did not run, which
      // leaves viewport empty.
      viewport = result ? result : "(null)";
    });
  }

  struct Message {
    int tag, ctrl;
    std::string bytes;
  };

  int maxFrames = 0;
  int resets = 0;
  std::vector<double> tempoSeen, ppqSeen;
  std::vector<bool> runningSeen;
  std::vector<Change> changes, uiChanges;
  std::vector<Message> messages;
  std::atomic<int> idles{0};
  std::string viewport;

 private:
  kit::IMidiQueue mQueue;
  int mHeld = 0;
};

}  // namespace kit_test
