#pragma once
// A small VST3 host for the tests, written against our interface layer: the
// host-side objects (byte stream, parameter changes, event list, component
// handler, host application) and a driver for one component (setup,
// activation, blocks in 32 or 64 bits with events and parameter points).

#include <atomic>
#include <functional>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "formats/vst3/vst3_abi.h"

namespace vst3_test {

using namespace vst3;

// Reference counting for the stack- or member-held host objects: they are
// never deleted through release.
template <typename Base>
class HostObject : public Base {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (SameUid(iid, FUnknown_iid) || SameUid(iid, Iid())) {
      *obj = this;
      addRef();
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return ++refs; }
  uint32 release() override { return --refs; }
  virtual const Uid& Iid() const = 0;
  uint32 refs = 1;  // host objects of one thread; never deleted through release
};

// A memory stream; reads may be limited to a few bytes at a time.
class MemoryStream final : public HostObject<IBStream> {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}
  const Uid& Iid() const override { return IBStream_iid; }
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult seek(int64 pos, int32 mode, int64* result) override;
  tresult tell(int64* pos) override;
  std::vector<uint8_t> data;
  int64 pos = 0;
  int32 maxRead = 1 << 30;
};

// A stream of `size` bytes that stores none (reads give zeros).
class HugeStream final : public HostObject<IBStream> {
 public:
  explicit HugeStream(int64 n) : size(n) {}
  const Uid& Iid() const override { return IBStream_iid; }
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult write(void*, int32, int32*) override { return kResultFalse; }
  tresult seek(int64, int32, int64*) override { return kResultFalse; }
  tresult tell(int64* p) override { return *p = pos, kResultOk; }
  int64 size;
  int64 pos = 0;
};

class ValueQueue final : public HostObject<IParamValueQueue> {
 public:
  const Uid& Iid() const override { return IParamValueQueue_iid; }
  ParamID getParameterId() override { return id; }
  int32 getPointCount() override { return static_cast<int32>(points.size()); }
  tresult getPoint(int32 index, int32& offset, ParamValue& value) override {
    if (index < 0 || index >= getPointCount()) return kInvalidArgument;
    offset = points[static_cast<size_t>(index)].first;
    value = points[static_cast<size_t>(index)].second;
    return kResultOk;
  }
  tresult addPoint(int32 offset, ParamValue value, int32& index) override {
    points.emplace_back(offset, value);
    index = getPointCount() - 1;
    return kResultOk;
  }
  ParamID id = 0;
  std::vector<std::pair<int32, ParamValue>> points;
};

class ParamChanges final : public HostObject<IParameterChanges> {
 public:
  ParamChanges() { queues.reserve(64); }
  const Uid& Iid() const override { return IParameterChanges_iid; }
  int32 getParameterCount() override { return static_cast<int32>(queues.size()); }
  IParamValueQueue* getParameterData(int32 index) override {
    return (index >= 0 && index < getParameterCount()) ? &queues[static_cast<size_t>(index)] : nullptr;
  }
  IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;
  void Add(ParamID id, int32 offset, ParamValue value) {
    int32 i = 0;
    addParameterData(id, i)->addPoint(offset, value, i);
  }
  std::vector<ValueQueue> queues;
};

class EventList final : public HostObject<IEventList> {
 public:
  explicit EventList(size_t capacity = 1024) : cap(capacity) { events.reserve(capacity); }
  const Uid& Iid() const override { return IEventList_iid; }
  int32 getEventCount() override { return static_cast<int32>(events.size()); }
  tresult getEvent(int32 index, Event& e) override {
    if (index < 0 || index >= getEventCount()) return kInvalidArgument;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
  }
  tresult addEvent(Event& e) override {
    if (events.size() >= cap) return kOutOfMemory;
    events.push_back(e);
    // A data event's bytes are valid only during process: keep a copy.
    if (e.type == kDataEvent && e.data.bytes)
      sysexCopies.emplace_back(e.data.bytes, e.data.bytes + e.data.size);
    return kResultOk;
  }
  void NoteOn(int32 offset, int16 channel, int16 pitch, float velocity);
  void NoteOff(int32 offset, int16 channel, int16 pitch);
  size_t cap;
  std::vector<Event> events;
  std::vector<std::vector<uint8_t>> sysexCopies;
};

