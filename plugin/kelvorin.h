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
#include <limits>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock.h"
#include "engine/analog_out_filter.h"
#include "engine/output_stage.h"
#include "engine/resampler.h"
#include "dsp/effect_chain.h"
#include "dsp/fx_block.h"
#include "dsp/fx_handover.h"
#include "editor/midi_map.h"
#include "editor/window_state.h"
#include "engine/single_voice_engine.h"
#include "hardware/hardware_link.h"
#include "hardware/hardware_link_host.h"
#include "kit/midi_queue.h"
#include "kit/plugin.h"
#include "kit/spsc_ring.h"
#include "kit/triple_buffer.h"
#include "midi/midi_port_io.h"
#include "midi/pending_link_ports.h"
#include "midi/sysex_assembler.h"
#include "sysex/sysex_messages.h"
#include "performance/performance_engine.h"
#include "presets/preset_library.h"
#include "performance/performance_handover.h"
#include "plugin/param_ids.h"
#include "plugin/performance_model.h"
#include "plugin/restore_point.h"

namespace vzor {

class ChunkExt;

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

// Messages for the host's MIDI output while the link's MIDI OUT is closed,
// on their way from the UI thread to the audio thread, which owns that
// output. The sequence keeps the two rings' messages in order.
struct HostOutShort {
  uint64_t seq = 0;
  kit::IMidiMsg msg;
};
struct HostOutSysEx {
  static constexpr int kMaxBytes = 4104;
  uint64_t seq = 0;
  int32_t size = 0;
  uint8_t data[kMaxBytes] = {};
};

// What the receive dispatcher keeps per instance (UI thread).
struct SysExInState {
  bool firstAccepted = false;  // the first accepted message is logged once
  int32_t droppedLines = 0;    // "dropped" lines written, at most 100
  bool acedKept = false;       // an ACED bulk waits for the next VCED bulk
  bool hostFirstLogged = false;
};

}  // namespace vzor

class Kelvorin final : public kit::Plugin, private vzor::MidiMapHost {
public:
  using ParamFifo = kit::SpscRing<vzor::ParamFifoEntry, 257>;
  using HostSysExRing = kit::SpscRing<vzor::HostSysExSlot, 65>;
  using HostOutShortRing = kit::SpscRing<vzor::HostOutShort, 257>;   // 256 messages
  using HostOutSysExRing = kit::SpscRing<vzor::HostOutSysEx, 34>;    // 33 messages
  static constexpr int kMaxArpEvents = 256;
  // The arpeggiator generates its events this many frames at a time, so that
  // a long host block never fills the event array.
  static constexpr int kArpPieceFrames = 64;
  static constexpr int kChipBufferExtra = 104;

  explicit Kelvorin(const kit::InstanceInfo& info);
  ~Kelvorin() override;

  // --- Parameters. ---
  void OnParamChange(int paramIdx) override;
  void OnParamChangeUI(int paramIdx, kit::EParamSource source) override;
  void OnParamReset(kit::EParamSource source) override;
  // Indices 0..106, 158 and 159 into the engines and the output stage. Off
  // the audio thread the change is only marked: the next block applies the
  // parameter's value as it is then.
  void ApplyParamChange(int index);
  // Parameters 0..159 but the effect chain's, as a reset applies them
  // (reset context only: it drives the engine directly).
  void ApplyAllParams();
  // One of 107..151 into the effect chain (with the dip of a type change).
  void ApplyFxParamChange(int index);
  void RefreshParamMirror();
  double PatchVolumeDb() const;
  // Parameters 0..103 from a voice file's "voice" object (a missing or
  // non-number member, or no object, gives the default; values clamped) or
  // from 104 TX81Z values; each set value is echoed into reply under its
  // index as the normalised number. Return 104.
  int ApplyVoiceValues(const nlohmann::json& voice, nlohmann::json& reply);
  int ApplyVoiceIntArray(const vzor::VoiceParams& voice, nlohmann::json& reply);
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
  // Idle tick: makes the effect storage that a type chosen on the audio
  // thread (host automation) waits for, and frees what the slots left.
  void ProvideEffectStorage();
  // The effect parameter a learned controller on 108..151 moves: the knob
  // the editor shows in that place for the slot's type, or -1.
  int MapFxKnobToParam(int paramIdx) const override;

  // --- Saved state (the host's thread; kelvorin_state.cpp). ---
  // The parameter values, the bank state, the link's port names and the
  // extension. A chunk is checked whole before anything changes: a damaged
  // one answers -1 and leaves the instance as it was.
  bool SerializeState(kit::IByteChunk& chunk) const override;
  int64_t UnserializeState(const kit::IByteChunk& chunk, int64_t startPos) override;
  // The link's port names a restore left for the idle pass, and whether a
  // request waits (tests and diagnostics).
  bool PendingLinkPortNames(std::string& in, std::string& out) { return hardware_.pendingLinkPorts.Peek(in, out); }

