#pragma once
// The plug-in object: one per instance, owning both engines, the output path,
// the effect chain, the Performance hand-over and every queue between the
// audio thread and the UI thread. It is large and is allocated once, when the
// instance is made; nothing of size is allocated on the audio thread.
//
// Threads: ProcessMidiMsg, ProcessSysEx and ProcessBlock run on the audio
// thread; OnReset in the reset context (never during a block); OnParamChange
// on whichever thread sets a parameter; the rest on the UI thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "engine/analog_out_filter.h"
#include "engine/output_stage.h"
#include "engine/resampler.h"
#include "dsp/effect_chain.h"
#include "dsp/fx_block.h"
#include "dsp/fx_handover.h"
#include "editor/midi_learn_state.h"
#include "editor/window_state.h"
#include "engine/single_voice_engine.h"
#include "hardware/hardware_link.h"
#include "kit/midi_queue.h"
#include "kit/plugin.h"
#include "kit/spsc_ring.h"
#include "kit/triple_buffer.h"
#include "midi/midi_port_io.h"
#include "performance/performance_engine.h"
#include "presets/preset_library.h"
#include "performance/performance_handover.h"
#include "plugin/param_ids.h"

namespace vzor {

inline constexpr const char* kVersionText = "1.0.2";
inline constexpr int kMaxJSStringLength = 262144;

// Parameter changes made by the audio thread, for the UI thread to announce
// to the host and the editor.
struct ParamFifoEntry {
  int64_t index = 0;
  double normalized = 0.0;
};

// SysEx from the host, on its way to the UI thread.
struct HostSysExSlot {
  static constexpr int kMaxBytes = 4104;
  int32_t offset = 0;
  int32_t size = 0;
  uint8_t data[kMaxBytes] = {};
};

struct CcLearnEntry {
  int32_t controller = 0;
  int32_t target = 0;
};
struct CcActionEntry {
  int32_t part = 0;
  int32_t function = 0;  // 0 pan, 1 volume, 2 mute, 3 solo
  int32_t value = 0;
};

// The MIDI learn knob takeover of one learned parameter.
struct KnobTakeover {
  std::atomic<int32_t> state{-1};  // -1: not yet known
  std::atomic<double> lastValue{-1.0};
  std::atomic<double> lastTarget{-1.0};
  void Reset() {
    state.store(-1, std::memory_order_relaxed);
    lastValue.store(-1.0, std::memory_order_relaxed);
    lastTarget.store(-1.0, std::memory_order_relaxed);
  }
};

}  // namespace vzor

class Kelvorin final : public kit::Plugin {
public:
  using ParamFifo = kit::SpscRing<vzor::ParamFifoEntry, 257>;
  using HostSysExRing = kit::SpscRing<vzor::HostSysExSlot, 65>;
  using CcLearnFifo = kit::SpscRing<vzor::CcLearnEntry, 65>;
  using CcActionFifo = kit::SpscRing<vzor::CcActionEntry, 129>;
  using PresetStepFifo = kit::SpscRing<int32_t, 33>;
  static constexpr int kMaxArpEvents = 256;
  static constexpr int kChipBufferExtra = 104;

  explicit Kelvorin(const kit::InstanceInfo& info);
  ~Kelvorin() override;

  // --- Parameters. ---
  void OnParamChange(int paramIdx) override;
  void OnParamChangeUI(int paramIdx, kit::EParamSource source) override;
  void OnParamReset(kit::EParamSource source) override;
  // Indices 0..106, 158 and 159 into the engines and the output stage. Off
  // the audio thread the engine's part waits for the next block.
  void ApplyParamChange(int index);
  // Parameters 0..159 but the effect chain's, as a reset applies them
  // (reset context only: it drives the engine directly).
  void ApplyAllParams();
  // One of 107..151 into the effect chain (with the dip of a type change).
  void ApplyFxParamChange(int index);
  void RefreshParamMirror();
  double PatchVolumeDb() const;
  double PatchVolumeDefaultDb() const;
  int PolyphonyVoices() const;

