#pragma once
// Kelvorin as a VST3 single component: the audio processor and the edit
// controller in one object (as hosts accept), with MIDI mapping and the
// process-context requirements, holding the kit plug-in made by MakePlug
// with the format "VST3".
//
// Buses: no audio input, one stereo output, one event input and one event
// output of 16 channels each. Parameters: the plug-in's 320 (ID = index),
// then 16 x 130 hidden MIDI-mapping parameters (ID 0x10000 + channel x 130 +
// controller; 128 is channel pressure, 129 pitch bend) through which hosts
// deliver controllers, which VST3 carries as no events of their own.
//
// Threads: process on the audio thread; setupProcessing and setActive on the
// host's thread while not processing; edit-controller calls and the state
// under UiMutex() on the host's threads; the idle tick on the executor.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/vst3/vst3_abi.h"
#include "formats/vst3/vst3_host_calls.h"
#include "kit/byte_chunk.h"
#include "kit/host_callbacks.h"
#include "kit/midi.h"

namespace kit {
class Plugin;
}

namespace vst3 {

// The kit's part of the state chunk: "KLV3" and a little-endian uint32
// version, before the plug-in's own bytes.
inline constexpr char kStateMagic[4] = {'K', 'L', 'V', '3'};
inline constexpr uint32 kStateVersion = 1;
inline constexpr int64 kStatePrefixBytes = 8;
// A state stream longer than this is refused.
inline constexpr int64 kMaxStateBytes = int64{64} << 20;

inline constexpr ParamID kMidiMapFirstId = 0x10000;
inline constexpr int32 kMidiMapChannels = 16;
inline constexpr int32 kMidiMapControllers = 130;  // 0..127, pressure, pitch bend
inline constexpr int32 kMidiMapParams = kMidiMapChannels * kMidiMapControllers;

// The controller's own state calls, which fill the controller's slots only:
// one component has one state, written and read by the component's calls.
class ControllerStateSlots : public IEditController {
 public:
  tresult setState(IBStream*) final { return kResultOk; }
  tresult getState(IBStream*) final { return kResultOk; }
};

// The component's state calls, forwarded to the final class's own names.
class ComponentStateSlots : public IComponent {
 public:
  tresult setState(IBStream* state) final { return SetComponentState(state); }
  tresult getState(IBStream* state) final { return GetComponentState(state); }

 protected:
  virtual tresult SetComponentState(IBStream* state) = 0;
  virtual tresult GetComponentState(IBStream* state) = 0;
};

class Vst3Component final : public ComponentStateSlots,
                            public IAudioProcessor,
                            public ControllerStateSlots,
                            public IMidiMapping,
                            public IProcessContextRequirements,
                            private kit::HostCallbacks {
 public:
  // Messages of one block (host events, mapping points) kept for the kit;
  // beyond that they are dropped and counted.
  static constexpr int kMaxBlockMidi = 2048;
  static constexpr int kMaxBlockSysEx = 128;
  // SysEx sent to the host in one block: its bytes live here until process
  // returns.
  static constexpr size_t kSysExOutBytes = 64 * 1024;

  // Makes the plug-in through MakePlug; nullptr when that fails.
  static Vst3Component* Create();
  // Components alive in the process.
  static int LiveCount();

  // FUnknown.
  tresult queryInterface(const TUID iid, void** obj) override;
  uint32 addRef() override;
  uint32 release() override;

  // IPluginBase (shared by the component and the controller).
  tresult initialize(FUnknown* context) override;
  tresult terminate() override;

  // IComponent.
  tresult getControllerClassId(TUID classId) override;
  tresult setIoMode(IoMode mode) override;
  int32 getBusCount(MediaType type, BusDirection dir) override;
  tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
  tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
  tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
  tresult setActive(TBool state) override;
  // The state: "KLV3", version 1, then the plug-in's chunk.
  tresult SetComponentState(IBStream* state) override;
  tresult GetComponentState(IBStream* state) override;

  // IAudioProcessor.
  tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                             int32 numOuts) override;
  tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
  tresult canProcessSampleSize(int32 symbolicSampleSize) override;
  uint32 getLatencySamples() override;
  tresult setupProcessing(ProcessSetup& setup) override;
  tresult setProcessing(TBool state) override;
  tresult process(ProcessData& data) override;
  uint32 getTailSamples() override;