// Records what reaches the component handler, in order.
class RecordingHandler final : public HostObject<IComponentHandler> {
 public:
  const Uid& Iid() const override { return IComponentHandler_iid; }
  tresult beginEdit(ParamID id) override { return Log("begin", id), kResultOk; }
  tresult performEdit(ParamID id, ParamValue v) override {
    Log("perform", id, v);
    if (onPerform) onPerform(id, v);
    return kResultOk;
  }
  tresult endEdit(ParamID id) override { return Log("end", id), kResultOk; }
  tresult restartComponent(int32 flags) override {
    restarts.push_back(flags);
    return kResultOk;
  }
  void Log(const char* what, ParamID id, double v = -1) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::string(what) + " " + std::to_string(id) + (v >= 0 ? " " + std::to_string(v) : ""));
  }
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<int32> restarts;
  std::function<void(ParamID, ParamValue)> onPerform;
};

class HostApp final : public HostObject<IHostApplication> {
 public:
  const Uid& Iid() const override { return IHostApplication_iid; }
  tresult getName(String128 name) override;
  tresult createInstance(TUID, TUID, void** obj) override { return *obj = nullptr, kNoInterface; }
};

// Drives one component through its interfaces.
class Driver {
 public:
  // Takes the component interface (one reference, released in the destructor).
  explicit Driver(IComponent* component);
  ~Driver();
  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  IMidiMapping* mapping = nullptr;
  HostApp app;

  bool Initialize();
  // setupProcessing, then setActive(true) and setProcessing(true).
  bool Start(double rate, int32 maxBlock, int32 sampleSize);
  void Stop();
  // One block; output in left/right (as doubles whatever the sample size).
  tresult Process(int32 frames, EventList* in = nullptr, ParamChanges* params = nullptr, EventList* out = nullptr,
                  ProcessContext* context = nullptr);
  std::vector<double> left, right;
  int32 sampleSize = kSample32;
  // The host's list for the plug-in's own parameter changes (none: null).
  ParamChanges* outParams = nullptr;

 private:
  std::vector<float> mF[2];
  std::vector<double> mD[2];
};

// The host's frame with a Linux run loop: timers fire when the test pumps,
// on the test's thread; resize requests are recorded with their thread and
// carried out on the parent window, as a host does.
class HostFrame final : public IPlugFrame, public IRunLoop {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (SameUid(iid, FUnknown_iid) || SameUid(iid, IPlugFrame_iid)) *obj = static_cast<IPlugFrame*>(this);
    else if (SameUid(iid, IRunLoop_iid)) *obj = static_cast<IRunLoop*>(this);
    else return *obj = nullptr, kNoInterface;
    addRef();
    return kResultOk;
  }
  uint32 addRef() override { return ++refs; }
  uint32 release() override { return --refs; }
  tresult resizeView(IPlugView* view, ViewRect* r) override {
    resizeThreads.insert(std::this_thread::get_id());
    resizes.push_back({r->right - r->left, r->bottom - r->top});
    if (onResize) onResize(r->right - r->left, r->bottom - r->top);
    view->onSize(r);
    return kResultOk;
  }
  tresult registerEventHandler(IEventHandler*, int) override { return kNotImplemented; }
  tresult unregisterEventHandler(IEventHandler*) override { return kResultOk; }
  tresult registerTimer(ITimerHandler* handler, uint64) override {
    timers.push_back(handler);
    return kResultOk;
  }
  tresult unregisterTimer(ITimerHandler* handler) override {
    std::erase(timers, handler);
    return kResultOk;
  }
  void Pump() {
    for (auto* t : std::vector<ITimerHandler*>(timers)) t->onTimer();
  }
  uint32 refs = 1;
  std::vector<ITimerHandler*> timers;
  std::set<std::thread::id> resizeThreads;
  std::vector<std::pair<int, int>> resizes;
  std::function<void(int, int)> onResize;
};

// The bytes of a component's state.
std::vector<uint8_t> GetState(IComponent* component);

}  // namespace vst3_test