  // --- Audio. ---
  void ProcessBlock(kit::sample** inputs, kit::sample** outputs, int nFrames) override;
  void ProcessMidiMsg(const kit::IMidiMsg& msg) override;
  void ProcessSysEx(const kit::ISysEx& msg) override;
  void OnReset() override;
  // Dips the output for that long unless a longer dip runs. Any thread.
  void RequestOutputDip(double seconds);
  // Every note of the single-voice engine ends at the start of the next
  // block (the engine belongs to the audio thread). Any thread.
  void RequestSingleNotesOff();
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
  // --- The editor window (UI thread; kelvorin_window.cpp). ---
  // The rules differ by the kit's API: the standalone window corrects its
  // first size on a scaled screen and keeps a minimum size; the VST3 editor
  // keeps a layout size across openings and corrects what a host does with
  // scaled sizes; the AAX editor works in unscaled sizes, its browser draws
  // at scale 1 and the web view's bounds carry the parent's scale.
  void* OpenWindow(kit::NativeWindow* parent) override;
  // A size still waiting for its save is written at once.
  void CloseWindow() override;
  // The parent's client size in device pixels (not while minimised).
  void OnParentWindowResize(int width, int height) override;
  bool ConstrainEditorResize(int& width, int& height) const override;
  // VST3: lays the editor out again when the host window's client size or
  // scale differs from the last layout, or an opening's correction is still
  // pending (hosts need not report a resize). An empty or unreadable client
  // area is ignored. UI thread.
  void ParentSizeWatch();
  // The AAX editor's browser draws at scale 1, so its web view gets the
  // editor's size divided by the parent's scale (none, or a scale of 0 or
  // less: the size itself). Returns the exact size; the view takes whole
  // pixels, truncated.
  struct WebViewSize {
    double width, height;
  };
  WebViewSize SetWebViewBoundsForDpi(int width, int height);
  // Loads the page carried in the program into the web view.
  void LoadIndexHtml();
  // A restored state opens the editor at the default size (not in AAX).
  void RestoreDefaultEditorSize();
  kit::NativeWindow* ParentWindow() const { return editor_.window.parent; }
  int LayoutWidth() const { return editor_.window.layoutWidth; }
  int LayoutHeight() const { return editor_.window.layoutHeight; }
  bool OnKeyDown(int, const std::string&, int) override { return false; }
  bool OnKeyUp(int, const std::string&, int) override { return false; }
  void OnIdle() override;

  // --- The hardware link's MIDI ports (UI thread unless said). ---
  // The editor's port selection (tag 209): {"direction", "name"}.
  void MidiPortSelect(const std::string& payload);
  // The port list for the editor (tag 208); "openFailed" when both are set.
  void SendMidiPortList(const std::string& failedDirection, const std::string& failedName);
  // Names of link ports to reopen at the next idle tick (any thread).
  void RequestLinkPortRestore(const std::string& in, const std::string& out);
  std::string LinkInPortName() const;
  std::string LinkOutPortName() const;
  const vzor::SysExAssembler& PortAssembly() const { return hardware_.portAssembly; }
  // The receive dispatcher: every complete SysEx from MIDI IN (fromPort) or
  // the host acts as on a TX81Z. Its callers catch exceptions.
  void SysExIn(const uint8_t* data, int size, bool fromPort);
  // Drains the host's SysEx ring into the dispatcher (idle tick), leaving
  // out the unit's own messages coming back through the host, and passes
  // TX81Z messages on to the unit.
  void HostSysExIn();
  // The one path of every message to the unit: MIDI OUT when open, else the
  // host's MIDI output at the start of the next block. True when handed
  // over. UI thread.
  bool SysExOut(const std::vector<uint8_t>& message);
  // The clock of the link, the dispatcher and the port input (NowMs unless
  // a test set another; UI thread).
  int64_t Now() const { return clock_ ? clock_() : vzor::NowMs(); }
  void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
  // A voice value received from the unit or the host: clamped, set through
  // the kit (host informed) and shown in the editor.
  void SetVoiceParamFromTx81z(int index, int value);
  int SysExDroppedLines() const { return hardware_.sysExIn.droppedLines; }
  // Messages handed to the dispatcher and the last of them.
  int SysExInCount() const { return hardware_.sysExInCount; }
  const std::vector<uint8_t>& LastSysExIn() const { return hardware_.lastSysExIn; }
  // The owners of these handlers are the preset library and the MIDI ports.
  void HandlePresetAction(const std::string& payload);
  // The whole library for the editor (tag 204): voices, Performances, the
  // built-ins, with tags once the editor asked for them; runs the factory
  // synchronisation once per process.
  void SendPresetLibrary();
  // From now on every listing of this instance carries tags (never cleared).
  void IncludeTagsInListings() { library_.includeTags = true; }
  // A preset action is being run: the idle pass leaves its summed preset
  // steps pending until it ends.
  bool PresetActionRunning() const override { return library_.actionRunning; }
  // Loads the preset `steps` away from the current one (the idle pass's sum
  // of learned-controller presses); nothing when there is none to step to.
  void StepPreset(int steps) override;
  const std::vector<std::string>& VoiceNavScope() const { return library_.voiceScope; }
  const std::vector<std::string>& PerformanceNavScope() const { return library_.performanceScope; }
  // The navigation caches as the last listing filled them (UI thread).
  const std::vector<vzor::NavEntry>& VoiceNavCache() const { return library_.navVoices; }
  const std::vector<vzor::NavEntry>& PerformanceNavCache() const { return library_.navPerformances; }

