// RtAudio 5.2 behind the audio device layer: device ids are indices 0..N-1,
// failures are thrown as RtAudioError, and the error callback is a plain
// function given to openStream.

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <atomic>

#include "standalone/audio_backend.h"
#include "standalone/uncancellable_stderr.h"

namespace vzor {
namespace {

// RtAudio's own callback has no user data: the stream's sink is process-wide
// (one stream at a time).
std::atomic<AudioErrorSink> gErrorSink{nullptr};

void ForwardError(RtAudioError::Type, const std::string& text) {
  if (const AudioErrorSink sink = gErrorSink.load(std::memory_order_acquire)) sink(text.c_str());
}

class RtAudioBackend final : public AudioBackend {
 public:
  explicit RtAudioBackend(RtAudio::Api api) : mRt(api) {}
  ~RtAudioBackend() override {
    try {
      if (mRt.isStreamOpen()) mRt.closeStream();
    } catch (...) {
    }
  }
  std::string ApiName() const override { return RtAudio::getApiName(const_cast<RtAudio&>(mRt).getCurrentApi()); }

  std::vector<AudioDevice> Devices() override {
    std::vector<AudioDevice> devices;
    const unsigned count = mRt.getDeviceCount();
    for (unsigned i = 0; i < count; ++i) {
      const RtAudio::DeviceInfo info = mRt.getDeviceInfo(i);
      AudioDevice d;
      d.name = info.name;
      if (info.probed) {
        d.inputChannels = info.inputChannels;
        d.outputChannels = info.outputChannels;
        d.sampleRates = info.sampleRates;
        d.isDefaultInput = info.isDefaultInput;
        d.isDefaultOutput = info.isDefaultOutput;
      }
      devices.push_back(std::move(d));
    }
    return devices;
  }

  void Open(const AudioStreamParams& p, unsigned& bufferFrames, AudioRender render, void* user,
            AudioErrorSink error) override {
    mRender = render;
    mUser = user;
    mNIn = p.inputDevice >= 0 ? static_cast<int>(std::min<unsigned>(p.inputChannels, kMaxChannels)) : 0;
    mNOut = static_cast<int>(std::min<unsigned>(p.outputChannels, kMaxChannels));
    RtAudio::StreamParameters out;
    out.deviceId = static_cast<unsigned>(p.outputDevice);
    out.nChannels = static_cast<unsigned>(mNOut);
    out.firstChannel = 0;
    RtAudio::StreamParameters in;
    in.deviceId = static_cast<unsigned>(std::max(p.inputDevice, 0));
    in.nChannels = static_cast<unsigned>(mNIn);
    in.firstChannel = 0;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED;
    options.numberOfBuffers = 0;
    options.streamName = p.streamName;
    options.priority = 0;
    gErrorSink.store(error, std::memory_order_release);
    bufferFrames = p.bufferFrames;
    mRt.openStream(&out, mNIn > 0 ? &in : nullptr, RTAUDIO_FLOAT64, p.sampleRate, &bufferFrames, &Callback, this,
                   &options, &ForwardError);
  }
  void Start() override { mRt.startStream(); }
  void Abort() override {
    if (mRt.isStreamRunning()) mRt.abortStream();
  }
  void Close() override {
    if (mRt.isStreamOpen()) mRt.closeStream();
  }
  bool IsOpen() override { return mRt.isStreamOpen(); }
  bool IsRunning() override { return mRt.isStreamRunning(); }

 private:
  // The audio thread: RtAudio's non-interleaved buffer holds one channel
  // after another; the pointer lists live on the stack.
  static int Callback(void* outputBuffer, void* inputBuffer, unsigned nFrames, double, RtAudioStreamStatus,
                      void* user) {
    auto* self = static_cast<RtAudioBackend*>(user);
    double* ins[kMaxChannels] = {};
    double* outs[kMaxChannels] = {};
    for (int c = 0; c < self->mNIn && inputBuffer; ++c) ins[c] = static_cast<double*>(inputBuffer) + c * nFrames;
    for (int c = 0; c < self->mNOut && outputBuffer; ++c) outs[c] = static_cast<double*>(outputBuffer) + c * nFrames;
    self->mRender(ins, inputBuffer ? self->mNIn : 0, outs, outputBuffer ? self->mNOut : 0, static_cast<int>(nFrames),
                  self->mUser);
    return 0;
  }

  RtAudio mRt;
  AudioRender mRender = nullptr;
  void* mUser = nullptr;
  int mNIn = 0;
  int mNOut = 0;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeRtAudioBackend(unsigned driverType) {
  switch (driverType) {
    case 0: return std::make_unique<RtAudioBackend>(RtAudio::LINUX_ALSA);
    case 1:
      // libjack's notice of a server's death, printed from its own thread,
      // must not end the process.
      MakeStandardErrorUncancellable();
      return MakeJackAudioBackend();
    default: return nullptr;
  }
}

}  // namespace vzor