  // IProcessContextRequirements.
  uint32 getProcessContextRequirements() override;

  // IEditController.
  tresult setComponentState(IBStream* state) override;
  int32 getParameterCount() override;
  tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
  tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
  tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
  ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
  ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
  ParamValue getParamNormalized(ParamID id) override;
  tresult setParamNormalized(ParamID id, ParamValue value) override;
  tresult setComponentHandler(IComponentHandler* handler) override;
  IPlugView* createView(FIDString name) override;

  // IMidiMapping.
  tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                      ParamID& id) override;

  // Hands the queued calls to the host's component handler. The host's UI
  // thread only (a run-loop timer of an open editor); no lock of ours held.
  void DeliverHostCalls();
  // The kit plug-in (also the view's).
  kit::Plugin& Plug() { return *mPlug; }
  // The open editor view, which takes the kit's resize requests; under
  // UiMutex().
  void SetView(class Vst3View* view) { mView = view; }
  // Output messages dropped because the host's list or the SysEx area was
  // full, and input messages beyond a block's capacity.
  uint64_t DroppedOutput() const { return mDroppedOut.load(std::memory_order_relaxed); }
  uint64_t DroppedInput() const { return mDroppedIn.load(std::memory_order_relaxed); }

 private:
  explicit Vst3Component(std::unique_ptr<kit::Plugin> plug);
  ~Vst3Component();

  // kit::HostCallbacks: the plug-in's calls to its host.
  void InformHostOfParamChange(int paramIdx, double normalized) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  // Reported through the next process call's output parameter changes.
  void ReportParamChange(int paramIdx, double normalized) override;
  void SetLatency(int samples) override;
  bool SendMidiMsg(const kit::IMidiMsg& msg) override;
  bool SendSysEx(const kit::ISysEx& msg) override;
  bool EditorResize(int width, int height) override;

  // Sizes the scratch buffers for blocks of up to the kit's block size.
  void PrepareBuffers();
  // Collects the block's messages (host events, mapping points) and applies
  // the last value of every parameter queue.
  void ReadInput(ProcessData& data);
  void ReadTransport(const ProcessContext* context);
  void AddMidi(const kit::IMidiMsg& msg);
  // Renders frames [start, start + n) of the block through the kit.
  void RenderPiece(ProcessData& data, int start, int n);
  // Hands the plug-in's own parameter changes to the host's output list.
  void WriteOutputParams(IParameterChanges* changes);
  // Reads the whole stream (at most kMaxStateBytes); false on failure.
  static bool ReadStream(IBStream* stream, kit::IByteChunk& out);
  ParamValue MappingValue(ParamID id) const;

  std::atomic<uint32> mRefs{1};
  std::unique_ptr<kit::Plugin> mPlug;
  uint64_t mExecutorKey = 0;
  bool mInitialized = false;
  bool mActive = false;
  int32 mSampleSize = kSample32;

  // Audio thread: the block's messages, the piece's messages, scratch.
  std::vector<kit::IMidiMsg> mBlockMidi;
  int mNBlockMidi = 0;
  std::vector<kit::ISysEx> mBlockSysEx;
  int mNBlockSysEx = 0;
  std::vector<kit::IMidiMsg> mPieceMidi;
  std::vector<kit::ISysEx> mPieceSysEx;
  std::vector<double> mScratch[2];
  std::vector<uint8_t> mSysExOut;
  size_t mSysExOutUsed = 0;
  IEventList* mOutEvents = nullptr;  // during process only
  int mPieceStart = 0;
  std::atomic<uint64_t> mDroppedOut{0};
  std::atomic<uint64_t> mDroppedIn{0};

  // Mapping parameters' last values (normalised).
  std::unique_ptr<std::atomic<double>[]> mMappingValues;
  // The plug-in's own parameter changes for the host, latest value per
  // parameter: written on the UI side, taken by process.
  std::unique_ptr<std::atomic<double>[]> mOutValues;
  std::unique_ptr<std::atomic<bool>[]> mOutPending;
  std::atomic<bool> mOutAny{false};

  HostCallQueue mHostCalls;
  IComponentHandler* mHandler = nullptr;  // under UiMutex()
  class Vst3View* mView = nullptr;        // under UiMutex()
};

}  // namespace vst3