  // Applies a voice document as a load does: dip, Single mode, notes off,
  // the voice values and, unless FX Chain Lock is on, its effects (when it
  // has any) and patch volume; every set value is echoed into values.
  void ApplyVoicePreset(const nlohmann::json& document, nlohmann::json& values);
  // Sets the bank state's "patch" member (compact JSON); an empty text or one
  // that is no object stays as it is.
  void ReplaceBankStatePatch(const nlohmann::json& patch);
  // The reference of the Single voice last loaded, saved or restored; while
  // there is none, the bank state's "patch"."path" ("" when absent).
  std::string CurrentVoicePath();

  // The editor's texts and state kept for the page (UI thread, but the bank
  // state, which the state chunk reads too, under its own lock).
  std::string BankStateText();
  void SetBankStateText(std::string text);
  const std::string& UiPrefsText() const { return editor_.uiPrefsText; }
  void SetUiPrefsText(std::string text) { editor_.uiPrefsText = std::move(text); }
  const nlohmann::json& BrowserState() const { return editor_.browserState; }
  void SetBrowserState(nlohmann::json state) { editor_.browserState = std::move(state); }
  vzor::MidiLearnSnapshot MidiLearnState() const { return midiMap_.Snapshot(); }
  int KnobMode() const { return midiMap_.KnobMode(); }
  // The MIDI map (its own comment says which thread does what).
  vzor::MidiMap& LearnMap() { return midiMap_; }
  const vzor::WindowSizeRecord& WindowSize() const { return editor_.windowSize; }
  // Raised when the audio side handed over new Single-voice values.
  void MarkVoiceParamsChanged() { editor_.voiceParamsChanged.store(true, std::memory_order_release); }
  void MarkStateRestored() { editor_.fullRefreshDue.store(true, std::memory_order_release); }

  // --- State other parts of the program read (and tests check). ---
  // Any thread: atomics, or derived from the parameters.
  bool PerformanceModeOnAudio() const { return perf_.perfModeAudio.load(std::memory_order_relaxed); }
  int VoicesInForce() const { return render_.voicesInForce.load(std::memory_order_relaxed); }
  // The voices the Polyphony parameter asks for (in force from the next block).
  int RequestedVoices() const;
  int LearnedController(int param) const { return midiMap_.CachedCc(param); }
  int ReportedLatency() const { return render_.reportedLatency.load(std::memory_order_relaxed); }
  float OutputMeter(int channel) const { return shown_.meters[static_cast<size_t>(channel)].load(std::memory_order_relaxed); }
  double PitchBendShown() const { return shown_.pitchBendShown.load(std::memory_order_relaxed); }
  double ModWheelShown() const { return shown_.modWheelShown.load(std::memory_order_relaxed); }
  double BreathShown() const { return shown_.breathShown.load(std::memory_order_relaxed); }
  double VolumeShown() const { return shown_.volumeShown.load(std::memory_order_relaxed); }
  // The Analog Out parameter (in force from the next block).
  bool AnalogOutOn() const;
  bool FullParamRefreshDue() const { return editor_.fullRefreshDue.load(std::memory_order_relaxed); }
  bool UiRefreshPending() const { return editor_.uiRefreshPending.load(std::memory_order_relaxed); }
  bool PerformanceEffectsEdited() const { return editor_.perfFxEdited.load(std::memory_order_relaxed); }
  // MIDI messages dropped because a block brought more than the queue holds.
  uint64_t MidiMessagesDropped() const { return midi_.midiQueue.Dropped(); }
  // UI thread.
  const std::string& CurrentVoiceName() const { return library_.currentVoiceName; }
  ParamFifo& GetParamFifo() { return paramFifo_; }
  HostSysExRing& GetHostSysExRing() { return hardware_.hostSysEx; }
  std::mutex& StateMutex() { return library_.stateMutex; }
  // The UI side's Performance model; only under StateMutex().
  vzor::PerformanceModel& Model() { return library_.model; }
  // The bulk of one table ("octave", "full", "chord", "program") of the
  // active Performance for the unit; empty when there is nothing to send.
  // The caller holds StateMutex().
  std::vector<uint8_t> BuildTableSysEx(const std::string& kind, int channel) const;

