// Lifetime, interfaces, buses and the host-call side of the component.

#include "formats/vst3/vst3_component.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/log.h"
#include "formats/vst3/vst3_executor.h"
#include "formats/vst3/vst3_factory.h"
#include "formats/vst3/vst3_text.h"
#include "formats/vst3/vst3_view.h"
#include "kit/make_plug.h"
#include "kit/plugin.h"

namespace vst3 {

Vst3Component* Vst3Component::Create() {
  kit::InstanceInfo info;
  info.api = kit::EAPI::kAPIVST3;
  std::unique_ptr<kit::Plugin> plug;
  try {
    plug.reset(MakePlug(info));
  } catch (const std::exception& e) {
    vzor::Logger::Instance().Printf("VST3: the plug-in could not be made (%s)", e.what());
    return nullptr;
  }
  if (!plug) return nullptr;
  return new (std::nothrow) Vst3Component(std::move(plug));
}

namespace {
std::atomic<int> gLiveComponents{0};
}  // namespace

int Vst3Component::LiveCount() { return gLiveComponents.load(); }

Vst3Component::Vst3Component(std::unique_ptr<kit::Plugin> plug)
    : mPlug(std::move(plug)),
      mBlockMidi(kMaxBlockMidi),
      mBlockSysEx(kMaxBlockSysEx),
      mPieceMidi(kMaxBlockMidi),
      mPieceSysEx(kMaxBlockSysEx),
      mSysExOut(kSysExOutBytes),
      mMappingValues(new std::atomic<double>[kMidiMapParams]),
      mOutValues(new std::atomic<double>[static_cast<size_t>(mPlug->NParams())]),
      mOutPending(new std::atomic<bool>[static_cast<size_t>(mPlug->NParams())]) {
  for (int32 i = 0; i < kMidiMapParams; ++i)
    mMappingValues[i].store(i % kMidiMapControllers == kPitchBend ? 0.5 : 0.0, std::memory_order_relaxed);
  for (int i = 0; i < mPlug->NParams(); ++i) {
    mOutValues[static_cast<size_t>(i)].store(0.0, std::memory_order_relaxed);
    mOutPending[static_cast<size_t>(i)].store(false, std::memory_order_relaxed);
  }
  mPlug->SetHostCallbacks(this);
  PrepareBuffers();
  gLiveComponents.fetch_add(1);
}

Vst3Component::~Vst3Component() {
  if (mInitialized) terminate();
  mPlug->SetHostCallbacks(nullptr);
  mPlug.reset();
  gLiveComponents.fetch_sub(1);
}

tresult Vst3Component::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  void* found = nullptr;
  // FUnknown and IPluginBase are answered with the component's sub-object.
  if (SameUid(iid, FUnknown_iid) || SameUid(iid, IPluginBase_iid) || SameUid(iid, IComponent_iid))
    found = static_cast<IComponent*>(this);
  else if (SameUid(iid, IAudioProcessor_iid))
    found = static_cast<IAudioProcessor*>(this);
  else if (SameUid(iid, IEditController_iid))
    found = static_cast<IEditController*>(this);
  else if (SameUid(iid, IMidiMapping_iid))
    found = static_cast<IMidiMapping*>(this);
  else if (SameUid(iid, IProcessContextRequirements_iid))
    found = static_cast<IProcessContextRequirements*>(this);
  if (found == nullptr) {
    *obj = nullptr;
    return kNoInterface;
  }
  addRef();
  *obj = found;
  return kResultOk;
}

uint32 Vst3Component::addRef() { return mRefs.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 Vst3Component::release() {
  const uint32 left = mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

tresult Vst3Component::initialize(FUnknown* context) {
  if (mInitialized) return kResultFalse;
  if (context != nullptr) {
    IHostApplication* app = nullptr;
    if (context->queryInterface(IHostApplication_iid.data(), reinterpret_cast<void**>(&app)) == kResultOk && app) {
      String128 name{};
      if (app->getName(name) == kResultOk) {
        std::lock_guard<std::mutex> ui(UiMutex());
        mPlug->SetHost(Utf16ToUtf8(name, 128), 0);
      }
      app->release();
    }
  }
  mInitialized = true;
  kit::Plugin* plug = mPlug.get();
  // The executor's thread is the plug-in's UI thread from now on.
  mExecutorKey = Executor::Register([plug] {
    plug->MarkUiThread();
    plug->RunIdleTick();
  });
  return kResultOk;
}

tresult Vst3Component::terminate() {
  if (!mInitialized) return kResultOk;
  mInitialized = false;
  // Not under UiMutex(): the last instance joins the executor, whose tick
  // takes that mutex.
  Executor::Unregister(mExecutorKey);
  mExecutorKey = 0;
  IComponentHandler* handler = nullptr;
  {
    std::lock_guard<std::mutex> ui(UiMutex());
    std::swap(handler, mHandler);
  }
  if (handler) handler->release();
  return kResultOk;
}

tresult Vst3Component::getControllerClassId(TUID classId) {
  // One component: there is no separate controller class.
  (void)classId;
  return kNotImplemented;
}

tresult Vst3Component::setIoMode(IoMode) { return kResultOk; }

int32 Vst3Component::getBusCount(MediaType type, BusDirection dir) {
  if (type == kAudio) return dir == kOutput ? 1 : 0;
  if (type == kEvent) return (dir == kInput || dir == kOutput) ? 1 : 0;
  return 0;
}

tresult Vst3Component::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
  if (index != 0 || getBusCount(type, dir) == 0) return kInvalidArgument;
  std::memset(&bus, 0, sizeof bus);
  bus.mediaType = type;
  bus.direction = dir;
  bus.busType = kMain;
  bus.flags = kDefaultActive;
  if (type == kAudio) {
    bus.channelCount = 2;
    CopyUtf16(bus.name, 128, "Output");
  } else {
    bus.channelCount = 16;
    CopyUtf16(bus.name, 128, dir == kInput ? "MIDI In" : "MIDI Out");
  }
  return kResultOk;
}

tresult Vst3Component::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult Vst3Component::activateBus(MediaType type, BusDirection dir, int32 index, TBool) {
  return (index == 0 && getBusCount(type, dir) > 0) ? kResultOk : kInvalidArgument;
}

tresult Vst3Component::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) {
  (void)inputs;
  // "0-2": no audio input, one stereo output; nothing else.
  if (numIns != 0 || numOuts != 1 || outputs == nullptr || outputs[0] != kSpeakerStereo) return kResultFalse;
  return kResultTrue;
}

