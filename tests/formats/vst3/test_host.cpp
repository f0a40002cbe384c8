/*
 * Plays the host's part for one plug-in component: a Driver fetches its interfaces, sets it up,
 * runs it block by block and hands the output back as doubles. Events, parameter changes and byte
 * streams are host objects that the component reaches through their interfaces. The calls go in
 * order: Initialize, Start, Process as often as needed, Stop, then destruction, which terminates
 * the component. GetState collects a saved state through a MemoryStream.
 */
#include "test_host.h"

#include <algorithm>

#include "formats/vst3/vst3_text.h"

namespace vst3_test {

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  // A position past the end counts as nothing left. With 10 bytes, position 8 and a request for 4,
  // the read gives 2 and still returns kResultOk; the end shows only as a count of 0.
  const int64 left = std::max<int64>(static_cast<int64>(data.size()) - pos, 0);
  const int32 n = static_cast<int32>(std::min<int64>({left, numBytes, maxRead}));
  if (n > 0) std::memcpy(buffer, data.data() + pos, static_cast<size_t>(n));
  pos += n;
  if (numBytesRead) *numBytesRead = n;
  return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytes < 0) return kInvalidArgument;
  const auto* b = static_cast<const uint8_t*>(buffer);
  // Writing after a seek past the end fills the gap with zeros.
  if (static_cast<int64>(data.size()) < pos + numBytes) data.resize(static_cast<size_t>(pos + numBytes));
  std::copy(b, b + numBytes, data.begin() + pos);
  pos += numBytes;
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult MemoryStream::seek(int64 p, int32 mode, int64* result) {
  // Any mode other than set or current counts from the end, and a negative target becomes 0.
  const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? pos : static_cast<int64>(data.size());
  pos = std::max<int64>(base + p, 0);
  if (result) *result = pos;
  return kResultOk;
}

tresult MemoryStream::tell(int64* p) {
  if (p) *p = pos;
  return kResultOk;
}

tresult HugeStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  const int32 n = static_cast<int32>(std::min<int64>(size - pos, numBytes));
  std::memset(buffer, 0, static_cast<size_t>(std::max(n, 0)));
  pos += n;
  if (numBytesRead) *numBytesRead = n;
  return kResultOk;
}

// One queue per parameter: a known ID gets its existing queue, so its points gather there. The
// pointer is into the vector and holds until that grows beyond its reserved capacity.
IParamValueQueue* ParamChanges::addParameterData(const ParamID& id, int32& index) {
  for (size_t i = 0; i < queues.size(); ++i)
    if (queues[i].id == id) {
      index = static_cast<int32>(i);
      return &queues[i];
    }
  queues.emplace_back();
  queues.back().id = id;
  index = getParameterCount() - 1;
  return &queues.back();
}

void EventList::NoteOn(int32 offset, int16 channel, int16 pitch, float velocity) {
  Event e{};
  e.sampleOffset = offset;
  e.type = kNoteOnEvent;
  // The last value, -1, means that the note has no ID, so a note-off finds it by channel and
  // pitch.
  e.noteOn = {channel, pitch, 0.0f, velocity, 0, -1};
  addEvent(e);
}

void EventList::NoteOff(int32 offset, int16 channel, int16 pitch) {
  Event e{};
  e.sampleOffset = offset;
  e.type = kNoteOffEvent;
  e.noteOff = {channel, pitch, 0.0f, -1, 0.0f};
  addEvent(e);
}

tresult HostApp::getName(String128 name) {
  vst3::CopyUtf16(name, 128, "Kelvorin test host");
  return kResultOk;
}

Driver::Driver(IComponent* c) : component(c) {
  c->queryInterface(IAudioProcessor_iid.data(), reinterpret_cast<void**>(&processor));
  c->queryInterface(IEditController_iid.data(), reinterpret_cast<void**>(&controller));
  c->queryInterface(IMidiMapping_iid.data(), reinterpret_cast<void**>(&mapping));
}

// The component's own reference goes last, after terminate, when the other interfaces are already
// given back.
Driver::~Driver() {
  if (controller) controller->release();
  if (processor) processor->release();
  if (mapping) mapping->release();
  if (component) {
    component->terminate();
    component->release();
  }
}

bool Driver::Initialize() { return component->initialize(&app) == kResultOk; }

bool Driver::Start(double rate, int32 maxBlock, int32 size) {
  sampleSize = size;
  ProcessSetup setup{kRealtime, size, maxBlock, rate};
  // The setup must reach the component while it is inactive, so this comes before setActive.
  if (processor->setupProcessing(setup) != kResultOk) return false;
  if (component->setActive(1) != kResultOk) return false;
  processor->setProcessing(1);
  return true;
}

void Driver::Stop() {
  processor->setProcessing(0);
  component->setActive(0);
}

tresult Driver::Process(int32 frames, EventList* in, ParamChanges* params, EventList* out, ProcessContext* context) {
  const size_t n = static_cast<size_t>(std::max(frames, 0));
  for (int c = 0; c < 2; ++c) {
    // The buffers only grow and are not cleared between blocks, so samples the component does not
    // write keep their old values.
    if (mF[c].size() < n) mF[c].assign(n, 0.0f);
    if (mD[c].size() < n) mD[c].assign(n, 0.0);
  }
  float* f[2] = {mF[0].data(), mF[1].data()};
  double* d[2] = {mD[0].data(), mD[1].data()};
  AudioBusBuffers bus{};
  bus.numChannels = 2;
  // The two pointers share storage in the VST3 bus structure, so only the one for the current
  // sample size is set.
  if (sampleSize == kSample64)
    bus.channelBuffers64 = d;
  else
    bus.channelBuffers32 = f;
  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = sampleSize;
  data.numSamples = frames;
  data.numOutputs = 1;
  data.outputs = &bus;
  data.inputParameterChanges = params;
  data.outputParameterChanges = outParams;
  data.inputEvents = in;
  data.outputEvents = out;
  data.processContext = context;
  const tresult r = processor->process(data);
  left.resize(n);
  right.resize(n);
  for (size_t i = 0; i < n; ++i) {
    left[i] = sampleSize == kSample64 ? d[0][i] : f[0][i];
    right[i] = sampleSize == kSample64 ? d[1][i] : f[1][i];
  }
  return r;
}

std::vector<uint8_t> GetState(IComponent* component) {
  MemoryStream s;
  if (component->getState(&s) != kResultOk) return {};
  return s.data;
}

}  // namespace vst3_test