  // --- The UI side of the Performance hand-over. ---
  // Publish and adopt expect the caller to hold StateMutex(); the Submit
  // functions take it themselves.
  // Hands a whole Performance to the audio thread; returns its generation.
  uint64_t PublishPerformance(const vzor::PerformanceState& state, bool enabled);
  // Takes the audio thread's newest copy and replays the edits in flight.
  void AdoptAudioSelectedPerformance();
  // 0 accepted, 1 refused (no Performance, stale generation, invalid), 2 full.
  // An empty generation text means the current generation.
  int SubmitUiPerformanceCommand(vzor::PerformanceCommand command, const std::string& generationText,
                                 int maxNotesLimit = 8);
  // An edit received from the unit or the host as SysEx.
  bool SubmitSysExPerformanceCommand(vzor::PerformanceCommand command);
  // The characters of a new name that differ, as name edits.
  void SubmitPerformanceNameEdit(const char (&name)[vzor::kPerformanceNameLength]);
  // --- Single and Performance mode (UI thread). ---
  // Each takes StateMutex() itself unless said; effect sets are applied
  // after it is released, through the parameters.
  // Makes a Performance active (with a 40 ms dip); the caller installs its
  // effect set afterwards.
  void ActivatePerformance(const vzor::PerformanceState& state, const std::string& path, bool dirty);
  // Sets an active Performance aside as the dormant one and brings back the
  // Single effect set; in Single mode it publishes Single mode again.
  void SelectSingle(nlohmann::json* reply);
  // Re-activates the dormant Performance (parking Init SINGLE first when
  // nothing is stored); false when nothing could be activated.
  bool SelectPerformance(nlohmann::json* reply);
  // Exchanges the Single and the Performance effect sets (unless FX Chain
  // Lock is on, which leaves the running effects and stores nothing).
  void SetPerformanceEffectsMode(bool performance, nlohmann::json* reply);
  // Installs the effect set of a Performance just loaded.
  void ApplyPerformanceEffects(const vzor::FxBlock& block, double patchVolumeDb, nlohmann::json* reply);
  // Parks the built-in Init SINGLE as the dormant Performance. The caller
  // holds StateMutex().
  void LoadEmbeddedInitPerformance();
  // Copies the plug-in's program-change table into the active (published)
  // or the dormant Performance. The caller holds StateMutex().
  void ApplyProgramTableToPerformance();
  // The whole current sound into the restore point.
  void CaptureCurrentPatch();
  const vzor::RestorePoint& GetRestorePoint() const { return library_.restorePoint; }
  // Sets Patch Volume (clamped) without counting as an effect edit of the
  // Performance; echoes the normalised value into reply under "106".
  void SetPatchVolume(double db, nlohmann::json* reply);
  // The emulated unit's Memory Protect switch (takes StateMutex()).
  bool IsMemoryProtected();
  // The Performance, mode and hardware-link members of the PresetLibrary
  // message; members already present are replaced.
  void BuildPerformanceStateJson(nlohmann::json& out);
  // Whether the Performance effect set is in force (takes StateMutex()).
  bool PerformanceEffectsInForce();
  // The parked sets (takes StateMutex()).
  vzor::FxBlock ParkedSingleEffects();
  vzor::FxBlock ParkedPerformanceEffects();
  double ParkedSinglePatchVolumeDb();
  double ParkedPerformancePatchVolumeDb();

  vzor::MidiPortIo& MidiPorts() { return hardware_.midiPorts; }
  vzor::HardwareLink& Link() { return hardware_.hardwareLink; }
  // Audio thread or reset context only, or while no block can run (tests
  // between blocks): the engines, the chain, the output stage (its current
  // gain moves every sample) and what the audio thread keeps for itself.
  vzor::SingleVoiceEngine& SingleEngine() { return engines_.singleEngine; }
  vzor::PerformanceEngine& PerfEngine() { return engines_.perfEngine; }
  vzor::dsp::EffectChain& Effects() { return engines_.effects; }
  vzor::OutputStage& Output() { return render_.output; }
  int ArpNoteCount() const;
  // MXCSR as the last block ran (0 where the processor has none).
  uint32_t LastBlockFloatMode() const { return render_.lastBlockFloatMode; }
  uint64_t AppliedSequence() const { return perf_.appliedSequence; }
  uint64_t TakenGeneration() const { return perf_.takenGeneration; }

  // The Performance hand-over endpoints the Performance model uses (the
  // writer's or the reader's side, as each one's thread says).
  kit::TripleBuffer<vzor::PublishedPerformance>& PublishedPerformances() { return perf_.publishedIn; }
  vzor::PerformanceCommandQueue& PerformanceCommands() { return perf_.commandQueue; }
  kit::TripleBuffer<vzor::AudioPerformanceSnapshot>& AudioSnapshots() { return perf_.snapshotOut; }
  // The audio thread's copy; read only between blocks (tests, diagnostics).
  const vzor::PublishedPerformance& AudioPerformance() const { return perf_.audioPerf; }
  // Any thread.
  void SetPerformanceActiveUi(bool active) { perf_.performanceActiveUi.store(active, std::memory_order_relaxed); }
  void ClearPerformanceEffectsEdited() { editor_.perfFxEdited.store(false, std::memory_order_relaxed); }
  void SetFxBlockApplying(bool applying) { editor_.fxApplying.store(applying, std::memory_order_relaxed); }
  void SetSysExEchoGuard(bool on) { editor_.sysexEchoGuard.store(on, std::memory_order_relaxed); }
  void RequestSolo(int part) { perf_.soloRequest.store(part, std::memory_order_relaxed); }
  // The soloed part, -1 for none (any thread).
  int32_t SoloPart() const override;

private:
  friend class vzor::ChunkExt;
  bool SerializeStateImpl(kit::IByteChunk& chunk);
  int64_t UnserializeStateImpl(const kit::IByteChunk& chunk, int64_t startPos);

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
  void ApplyToEngine(int index);