  // --- The effect settings as a whole (parameters 107..151). ---
  // Current values, normalised and clamped; the parameters' defaults.
  vzor::FxBlock GetFxBlock() const;
  vzor::FxBlock GetDefaultFxBlock() const;
  nlohmann::json GetEffectsJson() const;
  nlohmann::json GetDefaultEffectsJson() const;
  // Sets the 45 parameters from a stored block, as a programmatic change,
  // after clearing the current effects; echoes each value into reply.
  void ApplyFxBlock(const vzor::FxBlock& block, nlohmann::json* reply);
  // Sets the 45 parameters from an effects object (a missing member gives
  // the default); anything but an object leaves the effects alone (0).
  int ApplyEffectsJson(const nlohmann::json& effects, nlohmann::json& reply);
  // Clears the current effect of every slot at the start of the next block.
  void ResetCurrentEffects();
  // The effect parameter a learned controller on 108..151 moves: the knob
  // the editor shows in that place for the slot's type, or -1.
  int MapFxKnobToParam(int paramIdx) const;

  // --- Audio. ---
  void ProcessBlock(kit::sample** inputs, kit::sample** outputs, int nFrames) override;
  void ProcessMidiMsg(const kit::IMidiMsg& msg) override;
  void ProcessSysEx(const kit::ISysEx& msg) override;
  void OnReset() override;
  // Dips the output for that long unless a longer dip runs. Any thread.
  void RequestOutputDip(double seconds);
  // Raises the meter peaks to these levels (compare-and-swap maximum); the
  // idle tick decays them. Audio thread, any thread in tests.
  void RaiseMeters(float left, float right);