tresult Vst3Component::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
  if (dir != kOutput || index != 0) return kInvalidArgument;
  arr = kSpeakerStereo;
  return kResultOk;
}

tresult Vst3Component::canProcessSampleSize(int32 symbolicSampleSize) {
  return (symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64) ? kResultTrue : kResultFalse;
}

uint32 Vst3Component::getLatencySamples() { return static_cast<uint32>(std::max(mPlug->GetLatency(), 0)); }

uint32 Vst3Component::getTailSamples() { return kNoTail; }

uint32 Vst3Component::getProcessContextRequirements() {
  return kNeedProjectTimeMusic | kNeedTempo | kNeedTimeSignature | kNeedTransportState;
}

tresult Vst3Component::setupProcessing(ProcessSetup& setup) {
  if (mActive) return kResultFalse;
  if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64) return kResultFalse;
  mSampleSize = setup.symbolicSampleSize;
  // The kit's limits apply: a rate that is not finite or out of range, and a
  // block size of 0 or beyond the kit's, are made usable.
  mPlug->SetSampleRateAndBlockSize(setup.sampleRate, setup.maxSamplesPerBlock);
  PrepareBuffers();
  return kResultOk;
}

void Vst3Component::PrepareBuffers() {
  const size_t frames = static_cast<size_t>(std::max(mPlug->GetBlockSize(), 1));
  for (auto& s : mScratch) s.assign(frames, 0.0);
}

tresult Vst3Component::setActive(TBool state) {
  const bool active = state != 0;
  if (active && !mActive) {
    // The reset runs here, on the host's thread, never during process.
    mPlug->Reset(mPlug->GetSampleRate(), mPlug->GetBlockSize());
  }
  mActive = active;
  mPlug->SetActive(active);
  return kResultOk;
}

tresult Vst3Component::setProcessing(TBool) { return kResultOk; }

IPlugView* Vst3Component::createView(FIDString name) {
  if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
  return new (std::nothrow) Vst3View(*this);
}

tresult Vst3Component::setComponentHandler(IComponentHandler* handler) {
  if (handler) handler->addRef();
  IComponentHandler* old = nullptr;
  {
    std::lock_guard<std::mutex> ui(UiMutex());
    old = mHandler;
    mHandler = handler;
  }
  if (old) old->release();
  return kResultOk;
}

void Vst3Component::DeliverHostCalls() {
  IComponentHandler* handler = nullptr;
  {
    std::lock_guard<std::mutex> ui(UiMutex());
    handler = mHandler;
    if (handler) handler->addRef();
  }
  mHostCalls.Deliver(handler);
  if (handler) handler->release();
}

// --- The plug-in's calls to its host. ---

void Vst3Component::InformHostOfParamChange(int paramIdx, double normalized) {
  mHostCalls.Perform(static_cast<ParamID>(paramIdx), normalized);
}

void Vst3Component::BeginInformHostOfParamChange(int paramIdx) { mHostCalls.Begin(static_cast<ParamID>(paramIdx)); }

void Vst3Component::EndInformHostOfParamChange(int paramIdx) { mHostCalls.End(static_cast<ParamID>(paramIdx)); }

void Vst3Component::ReportParamChange(int paramIdx, double normalized) {
  // The host hears it from the audio side, which runs whether or not an
  // editor (and with it a run loop of the host's) is open, and which hosts
  // take as the plug-in's own change rather than the user's edit.
  if (paramIdx < 0 || paramIdx >= mPlug->NParams()) return;
  const auto i = static_cast<size_t>(paramIdx);
  mOutValues[i].store(normalized, std::memory_order_relaxed);
  mOutPending[i].store(true, std::memory_order_release);
  mOutAny.store(true, std::memory_order_release);
}

void Vst3Component::SetLatency(int) {
  // The latency changes only with the sample rate, which reaches the plug-in
  // through setupProcessing and setActive; hosts read it again after those.
}

bool Vst3Component::EditorResize(int width, int height) {
  // Under UiMutex() (the kit's UI side): the host hears it from the view's
  // timer, on its own thread.
  if (mView == nullptr) return false;
  mView->RequestResize(width, height);
  return true;
}

}  // namespace vst3