  // Render (audio thread; kelvorin_render.cpp).
  // Chip-rate and host-rate buffers for the prepared block size and rate.
  void SizeRenderBuffers();
  void RenderPiece(kit::sample** outputs, int offset, int nFrames);
  // The pieces so far through the Analog Out and the resampler, after the
  // single engine's owed samples are rendered.
  void ResamplePieces();
  void ApplyPolyphonyChange();

  // MIDI dispatch (audio thread; kelvorin_midi.cpp).
  void DispatchMidiEvents(int upTo);
  void HandleChannelMessage(const kit::IMidiMsg& msg);
  bool ControllerClaimed(int controller) const;

  // Arpeggiator (audio thread; kelvorin_arp.cpp).
  void UpdateArpeggiator();
  // The events of the next at most kArpPieceFrames frames from `start` of a
  // render piece that begins `offsetInHostBlock` frames into the host block.
  void GenerateArpPiece(int start, int frames, int offsetInHostBlock);
  void PlayArpEvents(int upTo);
  void ReleaseHeldNotes();
  void RecordArpNoteOn(int note, int channel);
  int TakeArpNoteChannel(int note);

  // Performance hand-over (audio thread; kelvorin_performance.cpp).
  void AdoptPublishedPerformance();
  void ApplyPerformanceRequests();
  void ApplyQueuedCommands();
  void PublishSnapshot();

  // The receive dispatcher's steps (kelvorin_sysex_in.cpp).
  bool IsOnBasicChannel(const vzor::SysExClassification& c);
  void LogDropped(const char* reason, const uint8_t* data, int size);
  void FirstLog(const char* name, int channel);
  void ApplyProbeAnswer(const uint8_t* setup);
  void DispatchSysEx(const vzor::SysExClassification& c, const uint8_t* data, int size, bool fromPort);
  void ApplyVcedBulk(const uint8_t* vced);
  void ApplyVmemBulk(const vzor::SysExClassification& c, const uint8_t* data, int size);
  void ApplyPcedBulk(const vzor::SysExClassification& c, const uint8_t* data, int size, bool fromPort);

  // The host's MIDI output of SysExOut (audio thread, start of a block).
  void DrainHostMidiOut();
  // The link's view of this object (kelvorin_link.cpp).
  class LinkHost final : public vzor::HardwareLinkHost {
  public:
    explicit LinkHost(Kelvorin& k) : k_(k) {}
    bool SysExOut(const std::vector<uint8_t>& message) override { return k_.SysExOut(message); }
    bool MidiInOpen() override;
    bool MidiOutOpen() override;
    int64_t Now() override { return k_.Now(); }
    bool EchoGuard() override;
    void RequestUiRefresh() override;
    int EmulatedBasicChannel() override;
    bool PerformanceActive() override;
    bool CopyActivePerformance(vzor::PerformanceState& out) override;
    bool CopyPerformanceForUnit(vzor::PerformanceState& out, std::array<std::string, vzor::kPartCount>& unitNames,
                                std::vector<uint8_t>& iBank) override;
    std::vector<uint8_t> TableSysEx(const std::string& table, int channel) override;
    double ParamValue(int index) override { return k_.ParamValue(index); }
    void CaptureVoice(vzor::VoiceParams& out) override;
    std::string CurrentVoiceName() override { return k_.library_.currentVoiceName; }
    std::string MidiInName() override;
    std::string MidiOutName() override;
    void SendReply(const nlohmann::json& reply) override { k_.SendPresetActionResult(reply); }
    void SendLibrary() override { k_.SendPresetLibrary(); }
    void AdoptImportedPerformance(const vzor::PerformanceState& state) override;
    bool WriteImportedPerformance(const std::filesystem::path& folder, int index, const vzor::PerformanceState& state,
                                  std::string& reason) override;
    int WriteReceivedVoiceBank(const std::filesystem::path& folder, int& failed, std::string& reason) override;
    std::vector<uint8_t> PerformanceBankRaw() override;
    void StoreSentBanks(const uint8_t* vmem4096, const uint8_t* pmem2432) override;

  private:
    Kelvorin& k_;
  };

