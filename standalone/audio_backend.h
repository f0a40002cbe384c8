#pragma once
// The audio device layer of the standalone program: list the devices of one
// driver (their channels, rates and default flags) and run one output
// stream. RtAudio (ALSA) or libjack (JACK) in the program; a fake in tests that calls
// back with chosen buffer sizes from a thread of its own.
//
// Every call may throw (RtAudio throws RtAudioError, a std::exception); the
// host counts a throw as the call's failure.
//
// Threads: every call on the UI thread; the render function on the
// back end's audio thread; the error function on any thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vzor {

struct AudioDevice {
  std::string name;  // as the API reports it
  unsigned inputChannels = 0;
  unsigned outputChannels = 0;
  std::vector<unsigned> sampleRates;
  bool isDefaultInput = false;
  bool isDefaultOutput = false;
};

struct AudioStreamParams {
  int inputDevice = -1;  // -1 or 0 input channels: no input side
  unsigned inputChannels = 0;
  int outputDevice = -1;
  unsigned outputChannels = 2;
  unsigned sampleRate = 48000;
  unsigned bufferFrames = 512;
  std::string streamName;  // the JACK client's name
};

// Audio thread: nFrames of non-interleaved float64 channels.
using AudioRender = void (*)(double* const* inputs, int nIn, double* const* outputs, int nOut, int nFrames,
                             void* user);
// Any thread, the API's own included: must only copy the text.
using AudioErrorSink = void (*)(const char* text);

class AudioBackend {
 public:
  // The most channels the render function is given on each side.
  static constexpr int kMaxChannels = 32;

  virtual ~AudioBackend() = default;
  // "ALSA", "JACK" for the log.
  virtual std::string ApiName() const = 0;
  // Device ids are the positions in this list.
  virtual std::vector<AudioDevice> Devices() = 0;
  // Opens the stream; bufferFrames becomes the count the API chose.
  virtual void Open(const AudioStreamParams& params, unsigned& bufferFrames, AudioRender render, void* user,
                    AudioErrorSink error) = 0;
  virtual void Start() = 0;
  // Stops without draining.
  virtual void Abort() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  virtual bool IsRunning() = 0;
  // Where a server fixes the stream's rate and period (JACK), what it runs
  // at now, and a stream opens at those whatever was asked; 0 elsewhere.
  virtual unsigned FixedSampleRate() { return 0; }
  virtual unsigned FixedBufferFrames() { return 0; }
};

// Driver type 0 is ALSA (RtAudio), 1 JACK (libjack); null for any other type.
std::unique_ptr<AudioBackend> MakeRtAudioBackend(unsigned driverType);
std::unique_ptr<AudioBackend> MakeJackAudioBackend();

using AudioBackendFactory = std::function<std::unique_ptr<AudioBackend>(unsigned driverType)>;

}  // namespace vzor