  // --- Editor (UI thread). ---
  // Delivers a tagged message to the page in one script, without the kit's
  // length limit.
  void SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data) override;
  // Every JSON message to the page: compact UTF-8, invalid UTF-8 replaced.
  void SendJsonMsg(int msgTag, const nlohmann::json& value);
  // Sends a reply as message 203 and logs it.
  void SendPresetActionResult(const nlohmann::json& reply);
  // The error reply of an operation on one preset file (with "presetKind"
  // and "path").
  void ReplyPresetActionError(const std::string& operation, bool performance, const std::string& path,
                              const std::string& message);
  // The page's whole state: descriptions, values, bank state, library,
  // preferences, browser state, ports, learn state, then the viewport probe.
  void SendInitialState();
  // Posted page texts: key messages are dropped, the rest go to the kit.
  void OnMessageFromWebView(const char* jsonText) override;
  // Tagged messages of the page. One that arrives while another is being
  // handled (a nested loop of a dialog) waits and follows it in order.
  bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override;
  void OnWebContentLoaded() override;
  bool OnKeyDown(int, const std::string&, int) override { return false; }
  bool OnKeyUp(int, const std::string&, int) override { return false; }
  void OnIdle() override;

  // The owners of these handlers are the preset library and the MIDI ports.
  void HandlePresetAction(const std::string& payload);
  void SendPresetLibrary();
  // The port lists; "openFailed" only when both texts are given.
  void SendMidiPortList(const std::string& failedDirection, const std::string& failedName);
  void MidiPortSelect(const std::string& payload);

  // The editor's texts and state kept for the page (UI thread, but the bank
  // state, which the state chunk reads too, under its own lock).
  std::string BankStateText();
  void SetBankStateText(std::string text);
  const std::string& UiPrefsText() const { return uiPrefsText_; }
  void SetUiPrefsText(std::string text) { uiPrefsText_ = std::move(text); }
  const nlohmann::json& BrowserState() const { return browserState_; }
  void SetBrowserState(nlohmann::json state) { browserState_ = std::move(state); }
  vzor::MidiLearnSnapshot MidiLearnState() const;
  const vzor::WindowSizeRecord& WindowSize() const { return windowSize_; }
  // Raised when the audio side handed over new Single-voice values.
  void MarkVoiceParamsChanged() { voiceParamsChanged_.store(true, std::memory_order_release); }
  void MarkStateRestored() { fullRefreshDue_.store(true, std::memory_order_release); }

  // --- State other parts of the program read (and tests check). ---
  bool PerformanceModeOnAudio() const { return perfModeAudio_; }
  int VoicesInForce() const { return voicesInForce_; }
  int RequestedVoices() const { return requestedVoices_.load(std::memory_order_relaxed); }
  int LearnedController(int param) const { return learnedCc_[static_cast<size_t>(param)].load(std::memory_order_relaxed); }
  int ReportedLatency() const { return reportedLatency_; }
  float OutputMeter(int channel) const { return meters_[static_cast<size_t>(channel)].load(std::memory_order_relaxed); }
  double PitchBendShown() const { return pitchBendShown_.load(std::memory_order_relaxed); }
  double ModWheelShown() const { return modWheelShown_.load(std::memory_order_relaxed); }
  double BreathShown() const { return breathShown_.load(std::memory_order_relaxed); }
  double VolumeShown() const { return volumeShown_.load(std::memory_order_relaxed); }
  bool AnalogOutOn() const { return analogOutOn_.load(std::memory_order_relaxed); }
  bool FullParamRefreshDue() const { return fullRefreshDue_.load(std::memory_order_relaxed); }
  bool UiRefreshPending() const { return uiRefreshPending_.load(std::memory_order_relaxed); }
  bool PerformanceEffectsEdited() const { return perfFxEdited_.load(std::memory_order_relaxed); }
  const std::string& CurrentVoiceName() const { return currentVoiceName_; }
  int ArpNoteCount() const;
  // MXCSR as the last block ran (0 where the processor has none).
  uint32_t LastBlockFloatMode() const { return lastBlockFloatMode_; }

  ParamFifo& GetParamFifo() { return paramFifo_; }
  HostSysExRing& GetHostSysExRing() { return hostSysEx_; }
  std::mutex& StateMutex() { return stateMutex_; }
  vzor::SingleVoiceEngine& SingleEngine() { return singleEngine_; }
  vzor::PerformanceEngine& PerfEngine() { return perfEngine_; }
  vzor::dsp::EffectChain& Effects() { return effects_; }
  vzor::OutputStage& Output() { return output_; }
  vzor::MidiPortIo& MidiPorts() { return midiPorts_; }
  vzor::HardwareLink& Link() { return hardwareLink_; }

  // The Performance hand-over endpoints the Performance model uses.
  kit::TripleBuffer<vzor::PublishedPerformance>& PublishedPerformances() { return publishedIn_; }
  vzor::PerformanceCommandQueue& PerformanceCommands() { return commandQueue_; }
  kit::TripleBuffer<vzor::AudioPerformanceSnapshot>& AudioSnapshots() { return snapshotOut_; }
  uint64_t AppliedSequence() const { return appliedSequence_; }
  uint64_t TakenGeneration() const { return takenGeneration_; }
  void SetPerformanceActiveUi(bool active) { performanceActiveUi_.store(active, std::memory_order_relaxed); }
  void ClearPerformanceEffectsEdited() { perfFxEdited_.store(false, std::memory_order_relaxed); }
  void SetFxBlockApplying(bool applying) { fxApplying_.store(applying, std::memory_order_relaxed); }
  void SetSysExEchoGuard(bool on) { sysexEchoGuard_.store(on, std::memory_order_relaxed); }
  void RequestSolo(int part) { soloRequest_.store(part, std::memory_order_relaxed); }