  // Idle steps of the link's ports.
  void RestoreLinkPorts();
  void AssembleFromPort();
  void SetLinkPortName(bool in, const std::string& name);
  // Idle work.
  void LogMidiDrops();
  // Editor bridge (UI thread; kelvorin_editor.cpp, kelvorin_messages.cpp,
  // kelvorin_idle.cpp).
  bool HandleMessage(int msgTag, const uint8_t* data, int dataSize);
  bool ResizeEditorFromPage(const uint8_t* data, int dataSize);
  void OnForwardKeyEvent(const std::string& payload);
  void OnOpenUrl(const std::string& payload);
  void OnOpenManual(const std::string& payload);
  // Preset actions (kelvorin_preset_actions.cpp).
  void RunPresetAction(const std::string& payload);
  void SetTagsAction(const std::string& operation, const nlohmann::json& request);
  void RestoreSnapshotAction(const std::string& operation);
  // kelvorin_preset_loading.cpp.
  bool FxChainLocked() const;
  void LoadVoiceAction(const std::string& operation, const nlohmann::json& request);
  void SaveVoiceAction(const std::string& operation, const nlohmann::json& request);
  void LoadPerformanceAction(const std::string& operation, const nlohmann::json& request);
  void SavePerformanceAction(const std::string& operation, const nlohmann::json& request);
  void SelectSingleAction(const std::string& operation);
  void SelectPerformanceAction(const std::string& operation);
  // kelvorin_part_voices.cpp: loadPartVoice and capturePartVoice, then the rest.
  void PartVoiceAction(const std::string& operation, const nlohmann::json& request);
  void EditPartVoiceInSingleAction(const std::string& operation, const nlohmann::json& request);
  void SavePartVoiceAction(const std::string& operation, const nlohmann::json& request);
  void SetPerformanceSoloAction(const std::string& operation, const nlohmann::json& request);
  // kelvorin_performance_edits.cpp: field edits and table initialisation.
  void PerformanceFieldEditAction(const std::string& operation, const nlohmann::json& request);
  void InitPerformanceTableAction(const std::string& operation, const nlohmann::json& request);
  // kelvorin_table_files.cpp, kelvorin_sysex_files.cpp: table files, SysEx
  // exports and imports.
  void SaveTableFileAction(const std::string& operation, const nlohmann::json& request);
  void LoadTableFileAction(const std::string& operation, const nlohmann::json& request);
  void ExportSysExFileAction(const std::string& operation, const nlohmann::json& request);
  void ExportVoiceBankFileAction(const std::string& operation, const nlohmann::json& request);
  void ImportSysExFileAction(const std::string& operation, const nlohmann::json& request);
  // The request's absolute path under key when it lies inside the library.
  static bool RequestPathInLibrary(const nlohmann::json& request, const char* key, std::filesystem::path& out);
  // That path, else the user's choice in the file dialog; false: cancelled.
  bool PickActionFile(const nlohmann::json& request, int dialogKind, int mode, const std::filesystem::path& startFolder,
                      const std::string& offeredName, std::filesystem::path& out);
  // kelvorin_save_targets.cpp: where a save or export writes, worked out
  // before anything is written.
  struct SaveTarget {
    std::filesystem::path file;    // extension given
    std::filesystem::path folder;  // the folder the write is kept to
  };
  // The request's absolute `path` when its final path (finalName gives the
  // extension) lies below the action's folder, kept to that folder; else the
  // user's choice in the save dialog, kept to the action's folder when it
  // lies there, else to the chosen file's own folder. False when it answered
  // (cancelled, or a path that names a folder refused).
  bool PickSaveTarget(const std::string& operation, const nlohmann::json& request, int dialogKind,
                      const std::filesystem::path& actionFolder, const std::string& offeredName,
                      const std::function<void(std::filesystem::path&)>& finalName, SaveTarget& out);
  // The SysEx file the request names inside the library, else the one the
  // user picks, read whole (a file above the size limit is refused unread);
  // false when it answered (cancelled or the read failed).
  bool ReadRequestedSysExFile(const std::string& operation, const nlohmann::json& request,
                              std::filesystem::path& file, std::vector<uint8_t>& bytes);
  // kelvorin_hw_operations.cpp: the operations on a linked TX81Z.
  void CancelHardwarePerformanceReadAction();
  void DumpTableToHardwareAction(const std::string& operation, const nlohmann::json& request);
  void DumpVoiceToHardwareAction(const std::string& operation, const nlohmann::json& request);
  void DumpSysExFileToHardwareAction(const std::string& operation, const nlohmann::json& request);
  void SendPerformanceToHardwareAction(const std::string& operation, const nlohmann::json& request);
  void RequestHardwareDumpAction(const std::string& operation, const nlohmann::json& request);
  void ImportFromHardwareAction(const std::string& operation, const nlohmann::json& request);
  // "transport", "portName" and, when asked, "inPort" of a hardware reply.
  void AddHardwareTransport(nlohmann::json& reply, bool withInPort);
  void PushVoiceValues();
  void PushPerformanceState();
  void DrainParamFifo();
  void PushRestoredValues();
  // Decays the meters' peaks; sends them only while the page is shown.
  void PushMeters(bool shown);
  void PushControls();
  // Sends a meter or control only when the page does not show that value.
  void SendControlIfChanged(int tag, double value);
  // The page shows no meter or control yet (a new page, a new window).
  void ForgetControlsSent();

  // What the MIDI map asks of the plug-in (kelvorin_midi_map.cpp).
  bool PlaysPerformance() const override;
  PartMixer AudioPartMixer(int part) const override;
  void PushParamValue(int paramIdx, double normalized) override;
  int32_t ExchangeSoloPart(int32_t part) override;
  void MarkLibraryStateChanged() override;
  void SubmitMixerEdit(int kind, int part, int value) override;
  void SendMapMessage(int msgTag, const nlohmann::json& value) override { SendJsonMsg(msgTag, value); }
  kit::NativeWindow* DialogOwner() const override;
  std::filesystem::path LibraryRoot() const override;

  // Construction steps.
  void RunDeveloperDumps();

