#pragma once
// A host without audio device, window or browser, for tests and tools. It
// makes the plug-in (through MakePlug or a given factory), resets it with a
// chosen rate and block size, feeds MIDI and SysEx at sample offsets, runs
// blocks and idle ticks, and records what the plug-in sends: MIDI and SysEx
// output, latency reports, parameter reports to the host, editor resize
// requests and the scripts sent to the editor page.
//
// The calling thread plays every role (audio thread for Process(), UI thread
// for Idle() and the editor). Process() allocates nothing once Reset() has
// sized the buffers (for up to kPreparedFrames frames) and the recordings
// (MIDI output beyond kMaxRecordedMidi messages or kSysExArenaBytes of SysEx
// is counted as dropped).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/host_callbacks.h"
#include "kit/make_plug.h"
#include "kit/plugin.h"
#include "kit/recording_web_view.h"

namespace kit {

class HeadlessHost final : public HostCallbacks {
 public:
  using Factory = std::function<std::unique_ptr<Plugin>(const InstanceInfo&)>;

  static constexpr size_t kMaxRecordedMidi = 65536;
  static constexpr size_t kSysExArenaBytes = 1 << 20;
  // Reset() sizes the buffers for Process() calls of up to this many frames
  // (or the block size when larger).
  static constexpr int kPreparedFrames = 8192;

  struct SysExRecord {
    int32_t offset;
    std::vector<uint8_t> bytes;
  };
  struct ParamReport {
    enum Kind { kValue, kBegin, kEnd } kind;
    int paramIdx;
    double normalized;
  };

  // Makes the plug-in through MakePlug().
  explicit HeadlessHost(EAPI api = EAPI::kAPIAPP)
      : HeadlessHost([](const InstanceInfo& info) { return std::unique_ptr<Plugin>(::MakePlug(info)); }, api) {}
  explicit HeadlessHost(const Factory& factory, EAPI api = EAPI::kAPIAPP);
  ~HeadlessHost() override;

  Plugin& Plug() { return *mPlug; }
  template <typename T>
  T& PlugAs() {
    return static_cast<T&>(*mPlug);
  }

  // Sets rate and block size, sizes the buffers and calls OnReset().
  void Reset(double sampleRate, int blockSize);
  // Queues a message for the next Process() at its offset in that block.
  void AddMidi(const IMidiMsg& msg) { mPendingMidi.push_back(msg); }
  void AddSysEx(int32_t offset, std::vector<uint8_t> bytes);
  // The transport of the following blocks; while running, the position
  // advances with every block.
  void SetTransport(double tempo, bool running, double ppqPos = 0.0);
  // Renders nFrames (any length; the plug-in sees pieces of at most the block
  // size) with the queued messages, into Output().
  void Process(int nFrames);
  const std::vector<double>& Output(int channel) const { return mOutputs.at(static_cast<size_t>(channel)); }
  // Runs n idle ticks.
  void Idle(int ticks = 1);

  // Editor: opens a recording web view (the editor-init function runs), and
  // reports the page as loaded when asked.
  void OpenEditor(bool pageLoaded = true);
  void CloseEditor();
  bool EditorOpen() const { return mPlug->HasWebView(); }
  // A text posted by the page.
  void PostFromPage(const std::string& jsonText) { mPlug->OnMessageFromWebView(jsonText.c_str()); }
  // Result text handed to script completions (none: nullptr).
  void SetScriptResult(std::optional<std::string> result) { mWebRecord.scriptResult = std::move(result); }

  // Recordings.
  const std::vector<IMidiMsg>& MidiOut() const { return mMidiOut; }
  std::vector<SysExRecord> SysExOut() const;
  const std::vector<int>& LatencyReports() const { return mLatencyReports; }
  const std::vector<ParamReport>& ParamReports() const { return mParamReports; }
  const std::vector<std::pair<int, int>>& ResizeRequests() const { return mResizeRequests; }
  const std::vector<std::string>& Scripts() const { return mWebRecord.scripts; }
  const RecordingWebView::Record& WebRecord() const { return mWebRecord; }
  uint64_t DroppedOutput() const { return mDroppedOutput; }
  void ClearRecordings();

  // HostCallbacks.
  void InformHostOfParamChange(int paramIdx, double normalized) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void SetLatency(int samples) override { mLatencyReports.push_back(samples); }
  bool SendMidiMsg(const IMidiMsg& msg) override;
  bool SendSysEx(const ISysEx& msg) override;
  bool EditorResize(int width, int height) override;

 private:
  void SizeBuffers(int nFrames);

  std::unique_ptr<Plugin> mPlug;
  TimeInfo mTime;
  std::vector<std::vector<double>> mInputs;
  std::vector<std::vector<double>> mOutputs;
  std::vector<double*> mInPtrs;
  std::vector<double*> mOutPtrs;
  std::vector<IMidiMsg> mPendingMidi;
  std::vector<SysExRecord> mPendingSysEx;
  std::vector<ISysEx> mPendingSysExViews;
  // Recorded during Process(): preallocated.
  std::vector<IMidiMsg> mMidiOut;
  struct SysExSpan {
    int32_t offset;
    size_t start;
    size_t size;
  };
  std::vector<SysExSpan> mSysExOut;
  std::vector<uint8_t> mSysExArena;
  uint64_t mDroppedOutput = 0;
  std::vector<int> mLatencyReports;
  std::vector<ParamReport> mParamReports;
  std::vector<std::pair<int, int>> mResizeRequests;
  RecordingWebView::Record mWebRecord;
};

}  // namespace kit