private:
  // Value of a parameter (0 for an index without one).
  double ParamValue(int index) const {
    const kit::IParam* p = GetParam(index);
    return p ? p->Value() : 0.0;
  }
  double ParamNormalized(int index) const {
    const kit::IParam* p = GetParam(index);
    return p ? p->GetNormalized() : 0.0;
  }

  // Parameter hand-over to the audio thread.
  bool OnAudioThread() const;
  void MarkDirty(int index);
  void ApplyDirtyParams();
  void StorePlainValue(int index);
  void ApplyToEngine(int index);
  void RefreshLearnedControllers(bool resetTakeoverOfChanged);
  int FxTypeOf(int slot) const;

  // Audio render.
  // Chip-rate and host-rate buffers for the prepared block size and rate.
  void SizeRenderBuffers();
  void RenderPiece(kit::sample** outputs, int offset, int nFrames);
  void AdoptPublishedPerformance();
  void ApplyQueuedCommands();
  void UpdateArpeggiator(int nFrames, int offsetInHostBlock);
  void PlayArpEvents(int upTo);
  void DispatchMidiEvents(int upTo);
  void HandleChannelMessage(const kit::IMidiMsg& msg);
  bool ControllerClaimed(int controller) const;
  void ApplyPolyphonyChange();
  void ReleaseHeldNotes();
  void RecordArpNoteOn(int note, int channel);
  int TakeArpNoteChannel(int note);
  void PublishSnapshot();

  // Editor bridge.
  bool HandleMessage(int msgTag, const uint8_t* data, int dataSize);
  bool ResizeEditorFromPage(const uint8_t* data, int dataSize);
  void OnForwardKeyEvent(const std::string& payload);
  void OnOpenUrl(const std::string& payload);
  void OnOpenManual(const std::string& payload);
  void OnMidiLearnRequest(const std::string& payload);
  // Idle steps.
  void PushVoiceValues();
  void DrainParamFifo();
  void PushRestoredValues();
  void PushMeters();
  void PushControls();

  // Construction steps.
  void InitMidiLearn();
  void RunDeveloperDumps();

  // 2. The current Single voice's name.
  std::string currentVoiceName_ = "Init";
  // 3. Parked effect blocks and patch volumes, and the effect flags.
  vzor::FxBlock parkedSingleFx_{};
  vzor::FxBlock parkedPerformanceFx_{};
  double parkedSinglePatchDb_ = 0.0;
  double parkedPerformancePatchDb_ = 0.0;
  bool performanceEffectsInForce_ = false;
  std::atomic<bool> perfFxEdited_{false};
  std::atomic<bool> fxApplying_{false};
  // 4. Normalised values last seen for 106..151 (-1 unseen).
  std::array<std::atomic<double>, vzor::kNumSoundParams> paramMirror_;
  // Parameters 0..159 changed off the audio thread, not yet applied there.
  std::array<std::atomic<uint64_t>, 3> dirty_{};
  // 5. Engines.
  vzor::SingleVoiceEngine singleEngine_;
  vzor::PerformanceEngine perfEngine_;
  // 6. Polyphony request.
  std::atomic<int32_t> requestedVoices_{8};
  int32_t voicesInForce_ = 8;
  // 7. Performance hand-over towards the audio thread.
  kit::TripleBuffer<vzor::PublishedPerformance> publishedIn_;
  vzor::PerformanceCommandQueue commandQueue_;
  // 8. Audio-side Performance.
  vzor::PublishedPerformance audioPerf_;
  bool perfModeAudio_ = false;
  std::atomic<double> audioMasterTune_{0.0};
  std::atomic<bool> performanceActiveUi_{false};
  std::atomic<int32_t> soloRequest_{-1};
  // 9. Output path.
  vzor::AnalogOutFilter analogOut_;
  std::atomic<bool> analogOutOn_{true};
  bool analogOutClearPending_ = false;
  vzor::Resampler resampler_;
  std::vector<float> chipLeft_, chipRight_;
  std::vector<float> hostLeft_, hostRight_;
  int preparedBlock_ = 512;
  // 10. Effect chain, and the hand-over of effect changes made off the
  // audio thread.
  vzor::dsp::EffectChain effects_;
  vzor::dsp::FxHandover fxHandover_;
  // 11. Arpeggiator hand-over: per note, the channels (bit c) of the notes
  // arpeggiator events left sounding.
  vzor::dsp::Arpeggiator* lastArp_ = nullptr;
  int32_t lastArpResetCount_ = 0;
  std::array<vzor::dsp::ArpEvent, kMaxArpEvents> arpEvents_{};
  int arpEventCount_ = 0;
  int arpEventNext_ = 0;
  std::array<uint16_t, 128> arpNotes_{};
  // 12. Sample-accurate MIDI.
  kit::IMidiQueue midiQueue_;
  // 13. Controllers and output stage.
  double ccVolume_ = 1.0;
  double ccFoot_ = 1.0;
  bool portamentoSwitch_ = true;
  vzor::OutputStage output_;
  int reportedLatency_ = -1;
  std::array<std::atomic<float>, 2> meters_{};
  std::atomic<double> modWheelShown_{0.0};
  std::atomic<double> breathShown_{0.0};
  std::atomic<double> pitchBendShown_{0.0};
  std::atomic<double> volumeShown_{1.0};
  // 14. Editor bank state.
  std::mutex bankStateMutex_;
  std::string bankStateText_;
  // 15. Performance and library state of the UI side.
  std::mutex stateMutex_;
  // 17. Snapshot hand-over towards the UI side.
  kit::TripleBuffer<vzor::AudioPerformanceSnapshot> snapshotOut_;
  uint64_t snapshotCounter_ = 0;
  uint64_t appliedSequence_ = 0;
  uint64_t takenGeneration_ = 0;
  bool publishPending_ = false;
  // 20. The hardware link's ports and the link itself.
  vzor::MidiPortIo midiPorts_;
  vzor::HardwareLink hardwareLink_;
  // 21. SysEx from the host.
  HostSysExRing hostSysEx_;
  // 22. MIDI learn.
  std::array<std::atomic<int32_t>, vzor::kNumSoundParams> learnedCc_;
  std::array<vzor::KnobTakeover, vzor::kNumSoundParams> takeover_;
  int32_t knobMode_ = 2;
  int32_t learnTarget_ = -1;
  bool learnActive_ = false;
  CcLearnFifo ccLearnFifo_;
  ParamFifo paramFifo_;
  std::array<std::atomic<int32_t>, 32> mixerCc_;
  CcActionFifo ccActionFifo_;
  std::array<std::atomic<int32_t>, 2> presetStepCc_;
  PresetStepFifo presetStepFifo_;
  // 23. Preset library state: the navigation caches, the current voice's
  // path and a parsed document (the restore point comes with the library).
  std::vector<vzor::NavEntry> navVoices_;
  std::vector<vzor::NavEntry> navPerformances_;
  int32_t navScope_ = 0;
  std::string currentVoicePath_;
  nlohmann::json parsedDocument_;
  // 25. Editor bridge: the preferences and browser state kept for the page,
  // the window-size record, messages that wait for the one being handled.
  std::string uiPrefsText_;
  nlohmann::json browserState_;
  vzor::WindowSizeRecord windowSize_;
  struct PendingMessage {
    int tag = 0;
    std::vector<uint8_t> bytes;
  };
  std::deque<PendingMessage> pendingMessages_;
  bool handlingMessage_ = false;
  std::atomic<bool> voiceParamsChanged_{false};
  // 24. Editor refresh and SysEx echo guard.
  std::atomic<bool> fullRefreshDue_{false};
  std::atomic<bool> sysexEchoGuard_{false};
  std::atomic<bool> uiRefreshPending_{false};

  uint32_t lastBlockFloatMode_ = 0;
};