  // The members, grouped by the thread that owns them. Declaration order is
  // construction order: the engines and queues exist before anything that
  // refers to them.

  // UI thread: the current voice, the library state and the two effect sets
  // (the one in force lives in the parameters, the other one is parked
  // here). The Performance and library state and the parked sets are taken
  // under stateMutex, since the host's state save reads them.
  struct LibraryState {
    std::string currentVoiceName = "Init";
    vzor::FxBlock parkedSingleFx{};
    vzor::FxBlock parkedPerformanceFx{};
    double parkedSinglePatchDb = 0.0;
    double parkedPerformancePatchDb = 0.0;
    bool performanceEffectsInForce = false;
    std::mutex stateMutex;
    vzor::PerformanceModel model;
    vzor::RestorePoint restorePoint;
    // Navigation caches, filled by each listing.
    std::vector<vzor::NavEntry> navVoices;
    std::vector<vzor::NavEntry> navPerformances;
    bool includeTags = false;  // set by the editor's first refresh with tags
    // The editor's preset browser lists, in its order (setNavScope).
    std::vector<std::string> voiceScope;
    std::vector<std::string> performanceScope;
    // Preset actions waiting for the one being run (a file dialog's nested
    // loop lets page messages and idle steps in).
    std::deque<std::string> pendingActions;
    bool actionRunning = false;
    // The reference of the Single voice last loaded, saved or restored.
    std::string currentVoicePath;
  };

  // The effect settings as the parameters hold them, read by the audio
  // thread when it applies an effect change.
  class ParamFxSource final : public vzor::dsp::FxSource {
  public:
    explicit ParamFxSource(const Kelvorin& plug) : plug_(plug) {}
    std::uint8_t type(int slot) const override;
    double value(int slot, int index) const override;
    bool bypass(int slot) const override;

  private:
    const Kelvorin& plug_;
  };

  // Marked by whichever thread changes a parameter, taken by the audio
  // thread at the start of each block, which then reads the parameters'
  // current values: a writer never hands over a value it read itself, so two
  // writers of one parameter cannot leave the sound on the older value.
  struct ParamHandover {
    explicit ParamHandover(const Kelvorin& plug) : fxSource(plug) {}
    // Normalised values last seen for 106..151 (-1 unseen).
    std::array<std::atomic<double>, vzor::kNumSoundParams> paramMirror;
    // Parameters 0..106, 158 and 159 changed off the audio thread, not yet
    // applied there.
    std::array<std::atomic<uint64_t>, 3> dirty{};
    // Effect changes made off the audio thread.
    vzor::dsp::FxHandover fxHandover;
    ParamFxSource fxSource;
  };

  // Audio thread (and the reset context): both engines and the effect chain.
  struct Engines {
    vzor::SingleVoiceEngine singleEngine;
    vzor::PerformanceEngine perfEngine;
    vzor::dsp::EffectChain effects;
  };

  // Performances on their way between the UI side and the audio thread.
  // publishedIn and commandQueue are written by the UI thread, snapshotOut
  // by the audio thread; the plain members belong to the audio thread.
  struct PerformanceHandover {
    kit::TripleBuffer<vzor::PublishedPerformance> publishedIn;
    vzor::PerformanceCommandQueue commandQueue;
    vzor::PublishedPerformance audioPerf;
    std::atomic<bool> perfModeAudio{false};  // audio thread writes, any thread reads
    double audioMasterTune = 0.0;  // cents, for the Performance engine
    std::atomic<bool> performanceActiveUi{false};  // UI thread writes
    std::atomic<int32_t> soloRequest{-1};          // UI thread writes
    kit::TripleBuffer<vzor::AudioPerformanceSnapshot> snapshotOut;
    uint64_t snapshotCounter = 0;
    uint64_t appliedSequence = 0;
    uint64_t takenGeneration = 0;
    bool publishPending = false;
  };

  // Audio thread (and the reset context): the path from the chips to the
  // host's outputs. The output stage's dip may be requested from any thread.
  struct RenderState {
    int32_t requestedVoices = 8;
    std::atomic<int32_t> voicesInForce{8};  // audio thread writes, any thread reads
    bool analogOutOn = true;
    vzor::AnalogOutFilter analogOut;
    bool analogOutClearPending = false;
    vzor::Resampler resampler;
    // Chip-rate and host-rate buffers for the prepared block size and rate.
    std::vector<float> chipLeft, chipRight;
    std::vector<float> hostLeft, hostRight;
    // The host-rate samples through the effect chain, a block at a time.
    std::vector<double> effectLeft, effectRight;
    // Whether every host frame of the block so far is silence the resampler
    // skipped (all +0), and how many first frames of the effect buffers the
    // last block left all +0: silence then needs no widening and no scan.
    bool hostSilent = true;
    int effectZeroFrames = 0;
    int preparedBlock = 512;
    vzor::OutputStage output;
    std::atomic<int> reportedLatency{-1};  // reset context writes, any thread reads
    uint32_t lastBlockFloatMode = 0;
    std::atomic<bool> singleNotesOffPending{false};  // any thread raises, the audio thread takes
    // The pieces of a render whose chip samples are rendered or owed but not
    // yet resampled: host frames begin..end from chip sample `chip` on
    // (needed of them), or silent where they did not fit the buffers; and
    // the resampler's cursor where the first begins.
    struct Piece {
      int begin = 0;
      int end = 0;
      int chip = 0;
      int needed = -1;  // -1: silent
    };
    std::array<Piece, 64> pieces{};
    int pieceCount = 0;
    int chipFilled = 0;
    vzor::Resampler::Cursor piecesCursor{};
  };

  // Audio thread: the arpeggiator's events of the current piece and, per
  // note, the channels (bit c) of the notes its events left sounding.
  struct ArpState {
    vzor::dsp::Arpeggiator* lastArp = nullptr;
    int32_t lastArpResetCount = 0;
    std::array<vzor::dsp::ArpEvent, kMaxArpEvents> arpEvents{};
    int arpEventCount = 0;
    int arpEventNext = 0;
    int pieceEnd = 0;  // where the generated events end in the render piece
    std::array<uint16_t, 128> arpNotes{};
  };

  // Audio thread: sample-accurate MIDI and the Single-mode controllers.
  struct MidiIntake {
    kit::IMidiQueue midiQueue;
    double ccVolume = 1.0;
    double ccFoot = 1.0;
    bool portamentoSwitch = true;
  };

  // Written by the audio thread, read by the UI thread.
  struct ShownValues {
    std::array<std::atomic<float>, 2> meters{};
    std::atomic<double> modWheelShown{0.0};
    std::atomic<double> breathShown{0.0};
    std::atomic<double> pitchBendShown{0.0};
    std::atomic<double> volumeShown{1.0};  // controller 7
  };

  // UI thread: the editor's bank-state text (under its own mutex), the
  // preferences and browser state kept for the page, the window-size record,
  // the page's messages that wait for the one being handled, and the editor
  // flags, which any thread may raise.
  struct PendingMessage {
    int tag = 0;
    std::vector<uint8_t> bytes;
  };
  // The editor window's rules (UI thread).
  struct WindowRules {
    kit::NativeWindow* parent = nullptr;  // while the editor is open
    bool firstOpenCorrectionArmed = false;
    // VST3: the logical size the editor was last laid out at, kept across
    // openings, and what the host did with the sizes asked of it.
    int layoutWidth = 1420, layoutHeight = 900;
    bool laidOut = false;
    bool reopen = false;
    bool reopenCorrectionArmed = false;
    bool hostAttachDone = false;
    bool preAttachKnown = false;
    int preAttachWidth = 0, preAttachHeight = 0;
    float lastScale = 0.0f;
    int lastClientWidth = 0, lastClientHeight = 0;
    bool sizeRequested = false;
    int requestedWidth = 0, requestedHeight = 0;
  };

  struct EditorState {
    std::mutex bankStateMutex;
    std::string bankStateText;
    std::string uiPrefsText;
    nlohmann::json browserState;
    vzor::WindowSizeRecord windowSize;
    WindowRules window;
    std::deque<PendingMessage> pendingMessages;
    bool handlingMessage = false;
    std::atomic<bool> voiceParamsChanged{false};
    std::atomic<bool> perfFxEdited{false};
    std::atomic<bool> fxApplying{false};
    std::atomic<bool> fullRefreshDue{false};
    std::atomic<bool> sysexEchoGuard{false};
    std::atomic<bool> uiRefreshPending{false};
    uint64_t midiDropsLogged = 0;  // MIDI queue drops already in the log
    // The meters and controls as the page last got them (NaN: not yet).
    static constexpr double kNotSent = std::numeric_limits<double>::quiet_NaN();
    std::array<double, 6> controlsSent{kNotSent, kNotSent, kNotSent, kNotSent, kNotSent, kNotSent};
    unsigned meterTicks = 0;  // ticks since the page got meters first
  };

  // UI thread: the hardware link, its ports, and the host's SysEx (pushed by
  // the audio thread).
  struct HardwareSide {
    vzor::MidiPortIo midiPorts;
    vzor::HardwareLink hardwareLink;
    HostSysExRing hostSysEx;
    HostOutShortRing hostOutShort;
    HostOutSysExRing hostOutSysEx;
    uint64_t hostOutSeq = 0;  // UI thread
    // The link's chosen port names; a restored state sets them on the host's
    // thread, hence their lock.
    mutable std::mutex linkNamesMutex;
    std::string linkInPortName, linkOutPortName;
    vzor::PendingLinkPorts pendingLinkPorts;
    vzor::SysExAssembler portAssembly;
    vzor::SysExInState sysExIn;
    int sysExInCount = 0;
    std::vector<uint8_t> lastSysExIn;
  };

  // Values the audio thread set from controllers, for the editor.
  ParamFifo paramFifo_;

  LibraryState library_;
  ParamHandover params_{*this};
  Engines engines_;
  PerformanceHandover perf_;
  RenderState render_;
  ArpState arp_;
  MidiIntake midi_;
  ShownValues shown_;
  EditorState editor_;
  HardwareSide hardware_;
  vzor::MidiMap midiMap_{*this, *this};
  LinkHost linkHost_{*this};
  std::function<int64_t()> clock_;
};
